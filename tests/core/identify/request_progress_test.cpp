/*
 * Checks that request waits reach the sink as progress reports in whole seconds, and that
 * cancelling the sink shows through the control.
 */
#include "core/identify/request_progress.hpp"

#include <gtest/gtest.h>

#include "support/collecting_sink.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;

TEST(SinkRequestControl, ReportsEachWaitInWholeSecondsAndCancelsWithTheJob) {
    test::CollectingSink sink;
    SinkRequestControl control(sink);
    control.waiting(RetryWait{RetryWait::Reason::RateLimited, 60s});
    // Part seconds round up: 1500 ms is reported as 2 and 1 ns as 1, not 0.
    control.waiting(RetryWait{RetryWait::Reason::Failed, 1500ms});
    control.waiting(RetryWait{RetryWait::Reason::Failed, 1ns});
    using enum Progress::Waiting::Reason;
    EXPECT_EQ(sink.reports(),
              (std::vector<Progress>{Progress::Waiting{RateLimit, 60}, Progress::Waiting{Failed, 2},
                                     Progress::Waiting{Failed, 1}}));
    EXPECT_FALSE(control.cancelled());
    // The same control sees the change, so it asks the sink on each call.
    sink.cancel();
    EXPECT_TRUE(control.cancelled());
}

}  // namespace
}  // namespace sondrel
