#pragma once
// A synthetic live side for tests of applause: tracks of plain chords at -20 dBFS with sound
// between them (applause, or sound that only resembles it), faint groove noise throughout.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/release/release.hpp"
#include "core/split/cuts.hpp"
#include "support/temp_dir.hpp"

namespace sondrel::test {

// What sounds between two tracks.
enum class Between { Applause, NoiseAlikeInBoth, HumAlikeInBoth };

struct LiveSide {
    int tracks = 3;
    double music_secs = 20.0;
    double silence_secs = 0.0;  // silence either side of what sounds between tracks
    double between_secs = 5.0;
    double between_db = -25.0;  // the level of what sounds between tracks
    std::uint32_t seed = 7;

    static constexpr double kLeadSecs = 0.5;

    double music_start(int track) const {
        return kLeadSecs + track * (music_secs + 2 * silence_secs + between_secs);
    }
    double music_end(int track) const { return music_start(track) + music_secs; }

    // Writes the side as "side.wav" in `dir`, 16-bit stereo at 44100 Hz, and returns its path.
    std::filesystem::path write(const TempDir& dir, Between between) const;

    // A release listing the side's tracks, the boundary before track k where the listed lengths
    // put it at `boundaries[k - 1]` seconds.
    Release listed_with_boundaries(std::span<const double> boundaries) const;
};

// The cuts analysis places on the recording at `path` against `release`; its file is removed after
// loading unless `keep_file`. Empty, with a test failure, where analysis fails.
std::vector<PlacedCut> analysed_cuts(const std::filesystem::path& path, const Release& release,
                                     bool keep_file);

}  // namespace sondrel::test
