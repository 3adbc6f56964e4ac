#pragma once
// A four-side album made with sox: pink-noise tracks between lead-in and run-out groove noise,
// written once as one file per side and once as one file for the whole album.

#include <filesystem>
#include <string>
#include <vector>

#include "core/release/release.hpp"

namespace sondrel::test {

inline constexpr int kAlbumRate = 44100;
inline constexpr double kSilenceSecs = 1.0;  // before the lead-in and after the run-out
inline constexpr double kLeadInSecs = 2.0;   // groove noise running straight into the first track
inline constexpr double kPauseSecs = 2.0;    // before the run-out groove
inline constexpr double kRunOutSecs = 4.0;   // groove noise after the last track
inline constexpr double kFlipSecs = 6.0;     // between sides in the whole-album file

struct AlbumSide {
    char letter;
    std::vector<double> track_secs;
    std::vector<double> gap_secs;  // one between each pair of tracks
};

// Sides A to D.
const std::vector<AlbumSide>& album_sides();

// Generated audio: pink-noise tracks at about -20 dB, pauses of white noise at about -60 dB,
// groove noise at about -42 dB. -R keeps the noise the same on every run.
class AlbumMaker {
public:
    explicit AlbumMaker(const std::filesystem::path& folder) : m_folder(folder) {}

    std::filesystem::path side(const AlbumSide& side);
    std::filesystem::path album(const std::vector<std::filesystem::path>& sides);

private:
    std::filesystem::path noise(const std::string& kind, double secs, int gain_db);
    std::filesystem::path join(const std::vector<std::filesystem::path>& pieces,
                               const std::string& name);

    std::filesystem::path m_folder;
    int m_count = 0;
};

double side_secs(const AlbumSide& side);

// Where each track's sound begins, from the start of the file holding the side.
std::vector<double> track_starts(const AlbumSide& side, double side_offset_secs);

// Listed lengths in whole seconds, each track's pause after it counted in, as listings do.
Release album_release();

}  // namespace sondrel::test
