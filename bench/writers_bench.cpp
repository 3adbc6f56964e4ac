// Writing one track as FLAC the way an export does (read, convert, encode, and read every frame
// back from the file as it is written), timed against the flac command line tool doing the same
// work on the same audio: `flac -5 -b 4096` and `flac -t`. Target: ours at most 1.2 times theirs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "core/audio/reader.hpp"
#include "core/export/samples.hpp"
#include "core/export/track_writer.hpp"

namespace {

using namespace sondrel;

constexpr std::uint64_t kSideSecs = 20 * 60;
constexpr std::uint32_t kRate = 44100;

// A 20-minute 44.1 kHz/16-bit stereo side of music-like noise, made once per run by sox.
class Side {
public:
    Side() {
        if (!bench::run_quietly({"sox", "-D", "-R", "-n", "-r", std::to_string(kRate), "-c", "2",
                                 "-b", "16", source().string(), "synth", std::to_string(kSideSecs),
                                 "pinknoise", "tremolo", "0.3", "60", "vol", "0.4"})) {
            std::fprintf(stderr, "sox could not make the side\n");
            std::abort();
        }
    }
    std::filesystem::path source() const { return m_folder / "side.wav"; }
    std::filesystem::path ours() const { return m_folder / "ours.flac"; }
    std::filesystem::path theirs() const { return m_folder / "theirs.flac"; }

private:
    bench::BenchFolder m_folder;
};

const Side& side() {
    static const Side s;
    return s;
}

void BM_OursReadEncodeVerify(benchmark::State& state) {
    const Side& s = side();
    const std::uint64_t frames = kSideSecs * kRate;
    TrackJob job;
    job.source = s.source();
    job.temp_path = s.ours();
    job.written.path = s.ours();
    job.format = (*open_recording(s.source()))->format();
    job.end_frame = frames;
    job.seed = 1;
    TrackOutput output =
        track_conversion(job.format, TrackFormat::Flac, To24Bit::Off, std::nullopt);
    job.conversion = output.conversion;
    job.written.frames = frames;
    job.written.output_bits = output.bits;
    add_tag(job.tags, "TITLE", "Side");
    ExportSettings settings{s.ours().parent_path(),
                            *Template::parse("{title}"),
                            std::nullopt,
                            true,
                            false,
                            false,
                            false,
                            false,
                            {}};
    for (auto _ : state) {
        // The writer only ever creates its file anew.
        std::filesystem::remove(job.temp_path);
        if (auto written = write_track(job, settings, nullptr); !written) {
            state.SkipWithError(written.error().message().c_str());
            return;
        }
    }
}
BENCHMARK(BM_OursReadEncodeVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FlacToolEncodeTest(benchmark::State& state) {
    const Side& s = side();
    for (auto _ : state) {
        bool ok = bench::run_quietly({"flac", "-5", "-b", "4096", "-f", "-s", s.source().string(),
                                      "-o", s.theirs().string()}) &&
                  bench::run_quietly({"flac", "-t", "-s", s.theirs().string()});
        if (!ok) {
            state.SkipWithError("flac failed");
            return;
        }
    }
}
BENCHMARK(BM_FlacToolEncodeTest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps each benchmark's wall time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ms(const std::string& name) const {
        auto found = m_ms.find(name);
        return found == m_ms.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    side();  // made before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.ms("BM_OursReadEncodeVerify/iterations:3/real_time");
    const double theirs = reporter.ms("BM_FlacToolEncodeTest/iterations:3/real_time");
    std::printf(
        "20-minute 44.1 kHz/16-bit side: ours (read, encode, verify) %.0f ms, flac -5 -b 4096 + "
        "flac -t %.0f ms, ratio %.2f (target <= 1.2)\n",
        ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    benchmark::Shutdown();
    return 0;
}
