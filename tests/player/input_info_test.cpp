/*
 * Pins down how an input thread is stopped: InputHandle signals through the StopSender and then
 * joins, while the thread waits on the StopReceiver. Losing the sender counts as a stop too.
 */
#include "player/input_info.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace sondrel {
namespace {

TEST(InputHandle, ReleaseStopsAndJoinsTheThread) {
    StopChannel stop = make_stop_channel();
    std::atomic<bool> ended{false};
    InputHandle handle(std::move(stop.sender),
                       std::thread([&, receiver = std::move(stop.receiver)] {
                           receiver.wait();
                           ended = true;
                       }));
    handle.release();
    // The thread sets this after its wait returns, so finding it true here proves that release
    // joined and did not just signal.
    EXPECT_TRUE(ended);
    handle.release();  // a second release is harmless
}

TEST(InputHandle, ReleaseOfAnEndedThreadReturnsAtOnce) {
    StopChannel stop = make_stop_channel();
    std::thread thread([receiver = std::move(stop.receiver)] {});
    thread.join();
    // The joined thread can't be handed over, so the handle gets a fresh one that ends by itself.
    // The receiver went with the first thread, so release signals with nobody listening.
    InputHandle handle(std::move(stop.sender), std::thread([] {}));
    handle.release();
}

TEST(StopChannel, DroppingTheSenderStopsTheReceiver) {
    StopChannel stop = make_stop_channel();
    // Nothing was sent yet, so the wait runs out and returns false.
    EXPECT_FALSE(stop.receiver.wait_for(std::chrono::milliseconds(1)));
    { StopSender gone = std::move(stop.sender); }
    EXPECT_TRUE(stop.receiver.wait_for(std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace sondrel
