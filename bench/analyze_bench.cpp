// Loading speed: analyze_file on a page-cached 20-minute 24-bit/96 kHz stereo side on one core,
// four such sides loaded together, and beside them in the same run the floor of reading the file
// (`cat FILE > /dev/null`, one and four at once) and `sox FILE -n stats` on the same file. Targets:
// within 1.5x of reading, at least 8x faster than sox; four sides as close to one side's time as
// four cats are to one cat's. Minimum and median of every run are printed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/analysis/file_analysis.hpp"
#include "core/audio/level_kernels.hpp"
#include "support/quiet_stubs.hpp"
#include "wav_header.hpp"

// Main writes one synthetic WAV side, copies it three times and reads all four into the page cache
// before the benchmark library runs anything. The benchmark functions take their input from the
// globals main has filled, and each appends its own wall times to one vector per contender. Those
// vectors outlive the library's run, so main can reduce them to a minimum and a median and print
// ratios between contenders measured in the same process. The folder with the files is deleted
// after the last figure is printed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 96000;
// The 64-bit first factor keeps the whole product, and the byte counts derived from it, in 64
// bits: 20 * 60 * 96000 = 115,200,000 frames, about 691 MB at 6 bytes a frame.
constexpr std::uint64_t kFrames = std::uint64_t{20} * 60 * kRate;

fs::path g_dir;
// Filled once in main before the benchmarks run and only read by them; the single-side contenders
// use element 0.
std::vector<fs::path> g_sides;
// Size of one file, header included. The four files have the same size, so the four-side
// benchmarks multiply it by 4.
double g_side_bytes = 0;
// Every timing of each contender, for the minimum and the median.
std::vector<double> g_one_side_secs;
std::vector<double> g_four_sides_secs;
std::vector<double> g_sox_secs;
std::vector<double> g_cat_secs;
std::vector<double> g_four_cats_secs;

// Noise "tracks" of about four minutes with a level that drifts, between three-second grooves
// 60 dB down: enough structure for the gap search to do real work.
void write_side(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string head = sondrel::bench::pcm_wav_header(2, kRate, 24, kFrames);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));

    // A fixed seed makes the samples the same on every run, so timings from different runs are of
    // the same input.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::vector<char> block(65536 * 6);
    // The frame counter advances in the inner loop, and n shortens the last block: 1757 full
    // blocks of 65536 frames leave 53,248 for the final one.
    for (std::uint64_t frame = 0; frame < kFrames;) {
        const std::uint64_t n = std::min<std::uint64_t>(65536, kFrames - frame);
        for (std::uint64_t i = 0; i < n; ++i, ++frame) {
            const double secs = static_cast<double>(frame) / kRate;
            // A groove opens the side and returns every 243 s, at 0, 243, 486, 729 and 972 s. That
            // gives five tracks, the last cut to 225 s by the end of the side.
            const bool groove = std::fmod(secs, 243.0) < 3.0;
            const double gain = groove ? 0.001 : 0.3 + 0.2 * std::sin(secs * 0.7);
            for (int c = 0; c < 2; ++c) {
                // A linear congruential step that relies on unsigned wrap-around modulo 2^64. It
                // runs once per channel, so left and right carry different noise.
                state = state * 6364136223846793005u + 1442695040888963407u;
                // The upper 32 bits are used because the low bits of such a generator repeat after
                // short periods. Read as signed and divided by 2^31 they give a value from -1 up
                // to just below 1.
                const double noise =
                    static_cast<double>(static_cast<std::int32_t>(state >> 32)) / 2147483648.0;
                // The gain never exceeds 0.5, so the scaled value stays well inside the signed
                // 24-bit range and dropping the top byte below loses nothing.
                const auto sample = static_cast<std::int32_t>(noise * gain * 8388607.0);
                // Three bytes per sample, channels interleaved: frame 1, right channel, starts at
                // byte (1 * 2 + 1) * 3 = 9. The low byte goes first, as WAV stores it, so -2
                // becomes FE FF FF.
                char* p = &block[(i * 2 + c) * 3];
                p[0] = static_cast<char>(sample & 0xFF);
                p[1] = static_cast<char>((sample >> 8) & 0xFF);
                p[2] = static_cast<char>((sample >> 16) & 0xFF);
            }
        }
        out.write(block.data(), static_cast<std::streamsize>(n * 6));
    }
}

void warm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last, partial read fails the condition and ends the loop, but its bytes have been read
    // by then, so the tail of the file is cached too.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
}

void AnalyzeOneSide(benchmark::State& state) {
    for (auto _ : state) {
        // Timed by hand beside the library's own clock, because the minimum and median need every
        // single run. The span closes before the error check and before the result is destroyed.
        const auto start = std::chrono::steady_clock::now();
        auto analysis = sondrel::analyze_file(g_sides[0], [](double) { return true; });
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!analysis) state.SkipWithError(analysis.error().message().c_str());
        benchmark::DoNotOptimize(analysis);
        g_one_side_secs.push_back(secs);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * g_side_bytes));
}

void AnalyzeFourSides(benchmark::State& state) {
    sondrel::test::QuietSink sink;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto loaded = sondrel::analyze_files(g_sides, sink);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!loaded) state.SkipWithError(loaded.error().message().c_str());
        benchmark::DoNotOptimize(loaded);
        g_four_sides_secs.push_back(secs);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * 4 * g_side_bytes));
}

// Runs a command with its output and errors sent to /dev/null; the wall time, or a negative value
// when it failed.
double timed_run(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which must not change until the spawn is done.
    // The list ends in a null pointer, as exec-style calls require.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so process start-up counts towards the time of the
    // command.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    // The chain stops at the first failure, so waitpid runs only when there is a child. Success
    // means a normal exit with status 0; death by a signal counts as failure.
    const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? secs : -1.0;
}

void SoxStats(benchmark::State& state) {
    for (auto _ : state) {
        const double secs = timed_run({"sox", g_sides[0].string(), "-n", "stats"});
        if (secs < 0) state.SkipWithError("sox stats failed");
        g_sox_secs.push_back(secs);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * g_side_bytes));
}

// The floor: the same bytes read from the page cache and thrown away.
void CatToDevNull(benchmark::State& state) {
    for (auto _ : state) {
        const double secs = timed_run({"cat", g_sides[0].string()});
        if (secs < 0) state.SkipWithError("cat failed");
        g_cat_secs.push_back(secs);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * g_side_bytes));
}

// The floor of loading four sides at once: four `cat`s started together, one per side.
void CatFourSides(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> pids;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        bool ok = true;
        // All the children are started before any is waited for, which is what makes them overlap.
        // One that fails to start is left out of pids, and the others are still waited for.
        for (const fs::path& side : g_sides) {
            std::string cat = "cat";
            std::string file = side.string();
            char* argv[] = {cat.data(), file.data(), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) ok = false;
            else pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int status = 0;
            // The wait stands before ok in the chain, so every child is reaped even after an
            // earlier failure. Waiting in start order still measures until the slowest one ends.
            ok = waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 ok;
        }
        posix_spawn_file_actions_destroy(&actions);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) state.SkipWithError("cat failed");
        g_four_cats_secs.push_back(secs);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * 4 * g_side_bytes));
}

struct Figures {
    double min = 0;
    double median = 0;
};

// Takes a copy because it sorts, and needs at least one timing. With an even count the median is
// the upper of the middle two: of 10 values the sixth, of 3 the second.
Figures figures(std::vector<double> secs) {
    std::sort(secs.begin(), secs.end());
    return {secs.front(), secs[secs.size() / 2]};
}

// Joins the first three fields of Linux's /proc/loadavg, the averages over 1, 5 and 15 minutes.
// Where that file can't be read the result is just two spaces.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Benchmarks run in the order registered here. Real time is used because much of the work happens
// in child processes, which the CPU time of this thread leaves out. The fixed iteration counts,
// with the second round below, give 10 timings per contender and 3 for sox.
BENCHMARK(CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AnalyzeOneSide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AnalyzeFourSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CatFourSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SoxStats)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Read again after sox, so both ends of a load change are seen.
BENCHMARK(CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AnalyzeOneSide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CatFourSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// The two four-file benchmarks swap places compared with the first round, so neither always runs
// right after the other.
BENCHMARK(AnalyzeFourSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string pattern = (fs::temp_directory_path() / "sondrel-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) return 1;
    g_dir = pattern;
    std::fprintf(stderr, "writing four 20-minute 24-bit/96 kHz stereo sides to %s\n",
                 g_dir.c_str());
    g_sides.push_back(g_dir / "side1.wav");
    write_side(g_sides[0]);
    for (int i = 2; i <= 4; ++i) {
        g_sides.push_back(g_dir / ("side" + std::to_string(i) + ".wav"));
        // Copying is enough, since the sides need to be separate files but not different ones.
        fs::copy_file(g_sides[0], g_sides.back());
    }
    // Has to come before the benchmarks, or the first contender would pay for disk reads that
    // later ones are spared.
    for (const fs::path& side : g_sides) warm(side);
    g_side_bytes = static_cast<double>(fs::file_size(g_sides[0]));

    const std::string load_before = load_average();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string load_after = load_average();

    const double mb = g_side_bytes / 1e6;
    // Ratios below pair minimum with minimum and median with median, so a slow outlier on one side
    // doesn't distort both figures.
    const Figures one = figures(g_one_side_secs), four = figures(g_four_sides_secs),
                  cat = figures(g_cat_secs), cats = figures(g_four_cats_secs),
                  sox = figures(g_sox_secs);
    std::printf("\nminimum / median of every run of each (%zu, %zu, %zu, %zu, %zu runs)\n",
                g_one_side_secs.size(), g_four_sides_secs.size(), g_cat_secs.size(),
                g_four_cats_secs.size(), g_sox_secs.size());
    std::printf("analyze_file, one side on one core: %.3f / %.3f s (%.0f MB, %.0f MB/s at best)\n",
                one.min, one.median, mb, mb / one.min);
    std::printf("cat FILE > /dev/null: %.3f / %.3f s; analyze_file takes %.2fx / %.2fx reading "
                "(target <= 1.5)\n",
                cat.min, cat.median, one.min / cat.min, one.median / cat.median);
    // Here the other tool's time is divided by ours, so larger is better: 8 s against 1 s prints
    // 8.0x. The ratio to cat is the other way round, and smaller is better.
    std::printf("sox FILE -n stats: %.2f / %.2f s; analyze_file is %.1fx / %.1fx faster (target "
                ">= 8)\n",
                sox.min, sox.median, sox.min / one.min, sox.median / one.median);
    std::printf("four sides together: %.3f / %.3f s, %.2fx / %.2fx one side's time\n", four.min,
                four.median, four.min / one.min, four.median / one.median);
    std::printf("four cats together: %.3f / %.3f s, %.2fx / %.2fx one cat's; our four sides take "
                "%.2fx / %.2fx the four cats\n",
                cats.min, cats.median, cats.min / cat.min, cats.median / cat.median,
                four.min / cats.min, four.median / cats.median);
    std::printf("level kernel: %s; load average before %s, after %s on %u cores\n",
                sondrel::best_kernel_path() == sondrel::KernelPath::Avx2 ? "AVX2" : "portable",
                load_before.c_str(), load_after.c_str(), std::thread::hardware_concurrency());
    fs::remove_all(g_dir);
    return 0;
}
