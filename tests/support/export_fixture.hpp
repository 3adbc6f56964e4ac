#pragma once
// A small release on two sides with sox-made recordings, a progress sink that records what it is
// told, and a listing of a folder tree, for the export tests.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/progress/progress.hpp"
#include "core/release/release.hpp"

namespace sondrel::test {

// "Artist" - "Album" (1979), label "Label" / "CAT 1", tracks A1 A2 on side A and B1 B2 on side B,
// titled "Title", "Second", "Third", "Fourth", parsed from a Discogs answer.
Release two_side_release();

// Writes a 16-bit stereo 44.1 kHz WAV of `secs` seconds: a sine at `amplitude` (full scale 1).
void make_recording(const std::filesystem::path& path, double secs, double amplitude = 0.5,
                    const std::vector<std::string>& format = {"-b", "16"});

// Sides A and B, each on its own recording of 1 s, each track taking half of it.
Analysis two_side_analysis(const std::filesystem::path& dir);

// One side on one recording, `tracks` equal tracks (release track indexes from `first_track`).
SideAnalysis even_side(std::string name, std::size_t recording, std::uint64_t frames,
                       std::size_t tracks, std::size_t first_track);

// Records every report; cancels once `cancel_when` says so.
class RecordingSink : public ProgressSink {
public:
    std::function<bool(const std::vector<Progress>&)> cancel_when;

    void report(Progress progress) override;
    bool cancelled() override;
    std::vector<Progress> reports();

private:
    std::mutex m_lock;
    std::vector<Progress> m_reports;
};

// One line per entry below `dir`: relative path, type, size and modification time, sorted.
std::string tree_listing(const std::filesystem::path& dir);

}  // namespace sondrel::test
