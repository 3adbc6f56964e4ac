// Counts the allocations the capture side makes; this file replaces the global operator new.
#include <gtest/gtest.h>

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "player/input_feed.hpp"
#include "recorder_fixture.hpp"
#include "support/temp_dir.hpp"

// Some library paths reach the sanitizer's own allocation functions rather than ours; pairs that
// cross are fine here, since ours are plain malloc and free.
extern "C" const char* __asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}

namespace {
thread_local bool t_counting = false;
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace sondrel {
namespace {

// Pushes `count` blocks from this thread and returns the allocations they made.
std::uint64_t allocations_of_pushes(InputFeed& feed, const std::vector<float>& block, int count,
                                    const std::function<void(int)>& after_push = {}) {
    g_allocations = 0;
    for (int i = 0; i < count; ++i) {
        t_counting = true;
        feed.push(block);
        t_counting = false;
        if (after_push) after_push(i);
    }
    return g_allocations.load();
}

TEST(RecorderCapture, OverloadLosesCountedFramesWithoutBlockingOrAllocating) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    std::vector<float> block(2 * 256, 0.1F);
    std::uint64_t delivered = 0;
    {
        // The writer stalls on the envelope lock at its first block.
        std::unique_lock stall(input.recorder.shared()->envelope_lock);
        allocations_of_pushes(input.feed, block, 1500);
        std::uint64_t steady = allocations_of_pushes(input.feed, block, 1500);
        EXPECT_EQ(steady, 0U);
        delivered = 3000 * 256;
        EXPECT_GE(input.recorder.status().overrun_frames, (3000U - 1025U) * 256U);
    }
    auto finished = input.recorder.stop();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->frames_written + finished->overrun_frames, delivered);
    EXPECT_GT(finished->frames_written, 0U);
}

TEST(RecorderCapture, SteadyRecordingReusesItsBuffers) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16, 4);
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    std::vector<float> block(4 * 480, 0.1F);
    std::uint64_t pushed = 0;
    auto keep_pace = [&](int) {
        pushed += 480;
        test::wait_for_frames(input.recorder, pushed);
    };
    // A burst fills the pool with buffers; the writer hands each back a moment after counting
    // its frames, so a pool of one could come up empty however steady the pace.
    allocations_of_pushes(input.feed, block, 8);
    pushed = 8 * 480;
    test::wait_for_frames(input.recorder, pushed);
    EXPECT_EQ(allocations_of_pushes(input.feed, block, 200, keep_pace), 0U);
    ASSERT_TRUE(input.recorder.stop());
}

}  // namespace
}  // namespace sondrel
