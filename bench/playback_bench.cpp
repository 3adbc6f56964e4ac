// How long the review waits for play() on a 6 s range of a 192 kHz stereo recording (decode,
// conversion to the output and hand-over; it should be a few milliseconds), and what the output
// callback costs per 10 ms block. sox decoding the same range to floats is the peer.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/fake_host.hpp"
#include "player/playback.hpp"
#include "player/recording_wav.hpp"

namespace {

using namespace sondrel;

constexpr std::uint32_t kRate = 192000;
// Six seconds in frames of the recording, 1,152,000.
constexpr std::uint64_t kFrames = 6 * kRate;

// The static local writes the file on the first call only; later calls return the same path. The
// process id keeps concurrent runs apart.
std::filesystem::path recording() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("sondrel-playback-bench-" + std::to_string(::getpid()) + ".wav");
        std::filesystem::remove(p);
        auto wav = RecordingWavWriter::create(p, kRate, 2, 24);
        std::vector<std::int32_t> block(2 * 4800);
        // Seven seconds are written in 280 blocks of 4800 stereo frames, so a 6 s range starting
        // at 0.5 s ends before the file does.
        for (std::uint64_t at = 0; at < kFrames + kRate; at += 4800) {
            for (std::size_t i = 0; i < block.size(); ++i) {
                // The phase counts interleaved samples across blocks, which keeps the sine
                // continuous. The amplitude fits in 24 bits.
                block[i] = static_cast<std::int32_t>(
                    4'000'000 * std::sin(static_cast<double>(at * 2 + i) * 0.001));
            }
            (void)wav->write_samples(block);
        }
        (void)wav->finish();
        return p;
    }();
    return path;
}

std::shared_ptr<FakeHost> host_with(std::uint32_t rate, std::shared_ptr<FakeDevice>& device) {
    auto host = std::make_shared<FakeHost>();
    FakeDeviceModel model;
    model.input = false;
    model.output = true;
    // Lowest and highest rate are equal, so the device offers only this one.
    model.output_ranges = std::vector<ConfigRange>{{2, rate, rate, std::nullopt, SampleFormat::F32}};
    device = host->add(model);
    host->set_default_output(device);
    return host;
}

void BM_PlaySixSeconds(benchmark::State& state) {
    std::shared_ptr<FakeDevice> device;
    auto host = host_with(static_cast<std::uint32_t>(state.range(0)), device);
    AudioPlayer player({recording()}, host);
    for (auto _ : state) {
        // Positions are in the recording's frames whatever the device rate: 96,000 to 1,248,000.
        if (!player.play(0, kRate / 2, kRate / 2 + kFrames)) state.SkipWithError("play failed");
    }
}
// The first rate matches the recording; the second forces a conversion to a quarter of it.
BENCHMARK(BM_PlaySixSeconds)->Arg(192000)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutputCallback(benchmark::State& state) {
    std::shared_ptr<FakeDevice> device;
    auto host = host_with(kRate, device);
    AudioPlayer player({recording()}, host);
    if (!player.play(0, 0, kFrames)) state.SkipWithError("play failed");
    for (auto _ : state) {
        // 1920 frames at 192 kHz are 10 ms. The 500 iterations set below use 5 s of the 6 s range,
        // so playback does not run out.
        device->pump_output(1920);
        state.PauseTiming();
        device->clear_played();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OutputCallback)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_SoxDecodeSixSeconds(benchmark::State& state) {
    std::string command =
        "sox " + recording().string() + " -t f32 /dev/null trim 0.5 6 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
    }
}
// sox runs in a child process, whose work this process's own CPU time would miss, hence real time.
BENCHMARK(BM_SoxDecodeSixSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removal waits until all benchmarks have run, since they share the file.
    std::filesystem::remove(recording());
    return 0;
}
