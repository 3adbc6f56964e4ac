/*
 * Checks how build_layout turns a flat track list into discs and sides from the letters in the
 * track positions, and how parse_position reads those letters. release_with makes a release from
 * bare positions and optional durations, and summary writes the layout as one short text per side,
 * so the grouping test can compare whole layouts. The duration test reads the layout directly,
 * because summary leaves durations out.
 */
#include "core/release/layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sondrel {
namespace {

using std::chrono::seconds;

// Durations pair up with positions by index. A track past the end of that list gets 60 seconds,
// while an explicit nullopt stays an unknown length.
Release release_with(std::vector<std::string> positions,
                     std::vector<std::optional<seconds>> durations = {}) {
    Release release;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        Track track;
        track.position = positions[i];
        track.title = "Track " + std::to_string(i + 1);
        track.duration = i < durations.size() ? durations[i] : seconds(60);
        release.tracks.push_back(track);
    }
    return release;
}

// One text per side: "disc:name:index/number,index/number".
std::vector<std::string> summary(const Layout& layout) {
    std::vector<std::string> sides;
    for (const LayoutDisc& disc : layout.discs) {
        for (const LayoutSide& side : disc.sides) {
            std::string text = std::to_string(disc.number) + ":" + side.name + ":";
            for (const LayoutTrack& track : side.tracks) {
                // The text takes its disc number from the LayoutDisc, so a track that disagreed
                // with its disc would not show up there.
                EXPECT_EQ(track.disc, disc.number);
                // The prefix ends in a colon, so a text still ending in one has no track yet and
                // needs no comma.
                if (text.back() != ':') text += ",";
                text += std::to_string(track.index) + "/" + std::to_string(track.number);
            }
            sides.push_back(text);
        }
    }
    return sides;
}

TEST(Layout, GroupsTracksIntoSidesAndDiscs) {
    struct Row {
        const char* name;
        std::vector<std::string> positions;
        std::vector<std::string> sides;
    };
    // Indexes run from 0 over the whole release, while numbers restart at 1 on each disc: C1 in
    // the first row has index 4 but number 1. Two sides fill a disc, so a third letter opens disc
    // 2. Numbers follow the sides, not the list: for A1, B1, A2 side A takes numbers 1 and 2, and
    // B1 gets 3.
    const Row rows[] = {
        {"two discs",
         {"A1", "A2", "B1", "B2", "C1", "D1"},
         {"1:A:0/1,1/2", "1:B:2/3,3/4", "2:C:4/1", "2:D:5/2"}},
        {"no letters", {"1", "2", "3"}, {"1::0/1,1/2,2/3"}},
        {"side letters come back", {"A1", "B1", "A2"}, {"1:A:0/1,2/2", "1:B:1/3"}},
        {"first track without position", {"", "A1", "A2"}, {"1:A:0/1,1/2,2/3"}},
        {"lower case", {"a1", "b1"}, {"1:A:0/1", "1:B:1/2"}},
        {"letters only", {"A", "B"}, {"1:A:0/1", "1:B:1/2"}},
        {"three sides", {"A1", "B1", "C1"}, {"1:A:0/1", "1:B:1/2", "2:C:2/1"}},
        {"double letters and separators", {" AA1", "AA-2", "BB.1"}, {"1:AA:0/1,1/2", "1:BB:2/3"}},
        {"unlettered tracks follow the last side",
         {"A1", "2", "B1", "3"},
         {"1:A:0/1,1/2", "1:B:2/3,3/4"}},
        {"no tracks", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(summary(build_layout(release_with(row.positions))), row.sides);
    }
}

TEST(Layout, SumsListedDurationsPerSide) {
    // Side A sums to 180 + 270 = 450 seconds. The missing length of B2 makes the sum of side B
    // unknown rather than 200.
    const Release release = release_with({"A1", "A2", "B1", "B2"},
                                         {seconds(180), seconds(270), seconds(200), std::nullopt});
    const Layout layout = build_layout(release);
    ASSERT_EQ(layout.discs.size(), 1U);
    EXPECT_EQ(layout.discs[0].sides[0].duration, seconds(450));
    EXPECT_EQ(layout.discs[0].sides[1].duration, std::nullopt);

    // One second more than the largest 64-bit count would overflow, so the sum is expected to be
    // unknown.
    const Release absurd =
        release_with({"A1", "A2"}, {seconds(std::numeric_limits<std::int64_t>::max()), seconds(1)});
    EXPECT_EQ(build_layout(absurd).discs[0].sides[0].duration, std::nullopt);
}

TEST(Layout, ReadsSideLettersOfPositions) {
    // The bytes C3 89 are É in UTF-8, which does not count as a side letter. Its literal is split
    // because the digit 1 would otherwise be read as part of the hex escape.
    const std::pair<std::string, std::optional<std::string>> rows[] = {{"A1", "A"},
                                                                       {"a1", "A"},
                                                                       {"B-2", "B"},
                                                                       {"AA1", "AA"},
                                                                       {" c3 ", "C"},
                                                                       {"1", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"-A1", std::nullopt},
                                                                       {"\xC3\x89"
                                                                        "1",
                                                                        std::nullopt},
                                                                       {"Side", "SIDE"}};
    for (const auto& [position, letters] : rows) {
        SCOPED_TRACE(position);
        EXPECT_EQ(parse_position(position), letters);
    }
}

}  // namespace
}  // namespace sondrel
