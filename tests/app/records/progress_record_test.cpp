// The page's declaration of the progress messages against the core's own writer.

#include <gtest/gtest.h>

#include <limits>

#include "app/page_schema.hpp"

namespace sondrel {
namespace {

// Writes a list of progress messages twice, through the page's record declaration and through
// progress_json, and requires the same text. The list includes a quote, a backslash, a control
// character, a NaN and the largest 64-bit number, where two separate writers would most easily
// differ.
TEST(ProgressRecord, DeclaresEveryStepAsTheCoreWritesIt) {
    const Progress messages[] = {
        Progress::Reading{3, 7, "side \"A\"\\\x01 é.wav", 0.25},
        Progress::Reading{0, 1, "", 1.0},
        Progress::Reading{0, 1, "", std::numeric_limits<double>::quiet_NaN()},
        Progress::Searching{"“Blue Train”"},
        Progress::Fetching{1, 10},
        Progress::FillingDurations{},
        Progress::Measuring{},
        Progress::Writing{std::numeric_limits<std::uint64_t>::max(), 3, "01 Intro.flac"},
        Progress::Waiting{Progress::Waiting::Reason::RateLimit, 60},
        Progress::Waiting{Progress::Waiting::Reason::Failed, 4},
    };
    for (const Progress& message : messages) {
        // Names the message in a failure, since the whole list shares one assertion.
        SCOPED_TRACE(progress_json(message));
        EXPECT_EQ(compact_json(record_json(message)), progress_json(message));
    }
}

}  // namespace
}  // namespace sondrel
