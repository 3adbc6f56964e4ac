// Exporting a 45-minute LP of ten tracks as FLAC, verified and committed, on all cores, against
// `flac -5` encoding the same ten tracks one after another. Ours should win on 4 or more cores and
// stay under 100 MB of memory.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/audio/reader.hpp"
#include "core/settings/config_keys.hpp"
#include "core/export/export_driver.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace sondrel;

constexpr std::uint32_t kRate = 44100;
constexpr double kSideSecs = 22.5 * 60;
constexpr std::size_t kTracksPerSide = 5;

bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NullSink : public ProgressSink {
public:
    void report(Progress) override {}
    bool cancelled() override { return false; }
};

// Two sides of pink noise under a slow tone, five tracks each, and the same tracks as WAV files
// for the flac command.
class Lp {
public:
    Lp() {
        std::string pattern = (fs::temp_directory_path() / "sondrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_dir = pattern;
        const std::string positions = "AB";
        for (std::size_t s = 0; s < 2; ++s) {
            fs::path side = m_dir / ("side " + std::string(1, positions[s]) + ".wav");
            if (!run({"sox", "-D", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                      side.string(), "synth", std::to_string(kSideSecs), "pinknoise", "sine", "220",
                      "vol", "0.4"}))
                std::abort();
            ReviewRecording recording;
            recording.path = side;
            recording.format = (*open_recording(side))->format();
            const std::uint64_t frames = recording.format.frames;
            m_analysis.recordings.push_back(recording);

            SideAnalysis analysis_side;
            analysis_side.name = std::string(1, positions[s]);
            analysis_side.recording = s;
            analysis_side.end_frame = frames;
            for (std::size_t t = 0; t < kTracksPerSide; ++t) {
                Track track;
                track.position = analysis_side.name + std::to_string(t + 1);
                track.title = "Track " + track.position;
                m_release.tracks.push_back(track);

                TrackAnalysis placed;
                placed.track = s * kTracksPerSide + t;
                placed.start_frame = frames * t / kTracksPerSide;
                placed.end_frame = frames * (t + 1) / kTracksPerSide;
                analysis_side.tracks.push_back(placed);

                fs::path wav = m_dir / (track.position + ".wav");
                if (!run({"sox", side.string(), wav.string(), "trim",
                          std::to_string(placed.start_frame) + "s",
                          std::to_string(placed.end_frame - placed.start_frame) + "s"}))
                    std::abort();
                m_track_wavs.push_back(wav);
            }
            m_analysis.sides.push_back(analysis_side);
        }
        m_release.title = "Album";
        m_release.artist = "Artist";
        m_release.year = 1979;
    }
    ~Lp() {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    const fs::path& dir() const { return m_dir; }
    const Analysis& analysis() const { return m_analysis; }
    const Release& release() const { return m_release; }
    const std::vector<fs::path>& track_wavs() const { return m_track_wavs; }

private:
    fs::path m_dir;
    Analysis m_analysis;
    Release m_release;
    std::vector<fs::path> m_track_wavs;
};

const Lp& lp() {
    static const Lp instance;
    return instance;
}

void BM_ExportLpFlacVerified(benchmark::State& state) {
    const Lp& album = lp();
    const fs::path out = album.dir() / "export";
    ExportSettings settings{
        out, *Template::parse(kDefaultOutputTemplate), std::nullopt, true, false, false, false,
        true};
    NullSink sink;
    for (auto _ : state) {
        auto report = export_tracks(album.analysis(), album.release(), settings, sink);
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            return;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["audio_secs"] = 2 * kSideSecs;
}

void BM_Flac5TracksOneAfterAnother(benchmark::State& state) {
    const Lp& album = lp();
    for (auto _ : state) {
        for (const auto& wav : album.track_wavs()) {
            fs::path flac = album.dir() / (wav.stem().string() + ".flac");
            if (!run({"flac", "-5", "-s", "-f", "-o", flac.string(), wav.string()})) {
                state.SkipWithError("flac failed");
                return;
            }
        }
    }
    state.counters["audio_secs"] = 2 * kSideSecs;
}

BENCHMARK(BM_ExportLpFlacVerified)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Flac5TracksOneAfterAnother)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
