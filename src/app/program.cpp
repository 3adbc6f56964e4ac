/*
 * Builds the running program around one App that the review ticker, the command handler and the
 * close work share through a single AppHolder. open_program() opens the App and passes it to
 * program_over(), which wires the three together. Closing shuts the App down under the holder's
 * mutex, then waits unlocked for a running export.
 */
#include "app/program.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "app/commands/command_dispatch.hpp"
#include "app/state/app.hpp"
#include "app/state/review_ticker.hpp"

namespace sondrel {

Program program_over(App app, CommandSeams seams) {
    auto holder = std::make_shared<AppHolder>(std::move(app));
    start_review_ticker(holder);
    auto handler = std::make_shared<CommandDispatch>(holder, std::make_shared<BlockingPool>(),
                                                     std::move(seams));
    auto on_close = [holder] {
        std::shared_ptr<const std::atomic<bool>> exporting;
        {
            std::lock_guard lock(holder->mutex);
            holder->app.shut_down();
            // The shared pointer keeps the flag readable once the mutex is released.
            exporting = holder->app.export_busy();
        }
        // The cancelled write cleans up without the lock; the process may end only after it.
        while (exporting->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    return Program{std::move(handler), std::move(on_close)};
}

std::expected<Program, std::string> open_program() {
    auto app = App::open();
    if (!app) return std::unexpected(std::move(app).error());
    return program_over(std::move(*app), default_command_seams());
}

}  // namespace sondrel
