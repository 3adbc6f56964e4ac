// The main road on audio: a four-side album loaded, analysed, reviewed with one nudge, accepted
// and exported; the written tracks are read back by sox and metaflac.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/export/export_driver.hpp"
#include "core/review/review.hpp"
#include "support/album_fixture.hpp"
#include "support/quiet_stubs.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// metaflac counts samples per channel, so the result compares directly with frame counts. The
// newline after the number ends the conversion.
std::uint64_t total_samples(const fs::path& flac) {
    std::string out = test::run_ok({"metaflac", "--show-total-samples", flac.string()});
    return std::stoull(out);
}

// `frames` frames of the file from `start` on, as raw 16-bit samples.
std::string raw_frames(const fs::path& file, std::uint64_t start, std::uint64_t frames,
                       const fs::path& out) {
    // -D turns off dithering, which would add noise and spoil a byte-for-byte comparison. The "s"
    // suffix makes trim count samples instead of seconds, and raw output has no header, so the
    // file holds nothing but audio.
    test::run_ok({"sox", "-D", file.string(), "-t", "raw", "-e", "signed", "-b", "16", out.string(),
                  "trim", std::to_string(start) + "s", std::to_string(frames) + "s"});
    return test::read_file(out);
}

TEST(MainRoad, ExportsEveryReviewedSideWithTheNudgedCutWhereTheEditPutIt) {
    test::TempDir dir;
    test::AlbumMaker maker(dir.path());
    std::vector<fs::path> files;
    // The files keep the order of the sides, so files[0] is the recording of side A in the checks
    // at the end.
    for (const test::AlbumSide& side : test::album_sides()) files.push_back(maker.side(side));
    const Release release = test::album_release();

    test::QuietSink sink;
    auto loaded = analyze_files(files, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    auto analysis = analyze_recordings(*loaded, release, AnalysisOptions{});
    ASSERT_TRUE(analysis) << analysis.error().message();
    ASSERT_EQ(analysis->sides.size(), 4u);

    // Side A's second cut, a quarter of a second later.
    Review review = review_from_analysis(*analysis, AnalysisOptions{});
    ASSERT_TRUE(apply_edit(review, ReviewEdit::SelectNext{}));
    ASSERT_TRUE(apply_edit(review, ReviewEdit::SelectNext{}));
    // Cuts count from 0, so this is the one between A2 and A3. The test stops here if the two
    // steps landed elsewhere.
    ASSERT_EQ(review.selection, Selection::cut_at(1));
    const std::uint64_t before = selected_frame(review);
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{250}));
    const std::uint64_t nudged = selected_frame(review);
    // 250 milliseconds are a quarter of the frames in one second.
    EXPECT_EQ(nudged, before + test::kAlbumRate / 4);
    // Copied after the nudge, so the expected lengths below include it.
    const std::vector<SideState> sides = review.sides;

    auto accepted = side_report(review, Accepting::Yes);
    ASSERT_TRUE(accepted) << accepted.error().message();

    auto parsed = Template::parse("{position}.{ext}");
    ASSERT_TRUE(parsed);
    const fs::path out = dir / "out";
    // The values go in by position, so reordering the flags in ExportSettings would still compile
    // but change what is exported.
    const ExportSettings settings{out, *parsed, std::nullopt, true, false, false, false, false, {}};
    auto written = export_tracks(*accepted, release, settings, sink);
    ASSERT_TRUE(written) << written.error().message();

    // Frames summed per recording index, which matches the index into sides.
    std::map<std::size_t, std::uint64_t> side_frames;
    for (const WrittenTrack& track : written->tracks) {
        SCOPED_TRACE(track.position);
        EXPECT_EQ(total_samples(track.path), track.frames);
        side_frames[track.recording] += total_samples(track.path);
    }
    // Catches a side that wrote no track at all, as it would have no entry in the map.
    ASSERT_EQ(side_frames.size(), sides.size());
    for (std::size_t s = 0; s < sides.size(); ++s) {
        SCOPED_TRACE(sides[s].name);
        // The tracks of a side must add up to its full span, so no frames get lost or doubled
        // overall at the cuts.
        EXPECT_EQ(side_frames[s], sides[s].end - sides[s].start);
    }

    // A3 begins at the nudged frame: its opening tenth of a second is the recording's from there.
    const fs::path a1 = out / "A1.flac";
    const fs::path a2 = out / "A2.flac";
    const fs::path a3 = out / "A3.flac";
    // A1 and A2 together run from the start of the side to the moved cut.
    EXPECT_EQ(total_samples(a1) + total_samples(a2), nudged - sides[0].start);
    const std::uint64_t tenth = test::kAlbumRate / 10;
    EXPECT_EQ(raw_frames(a3, 0, tenth, dir / "track.raw"),
              raw_frames(files[0], nudged, tenth, dir / "recording.raw"));
    // The same stretch at the old cut must differ; otherwise the match above could come from
    // silence or repeating sound and prove nothing about the nudge.
    EXPECT_NE(raw_frames(a3, 0, tenth, dir / "track.raw"),
              raw_frames(files[0], before, tenth, dir / "recording.raw"));
}

}  // namespace
}  // namespace sondrel
