/*
 * Pins the exact JSON text that progress_json produces for the Progress variants, and the step
 * name that each one reports. The table test compares whole strings, so key order, number
 * formatting and escaping all count. The second test default-constructs the variants and checks
 * step() alone; it expects the same names that appear under the "step" key in the JSON.
 */
#include "core/progress/progress.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace sondrel {
namespace {

TEST(Progress, WritesEveryVariantAsTheWireMessage) {
    struct Case {
        Progress progress;
        const char* json;
    };
    // Whole fractions keep their decimal point, and NaN, which JSON has no number for, becomes
    // null. The Writing row takes the largest 64-bit unsigned value, which must come out digit for
    // digit, and a name whose quotes, backslash, newline and control byte need escaping. The curly
    // quotes in the Searching row pass through as they are.
    const std::vector<Case> cases = {
        {Progress::Reading{0, 2, "side a.wav", 0.25},
         R"({"step":"reading","file":0,"of":2,"name":"side a.wav","fraction":0.25})"},
        {Progress::Reading{1, 2, "b.wav", 1.0},
         R"({"step":"reading","file":1,"of":2,"name":"b.wav","fraction":1.0})"},
        {Progress::Reading{1, 2, "b.wav", 0.0},
         R"({"step":"reading","file":1,"of":2,"name":"b.wav","fraction":0.0})"},
        {Progress::Reading{0, 1, "", std::numeric_limits<double>::quiet_NaN()},
         R"({"step":"reading","file":0,"of":1,"name":"","fraction":null})"},
        {Progress::Searching{"“Blue Train”"}, R"({"step":"searching","what":"“Blue Train”"})"},
        {Progress::Fetching{1, 10}, R"({"step":"fetching","n":1,"of":10})"},
        {Progress::FillingDurations{}, R"({"step":"filling_durations"})"},
        {Progress::Measuring{}, R"({"step":"measuring"})"},
        {Progress::Writing{18446744073709551615u, 3, "01 \"Intro\"\\\n\x01.flac"},
         R"({"step":"writing","track":18446744073709551615,"of":3,"name":"01 \"Intro\"\\\n\u0001.flac"})"},
        {Progress::Waiting{Progress::Waiting::Reason::RateLimit, 60},
         R"({"step":"waiting","reason":"rate_limit","secs":60})"},
        {Progress::Waiting{Progress::Waiting::Reason::Failed, 2},
         R"({"step":"waiting","reason":"failed","secs":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(progress_json(c.progress), c.json);
    }
}

TEST(Progress, NamesItsSteps) {
    EXPECT_EQ(Progress(Progress::Reading{}).step(), "reading");
    EXPECT_EQ(Progress(Progress::Searching{}).step(), "searching");
    EXPECT_EQ(Progress(Progress::Fetching{}).step(), "fetching");
    EXPECT_EQ(Progress(Progress::FillingDurations{}).step(), "filling_durations");
    EXPECT_EQ(Progress(Progress::Measuring{}).step(), "measuring");
    EXPECT_EQ(Progress(Progress::Writing{}).step(), "writing");
    EXPECT_EQ(Progress(Progress::Waiting{}).step(), "waiting");
}

}  // namespace
}  // namespace sondrel
