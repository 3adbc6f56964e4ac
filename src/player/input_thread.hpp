#pragma once
// The "sondrel-input" thread an opened input runs on. The device is opened on that thread, so the
// stream belongs to the thread that made it; the opener waits for the outcome, and after a
// successful open the thread runs the capture until the stop message.

#include <expected>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "player/input_info.hpp"
#include "player/stop_channel.hpp"
#include "player/thread_name.hpp"

namespace sondrel {

struct SpawnedInput {
    InputHandle handle;
    InputInfo info;
};

// What runs on the input thread after a successful open, until the stop message. It owns the
// opened stream, which ends with it.
using InputRun = std::move_only_function<void(const StopReceiver& stop)>;

struct StartedInput {
    InputInfo info;
    InputRun run;
};

// Runs `open` on a new input thread. A failed open (or one that throws: "the input device stopped
// unexpectedly") is returned after its thread has ended; `Error` is made from a text.
template <class Error>
std::expected<SpawnedInput, Error> spawn_input_thread(
    std::move_only_function<std::expected<StartedInput, Error>()> open) {
    using Reply = std::expected<InputInfo, Error>;
    StopChannel stop = make_stop_channel();
    std::promise<Reply> reply;
    std::future<Reply> answer = reply.get_future();
    std::thread thread;
    try {
        thread = std::thread([open = std::move(open), reply = std::move(reply),
                              receiver = std::move(stop.receiver)]() mutable {
            name_this_thread("sondrel-input");
            try {
                auto started = open();
                if (!started) {
                    reply.set_value(std::unexpected(std::move(started.error())));
                    return;
                }
                InputRun run = std::move(started->run);
                reply.set_value(std::move(started->info));
                run(receiver);
            } catch (...) {
                // Before the reply this reads as "stopped unexpectedly"; after it the input simply
                // delivers nothing more.
            }
        });
    } catch (const std::system_error& error) {
        return std::unexpected(Error(error.code().message()));
    }
    Reply result = std::unexpected(Error(std::string("the input device stopped unexpectedly")));
    try {
        result = answer.get();
    } catch (const std::future_error&) {
    }
    if (!result) {
        // A failed open ends its thread right after the reply; joining leaves none behind.
        stop.sender.send();
        thread.join();
        return std::unexpected(std::move(result.error()));
    }
    return SpawnedInput{InputHandle(std::move(stop.sender), std::move(thread)), std::move(*result)};
}

}  // namespace sondrel
