#pragma once
// Loaded recordings built from stretches of constant level, analysed the way loading analyses a
// file (median statistics, silence mask, gaps sought with the gap statistics), for tests that need
// no audio.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/analysis/file_analysis.hpp"
#include "core/release/release.hpp"

namespace sondrel::test {

struct LevelPiece {
    double secs;
    float level_db;
};

// 10 ms windows at 44100 Hz; the recording holds exactly as many frames as its windows.
FileAnalysis recording_of(std::initializer_list<LevelPiece> pieces);
FileAnalysis recording_of(const std::vector<LevelPiece>& pieces);

// A listed track; `secs` < 0 leaves the duration out.
Track listed_track(std::string position, long secs, std::string title = "");

Release release_of(std::vector<Track> tracks);

// The analyses as loaded from files named "side1.wav", "side2.wav", ...
LoadedRecordings loaded_of(std::vector<FileAnalysis> analyses);

}  // namespace sondrel::test
