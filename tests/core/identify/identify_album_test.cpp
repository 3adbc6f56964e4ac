// Identification end to end: recordings made here, read and analysed as loading does, then
// identified against a stand-in Discogs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/analysis/file_analysis.hpp"
#include "core/identify/identify.hpp"
#include "support/audio_bytes.hpp"
#include "support/collecting_sink.hpp"
#include "support/fake_discogs.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace identify_album_test {

constexpr std::uint32_t kRate = 44100;

// One run of a synthetic side: its length, and whether it holds the tone or only surface noise.
struct Stretch {
    double secs;
    bool music;
};

// Music is a 440 Hz tone over noise at about −12 dBFS; the gaps hold surface noise near −60 dBFS.
void write_side(const std::filesystem::path& path, const std::vector<Stretch>& stretches) {
    std::vector<double> samples;
    // A fixed seed makes each recording the same on every run.
    std::uint32_t noise = 12345;
    double phase = 0.0;
    for (const Stretch& stretch : stretches) {
        const auto frames = static_cast<std::size_t>(stretch.secs * kRate);
        for (std::size_t i = 0; i < frames; ++i) {
            // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator relies on.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give a value from 0 up to 1. Centring and scaling
            // bring it to ±0.001, a peak of −60 dBFS.
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.002;
            // The phase moves on during gaps too; only the tone's level depends on the stretch.
            phase += 2.0 * std::numbers::pi * 440.0 / kRate;
            const double tone = stretch.music ? 0.25 * std::sin(phase) : 0.0;
            samples.push_back((tone + hiss));
        }
    }
    test::pcm16_wav(1, kRate, samples).write_to(path);
}

// The letter in each position assigns the track to a side, so a1 and a2 are the lengths on side A,
// b1 and b2 those on side B.
std::string four_tracks(std::uint64_t id, const char* a1, const char* a2, const char* b1,
                        const char* b2) {
    return test::release_json(
        {.id = id,
         .title = "Synthetic Album",
         .artist = "Test Band",
         .tracks = {
             {"A1", "One", a1}, {"A2", "Two", a2}, {"B1", "Three", b1}, {"B2", "Four", b2}}});
}

TEST(IdentifyAlbum, RanksTheReleaseWhoseSidesFitFirstAndPicksIt) {
    test::TempDir dir;
    const auto folder = dir / "Test Band - Synthetic Album";
    std::filesystem::create_directory(folder);
    const std::vector<std::filesystem::path> paths = {folder / "Synthetic Album side A.wav",
                                                      folder / "Synthetic Album side B.wav"};
    // Side A holds tracks of 20 and 16 s, side B tracks of 25 and 12 s, each with a 2 s gap
    // between them and 1 s of noise at both ends.
    write_side(paths[0], {{1, false}, {20, true}, {2, false}, {16, true}, {1, false}});
    write_side(paths[1], {{1, false}, {25, true}, {2, false}, {12, true}, {1, false}});

    test::CollectingSink reading;
    auto loaded = analyze_files(paths, reading);
    ASSERT_TRUE(loaded) << loaded.error().message();

    test::FakeDiscogs server;
    server.serve_search(
        {SearchKind::Text, "Synthetic Album"},
        test::search_json({{.id = 4001}, {.id = 4002}, {.id = 4003}, {.id = 4004}}));
    server.serve_release(4001, four_tracks(4001, "0:30", "0:25", "0:20", "0:10"));
    server.serve_release(4002, four_tracks(4002, "0:15", "0:10", "0:40", "0:20"));
    // Only this release has the recorded lengths: 20 and 16 s, then 25 and 12 s. It is third in
    // the search results, so coming first in the candidates must be due to the ranking.
    server.serve_release(4003, four_tracks(4003, "0:20", "0:16", "0:25", "0:12"));
    server.serve_release(4004, four_tracks(4004, "0:40", "0:40", "0:05", "0:05"));
    ClientSettings settings;
    settings.base_url = server.base_url();
    settings.token = "t";
    // No pause between requests, which keeps the test fast.
    settings.min_interval = std::chrono::nanoseconds(0);
    const DiscogsClient client(std::move(settings));

    test::CollectingSink sink;
    // The lookup finds no saved release, so identification has to go on to a search guessed from
    // the names.
    const auto outcome = identify(
        client, {IdentifySource::Guess{}}, &*loaded, sink,
        [](std::span<const std::filesystem::path>) { return std::optional<SavedRelease>(); });
    ASSERT_TRUE(outcome) << outcome.error().message();
    const auto* list = std::get_if<Identified::Candidates>(&outcome->value);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->candidates.size(), 4u);
    EXPECT_EQ(list->candidates[0].id, 4003u);
    EXPECT_EQ(list->auto_index, 0u);
    const auto* best = std::get_if<CandidateMatch::Scored>(&list->candidates[0].match->value);
    ASSERT_TRUE(best);
    // The track lengths are measured from audio, so the score gets an upper bound instead of an
    // exact value.
    EXPECT_LT(best->secs_per_side, 4.0);
    // The query is what the two file names share once "side A" and "side B" are dropped.
    EXPECT_EQ(sink.reports().front(),
              Progress(Progress::Searching{"\u201CSynthetic Album\u201D (from the file names)"}));
}

}  // namespace identify_album_test
}  // namespace sondrel
