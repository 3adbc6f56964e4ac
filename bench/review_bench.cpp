// The review's waveform request runs on the window's thread under the program's lock: the columns
// and flags of 8,192 columns over a one-hour recording, and a refill of a recording's peak cache
// (30 s of 24-bit/96 kHz stereo), must each stay in the low milliseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_host.hpp"
#include "core/analysis/analysis.hpp"
#include "core/audio/peaks.hpp"
#include "core/review/waveform.hpp"
#include "wav_header.hpp"

namespace sondrel {
namespace {

constexpr std::uint32_t kHourRate = 44100;
constexpr std::uint64_t kHourFrames = std::uint64_t{3600} * kHourRate;
constexpr std::size_t kColumns = 8192;

// One hour of envelope windows with a gap every few seconds.
ReviewRecording hour_recording() {
    ReviewRecording recording;
    recording.format.frames = kHourFrames;
    recording.format.sample_rate = kHourRate;
    recording.format.channels = 2;
    recording.format.bits = 16;
    recording.envelope.hop_secs = 0.01;
    recording.envelope.peak = 0.9;
    recording.envelope.duration_secs = 3600.0;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-70.0F, -3.0F);
    recording.envelope.levels.resize(360'000);
    for (float& value : recording.envelope.levels) value = level(random);
    std::uniform_real_distribution<double> spacing(0.5, 6.0);
    for (double at = 1.0; at < 3599.0;) {
        double length = spacing(random) / 4;
        recording.gaps.push_back(Gap{at, at + length, 12.0F});
        at += length + spacing(random);
    }
    return recording;
}

void BM_WaveformColumnsHour(benchmark::State& state) {
    ReviewRecording recording = hour_recording();
    for (auto _ : state) {
        auto columns = waveform_columns(recording, 0, kHourFrames, kColumns, std::nullopt);
        benchmark::DoNotOptimize(columns);
    }
    state.counters["gaps"] = static_cast<double>(recording.gaps.size());
}
BENCHMARK(BM_WaveformColumnsHour)->Unit(benchmark::kMillisecond);

void BM_WaveformFlagsHour(benchmark::State& state) {
    ReviewRecording recording = hour_recording();
    SideState side{"A", 0, kHourFrames / 4, kHourFrames / 2, {}, 1, false, false};
    for (auto _ : state) {
        auto flags = waveform_flags(recording, side, 0, kHourFrames, kColumns);
        benchmark::DoNotOptimize(flags);
    }
    state.counters["gaps"] = static_cast<double>(recording.gaps.size());
}
BENCHMARK(BM_WaveformFlagsHour)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t kHiRate = 96000;
constexpr std::uint16_t kHiChannels = 2;
constexpr std::uint64_t kHiFrames = std::uint64_t{90} * kHiRate;

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A 90-second 24-bit/96 kHz stereo WAV of pseudo-random samples, written once per run. The folder
// is a static of its own, so it outlives the file's path and goes when the program ends.
const std::filesystem::path& hi_res_file() {
    static const bench::BenchFolder folder;
    static const std::filesystem::path path = [] {
        std::filesystem::path file = folder.path() / "side.wav";
        const std::uint64_t data_bytes = kHiFrames * kHiChannels * 3;
        std::string bytes;
        bytes.reserve(44 + data_bytes);
        bytes += sondrel::bench::pcm_wav_header(kHiChannels, kHiRate, 24, kHiFrames);
        std::uint32_t state = 12345;
        for (std::uint64_t i = 0; i < kHiFrames * kHiChannels; ++i) {
            state = state * 1664525U + 1013904223U;
            put_le(bytes, state >> 8, 3);
        }
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }();
    return path;
}

// A fresh cache each pass, so every request refills: 30 s of audio decoded into half-ms buckets.
void BM_PeakCacheRefill96k24(benchmark::State& state) {
    const std::filesystem::path& file = hi_res_file();
    const std::uint64_t span = std::uint64_t{kHiRate} * 30;
    const std::uint64_t from = std::uint64_t{40} * kHiRate;
    for (auto _ : state) {
        auto cache = PeakCache::open(file, span);
        if (!cache) state.SkipWithError(cache.error().message().c_str());
        auto peaks = cache->read(from, from + std::uint64_t{10} * kHiRate, kColumns);
        if (!peaks) state.SkipWithError(peaks.error().message().c_str());
        benchmark::DoNotOptimize(peaks);
    }
}
BENCHMARK(BM_PeakCacheRefill96k24)->Unit(benchmark::kMillisecond);

// A request inside the cached stretch: what scrolling within 30 s costs.
void BM_PeakCacheHit96k24(benchmark::State& state) {
    auto cache = PeakCache::open(hi_res_file(), std::uint64_t{kHiRate} * 30);
    const std::uint64_t from = std::uint64_t{40} * kHiRate;
    if (!cache || !cache->read(from, from + std::uint64_t{10} * kHiRate, kColumns)) std::abort();
    for (auto _ : state) {
        auto peaks = cache->read(from + kHiRate, from + std::uint64_t{11} * kHiRate, kColumns);
        benchmark::DoNotOptimize(peaks);
    }
}
BENCHMARK(BM_PeakCacheHit96k24)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sondrel

BENCHMARK_MAIN();
