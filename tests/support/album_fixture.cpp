/*
 * Builds test audio for an album by having sox synthesize short noise pieces and join them in
 * order. The same tables of track and gap lengths drive the audio, the expected track starts and
 * the release listing, so the three agree. The order of pieces in side() must match the sums in
 * side_secs() and track_starts(); a change to one needs the others changed too.
 */
#include "support/album_fixture.hpp"

#include <cmath>

#include "support/run.hpp"
#include "support/side_levels.hpp"

namespace sondrel::test {

namespace fs = std::filesystem;

const std::vector<AlbumSide>& album_sides() {
    // Each side has one gap fewer than it has tracks, because side() reads gap i - 1 before track
    // i.
    static const std::vector<AlbumSide> sides{
        {'A', {24.31, 17.0, 31.25}, {2.013, 1.537}},
        {'B', {28.0, 21.6}, {2.949}},
        {'C', {19.7, 26.02, 15.0}, {2.505, 1.826}},
        {'D', {33.4, 22.0}, {2.218}},
    };
    return sides;
}

fs::path AlbumMaker::side(const AlbumSide& side) {
    std::vector<fs::path> pieces{noise("whitenoise", kSilenceSecs, -50),
                                 noise("pinknoise", kLeadInSecs, -28)};
    for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
        if (i > 0) pieces.push_back(noise("whitenoise", side.gap_secs[i - 1], -50));
        pieces.push_back(noise("pinknoise", side.track_secs[i], -6));
    }
    pieces.push_back(noise("whitenoise", kPauseSecs, -50));
    pieces.push_back(noise("pinknoise", kRunOutSecs, -28));
    pieces.push_back(noise("whitenoise", kSilenceSecs, -50));
    return join(pieces, std::string("side_") + side.letter + ".wav");
}

fs::path AlbumMaker::album(const std::vector<fs::path>& sides) {
    std::vector<fs::path> pieces;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if (i > 0) pieces.push_back(noise("whitenoise", kFlipSecs, -50));
        pieces.push_back(sides[i]);
    }
    return join(pieces, "album.wav");
}

fs::path AlbumMaker::noise(const std::string& kind, double secs, int gain_db) {
    // The running number gives each piece its own file, so repeated kinds and lengths don't
    // overwrite pieces still waiting to be joined.
    const fs::path path = m_folder / ("piece" + std::to_string(m_count++) + ".wav");
    // -D turns off sox's dither.
    run_ok({"sox", "-D", "-R", "-n", "-r", std::to_string(kAlbumRate), "-c", "1", "-b", "16",
            path.string(), "synth", std::to_string(secs), kind, "gain", std::to_string(gain_db)});
    return path;
}

fs::path AlbumMaker::join(const std::vector<fs::path>& pieces, const std::string& name) {
    std::vector<std::string> argv{"sox", "-D", "-R"};
    for (const fs::path& piece : pieces) argv.push_back(piece.string());
    const fs::path path = m_folder / name;
    argv.push_back(path.string());
    run_ok(argv);
    return path;
}

double side_secs(const AlbumSide& side) {
    double secs = 2 * kSilenceSecs + kLeadInSecs + kPauseSecs + kRunOutSecs;
    for (double track : side.track_secs) secs += track;
    for (double gap : side.gap_secs) secs += gap;
    return secs;
}

// For side A at offset 0 the first track starts at 1 + 2 = 3 s, the second at 3 + 24.31 + 2.013 =
// 29.323 s and the third at 47.86 s.
std::vector<double> track_starts(const AlbumSide& side, double side_offset_secs) {
    std::vector<double> starts;
    double at = side_offset_secs + kSilenceSecs + kLeadInSecs;
    for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
        starts.push_back(at);
        at += side.track_secs[i] + (i < side.gap_secs.size() ? side.gap_secs[i] : 0.0);
    }
    return starts;
}

Release album_release() {
    std::vector<Track> tracks;
    for (const AlbumSide& side : album_sides()) {
        for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
            // The last track of a side has no gap after it. A1 is listed as 24.31 + 2.013 =
            // 26.323, rounded to 26 s, and A3 as 31 s.
            const double gap = i < side.gap_secs.size() ? side.gap_secs[i] : 0.0;
            tracks.push_back(listed_track(side.letter + std::to_string(i + 1),
                                          std::lround(side.track_secs[i] + gap)));
        }
    }
    return release_of(std::move(tracks));
}

}  // namespace sondrel::test
