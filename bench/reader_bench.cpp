// Reading and decoding a long recording from the page cache: the reader and the float conversion
// should be fast enough that loading is limited by the disk, not by us (target: 1.5 GB/s on one
// core).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "core/audio/decode.hpp"
#include "core/audio/reader.hpp"
#include "wav_header.hpp"

namespace {

using sondrel::AudioReader;

// Measures how fast a long recording is read and decoded, in full and over a 30-second range, and
// prints each rate in MB/s. One shared file, built on first use and then read once to bring it
// into memory, feeds both benchmarks. Each benchmark reports how many bytes of audio data it
// covered; the library turns that into a rate, which the reporter picks up after the normal
// console output.
constexpr std::uint32_t kRate = 96000;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint64_t kFrames = std::uint64_t{20} * 60 * kRate;
// Three bytes per 24-bit sample: 115,200,000 frames * 2 * 3 = 691,200,000 bytes, which still fits
// the header's 32-bit size fields.
constexpr std::uint64_t kDataBytes = kFrames * kChannels * 3;

// A 20-minute 24-bit/96 kHz stereo WAV of pseudo-random samples, written once per run.
class Recording {
public:
    Recording() {
        m_path = m_folder / "side.wav";
        write();
        warm_page_cache();
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    void write() {
        const std::string head = sondrel::bench::pcm_wav_header(kChannels, kRate, 24, kFrames);

        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!file) std::abort();
        std::fwrite(head.data(), 1, head.size(), file);
        std::vector<std::uint8_t> block(1 << 20);
        // The fixed seed gives the same samples on every run; the multiplication wraps modulo
        // 2^64, which is well defined for unsigned values.
        std::uint64_t state = 1;
        for (std::uint64_t written = 0; written < kDataBytes;) {
            // Each step fills eight bytes, low byte first, and the block size is a multiple of
            // eight, so i + k stays inside the block.
            for (std::size_t i = 0; i < block.size(); i += 8) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                for (int k = 0; k < 8; ++k)
                    block[i + k] = static_cast<std::uint8_t>(state >> (8 * k));
            }
            // The last block is cut to what remains: after 659 full blocks of 1,048,576 bytes,
            // 188,416 are left.
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(block.size(), kDataBytes - written));
            std::fwrite(block.data(), 1, n, file);
            written += n;
        }
        // Closing flushes what stdio still buffers, so warm_page_cache(), which opens the file
        // anew, can read all of it.
        std::fclose(file);
    }

    void warm_page_cache() {
        int fd = ::open(m_path.c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 20);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }

    sondrel::bench::BenchFolder m_folder;
    std::filesystem::path m_path;
};

const Recording& recording() {
    // Built on the first call and kept until the program exits, so every caller shares one file.
    static const Recording r;
    return r;
}

// The whole file through the reader in 65,536-frame blocks, each scaled to floats.
void BM_ReadAndDecodeWholeFile(benchmark::State& state) {
    const auto& path = recording().path();
    std::vector<float> floats;
    for (auto _ : state) {
        // Opening is inside the timed loop, so its cost counts towards each pass.
        auto reader = sondrel::open_recording(path);
        if (!reader) {
            state.SkipWithError(reader.error().message().c_str());
            return;
        }
        for (;;) {
            auto block = (*reader)->read(65536);
            if (!block || block->is_end()) break;
            // Clearing keeps the capacity, so later blocks reuse the allocation instead of timing
            // a new one.
            floats.clear();
            sondrel::append_decoded(*block, (*reader)->format(), floats);
            benchmark::DoNotOptimize(floats.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataBytes));
}
BENCHMARK(BM_ReadAndDecodeWholeFile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A 30-second range as the player and the peak cache ask for it.
void BM_DecodeRange30Secs(benchmark::State& state) {
    const auto& path = recording().path();
    // Starts a third of the way in: frame 38,400,000, or 400 s, and ends at 430 s.
    const std::uint64_t from = kFrames / 3;
    for (auto _ : state) {
        auto decoded = sondrel::decode_range(path, from, from + 30 * kRate);
        if (!decoded) {
            state.SkipWithError(decoded.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded->samples.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * 30 * kRate * kChannels * 3));
}
BENCHMARK(BM_DecodeRange30Secs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the figure the benchmark exists for, in MB/s (10^6 bytes) of file data.
class MegabytesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            // The adjusted time is per iteration in the run's own unit; dividing by units per
            // second gives seconds, so 500 ms becomes 0.5.
            const double secs =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // The library derives this counter from SetBytesProcessed; a benchmark that doesn't
            // call it shows 0 MB/s.
            const auto it = run.counters.find("bytes_per_second");
            const double mb_per_sec = it != run.counters.end() ? it->second.value / 1e6 : 0;
            GetOutputStream() << run.benchmark_name() << ": " << static_cast<long long>(mb_per_sec)
                              << " MB/s (" << secs * 1e3 << " ms per pass)\n";
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("generating a 20-minute 24-bit/96 kHz stereo WAV (%.0f MB)...\n", kDataBytes / 1e6);
    // Creates the file here, right after the message, so the benchmarks find it ready.
    recording();
    MegabytesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
