/*
 * Builds the input for export tests and observes what an export does. The release and the analysis
 * are made to fit each other: four tracks in release order, two per side, with each side on its
 * own sox-made recording. `RecordingSink` gathers progress reports under a lock and can ask for
 * cancellation based on them, while `tree_listing` turns a folder into text that can be compared
 * before and after a run.
 */
#include "support/export_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/audio/reader.hpp"
#include "core/release/release_from_discogs.hpp"
#include "support/run.hpp"

namespace sondrel::test {

Release two_side_release() {
    auto raw = parse_release_json(R"({
        "id": 1001, "title": "Album", "year": 1979,
        "artists": [{"name": "Artist"}],
        "labels": [{"name": "Label", "catno": "CAT 1"}],
        "tracklist": [
            {"position": "A1", "type_": "track", "title": "Title", "duration": "0:01"},
            {"position": "A2", "type_": "track", "title": "Second", "duration": "0:01"},
            {"position": "B1", "type_": "track", "title": "Third", "duration": "0:01"},
            {"position": "B2", "type_": "track", "title": "Fourth", "duration": "0:01"}
        ]})");
    EXPECT_TRUE(raw.has_value());
    return release_from_json(std::move(*raw));
}

void make_recording(const std::filesystem::path& path, double secs, double amplitude,
                    const std::vector<std::string>& format) {
    // `-D` turns dither off and `-R` fixes sox's random numbers, so equal arguments give equal
    // samples. The options after `-n`, the null input, describe the output file.
    std::vector<std::string> argv = {"sox", "-D", "-R", "-n", "-r", "44100", "-c", "2"};
    argv.insert(argv.end(), format.begin(), format.end());
    argv.insert(argv.end(), {path.string(), "synth", std::to_string(secs), "sine", "440", "vol",
                             std::to_string(amplitude)});
    run_ok(argv);
}

// Each boundary is computed from the whole length, so rounding never adds up: a track ends where
// the next begins and the last ends at `frames`. Ten frames in three tracks give 0-3, 3-6 and
// 6-10. With zero tracks the loop, and so the division, is never reached.
SideAnalysis even_side(std::string name, std::size_t recording, std::uint64_t frames,
                       std::size_t tracks, std::size_t first_track) {
    SideAnalysis side;
    side.name = std::move(name);
    side.recording = recording;
    side.disc = 1;
    side.start_frame = 0;
    side.end_frame = frames;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackAnalysis track;
        track.track = first_track + t;
        track.start_frame = frames * t / tracks;
        track.end_frame = frames * (t + 1) / tracks;
        side.tracks.push_back(track);
    }
    return side;
}

Analysis two_side_analysis(const std::filesystem::path& dir) {
    Analysis analysis;
    // The order of these names sets the recording indexes 0 and 1 used for the sides below.
    for (const char* name : {"side a.wav", "side b.wav"}) {
        ReviewRecording recording;
        recording.path = dir / name;
        make_recording(recording.path, 1.0);
        auto reader = open_recording(recording.path);
        EXPECT_TRUE(reader.has_value());
        recording.format = (*reader)->format();
        analysis.recordings.push_back(std::move(recording));
    }
    // 44100 frames are the one second recorded above, so the tracks meet at frame 22050. Side B
    // starts at release track 2, after the two tracks of side A.
    analysis.sides.push_back(even_side("A", 0, 44100, 2, 0));
    analysis.sides.push_back(even_side("B", 1, 44100, 2, 2));
    return analysis;
}

void RecordingSink::report(Progress progress) {
    std::lock_guard lock(m_lock);
    m_reports.push_back(std::move(progress));
}

// `cancel_when` runs with the lock held, so it must not call back into this sink, whose mutex is
// not recursive. When it is empty, nothing is ever cancelled.
bool RecordingSink::cancelled() {
    std::lock_guard lock(m_lock);
    return cancel_when && cancel_when(m_reports);
}

std::vector<Progress> RecordingSink::reports() {
    std::lock_guard lock(m_lock);
    return m_reports;
}

std::string tree_listing(const std::filesystem::path& dir) {
    // Fields are type, relative path, size, modification time and link target.
    std::string out =
        run_ok({"find", dir.string(), "-mindepth", "1", "-printf", "%y|%P|%s|%T@|%l\n"});
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // A folder's size and time change with its entries; what matters is what it holds.
        if (line.starts_with("d|")) line = line.substr(0, line.find('|', 2));
        lines.push_back(line);
    }
    // `find` lists entries in directory order, which may differ between equal trees.
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const auto& line : lines) listing += line + "\n";
    return listing;
}

}  // namespace sondrel::test
