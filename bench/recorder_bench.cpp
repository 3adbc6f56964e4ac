// The capture callback's cost per block while a recording runs (it must never stall the audio
// thread), and the writer's float-to-PCM conversion rate, which must stay far above real time
// (192 kHz stereo needs 0.4 M samples/s). sox converting the same floats to 16-bit is the peer.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/input_feed.hpp"
#include "player/quantiser.hpp"
#include "player/recording_wav.hpp"

namespace {

using namespace sondrel;

std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(::getpid()) + ".wav");
}

std::vector<float> sine(std::size_t samples) {
    std::vector<float> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        out[i] = static_cast<float>(0.8 * std::sin(static_cast<double>(i) * 0.0131));
    }
    return out;
}

// One 10 ms stereo block at 192 kHz through the capture callback, writer running behind it.
void BM_CaptureBlock(benchmark::State& state) {
    auto path = scratch("sondrel-capture-bench");
    std::filesystem::remove(path);
    InputInfo info{"bench", {}, {}, 192000, 2, 24};
    auto input = open_fed_input(info, 24);
    if (!input.recorder.start(path)) state.SkipWithError("can't start");
    std::vector<float> block = sine(2 * 1920);
    for (auto _ : state) {
        input.feed.push(block);
        benchmark::ClobberMemory();
    }
    // Every block must have taken the full hand-off path.
    if (input.recorder.status().overrun_frames > 0) state.SkipWithError("writer fell behind");
    (void)input.recorder.stop();
    std::filesystem::remove(path);
}
BENCHMARK(BM_CaptureBlock)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Quantise and write 16-bit stereo the way the writer does, into a file.
void BM_WriterConversion(benchmark::State& state) {
    const auto bits = static_cast<std::uint16_t>(state.range(0));
    const Dither dither = state.range(1) ? Dither::On : Dither::Off;
    std::vector<float> in = sine(1 << 20);
    std::vector<std::int32_t> ints(4096);
    auto path = scratch("sondrel-writer-bench");
    for (auto _ : state) {
        std::filesystem::remove(path);
        auto wav = RecordingWavWriter::create(path, 192000, 2, bits);
        if (!wav) {
            state.SkipWithError("can't create");
            break;
        }
        Quantiser quantiser(bits, dither);
        for (std::size_t at = 0; at < in.size(); at += ints.size()) {
            quantiser.convert(std::span(in).subspan(at, ints.size()), ints);
            (void)wav->write_samples(ints);
        }
        (void)wav->finish();
    }
    std::filesystem::remove(path);
    state.counters["Msamples/s"] = benchmark::Counter(
        static_cast<double>(in.size()) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterConversion)
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({24, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: sox converting 2^20 float samples to 16-bit WAV without dither.
void BM_SoxConversion(benchmark::State& state) {
    auto source = scratch("sondrel-sox-source");
    auto target = scratch("sondrel-sox-target");
    std::string make = "sox -n -r 192000 -c 2 -e floating-point -b 32 " + source.string() +
                       " synth 2.730666 sine 1000 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox is missing");
        return;
    }
    std::string convert = "sox -D " + source.string() + " -b 16 -e signed-integer " +
                          target.string() + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(convert.c_str()) != 0) state.SkipWithError("sox failed");
    }
    std::filesystem::remove(source);
    std::filesystem::remove(target);
    state.counters["Msamples/s"] = benchmark::Counter(
        1048576.0 * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoxConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
