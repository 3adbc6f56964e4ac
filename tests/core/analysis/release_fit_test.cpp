/*
 * Checks score_release_fit, which compares the lengths of recorded sides with the side lengths a
 * release lists. The result holds one of several alternatives: a side count mismatch, missing
 * durations, or the differences in seconds, one per listed side. The tests build recordings from
 * stretches of music and floor level, then read the differences through the helpers below.
 */
#include "core/analysis/release_fit.hpp"

#include <gtest/gtest.h>

#include "support/side_levels.hpp"

namespace sondrel {
namespace release_fit_test {

using test::listed_track;
using test::loaded_of;
using test::recording_of;
using test::release_of;

constexpr float kMusic = -20.0F;
constexpr float kFloor = -60.0F;

// Music of `secs` between two seconds of floor.
FileAnalysis side_of(double secs) {
    // The floor at both ends must not count towards the length: side_of(1190) against a listed
    // 1190 s is expected to differ by 0, not 4.
    return recording_of({{2.0, kFloor}, {secs, kMusic}, {2.0, kFloor}});
}

// Any other alternative fails the test without stopping it and gives an empty list, which
// expect_near then rejects by its size.
std::vector<double> differences(const ReleaseFit& fit) {
    const auto* found = std::get_if<ReleaseFit::Differences>(&fit.value);
    EXPECT_TRUE(found) << "no differences";
    return found ? found->secs : std::vector<double>{};
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double value : values) sum += value;
    // An empty list gives 0, avoiding 0 / 0.
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

void expect_near(const std::vector<double>& actual, const std::vector<double>& expected) {
    // Stops here on a size mismatch, because the loop indexes expected by the size of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 0.02) << i;
}

TEST(ReleaseFit, RefusesReleasesThatCannotBeCompared) {
    const Release two_sides = release_of({listed_track("A1", 100), listed_track("B1", 100)});
    const FileAnalysis side = side_of(100);
    // SideCount holds the release's sides first, then the recordings.
    EXPECT_EQ(score_release_fit(loaded_of({side, side, side, side}), two_sides),
              (ReleaseFit{ReleaseFit::SideCount{2, 4}}));
    EXPECT_EQ(score_release_fit(loaded_of({side}), release_of({})),
              (ReleaseFit{ReleaseFit::SideCount{0, 1}}));
    // One track with a length of -1 is enough for NoDurations, even though side A has its 100 s.
    const Release unlisted = release_of({listed_track("A1", 100), listed_track("B1", -1)});
    EXPECT_EQ(score_release_fit(loaded_of({side, side}), unlisted),
              (ReleaseFit{ReleaseFit::NoDurations{}}));
    // Against one recording the two-side release is scored.
    EXPECT_TRUE(std::holds_alternative<ReleaseFit::Differences>(
        score_release_fit(loaded_of({side}), two_sides).value));
}

TEST(ReleaseFit, RanksTheMatchingReleaseAboveOneWithOtherSideLengths) {
    // Given in another order than the sides: the lengths still pair up.
    const LoadedRecordings loaded =
        loaded_of({side_of(1190), side_of(1010), side_of(1102), side_of(905)});
    const Release matching =
        release_of({listed_track("A1", 500), listed_track("A2", 506), listed_track("B1", 1190),
                    listed_track("C1", 900), listed_track("D1", 1100)});
    // Even the closest pairing leaves 110, 148, 105 and 10 s, a mean of 93.25, well above the
    // limit of 50 checked below.
    const Release other = release_of({listed_track("A1", 1300), listed_track("B1", 1250),
                                      listed_track("C1", 800), listed_track("D1", 1000)});
    const std::vector<double> good = differences(score_release_fit(loaded, matching));
    const std::vector<double> bad = differences(score_release_fit(loaded, other));
    // In the order of the listed sides, not of the recordings: side A is 500 + 506 = 1006 s and
    // pairs with the 1010 s recording, hence 4.
    expect_near(good, {4.0, 0.0, 5.0, 2.0});
    EXPECT_LT(mean(good), mean(bad));
    EXPECT_GT(mean(bad), 50.0);
}

TEST(ReleaseFit, CountsSidesAWholeAlbumLacksAtTheirListedLength) {
    const Release release = release_of({listed_track("A1", 100), listed_track("B1", 100),
                                        listed_track("C1", 120), listed_track("D1", 130)});
    // One recording holds two of the four listed sides, parted by 5 s of floor. Its 102 and 97 s
    // of music differ from the listed 100 s by 2 and 3; sides C and D have no music to pair with
    // and count in full, 120 and 130.
    const FileAnalysis album = recording_of(
        {{1.0, kFloor}, {102.0, kMusic}, {5.0, kFloor}, {97.0, kMusic}, {1.0, kFloor}});
    expect_near(differences(score_release_fit(loaded_of({album}), release)),
                {2.0, 3.0, 120.0, 130.0});
}

// With no music to measure, the whole 90 s are taken, so the difference from the listed 100 s is
// 10 and not 100.
TEST(ReleaseFit, TakesASilentRecordingAtItsWholeLength) {
    const Release release = release_of({listed_track("A1", 100)});
    expect_near(
        differences(score_release_fit(loaded_of({recording_of({{90.0, kFloor}})}), release)),
        {10.0});
}

}  // namespace release_fit_test
}  // namespace sondrel
