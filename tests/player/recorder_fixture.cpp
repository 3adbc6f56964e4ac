/*
 * Describes test inputs, polls a recorder's status until enough frames are written, and decodes
 * little-endian PCM for comparison.
 */
#include "recorder_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sondrel::test {

InputInfo input_info(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
    return InputInfo{"Test input", std::nullopt, std::nullopt, rate, channels, bits};
}

void wait_for_frames(const Recorder& recorder, std::uint64_t frames) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder.status().frames_written < frames) {
        // ASSERT returns from this helper alone. After a timeout the calling test is marked as
        // failed but runs on.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "writer never reached " << frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::int32_t> pcm_samples(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      unsigned bytes_per_sample) {
    std::vector<std::int32_t> out;
    for (std::size_t at = offset; at + bytes_per_sample <= bytes.size(); at += bytes_per_sample) {
        std::uint32_t value = 0;
        for (unsigned b = 0; b < bytes_per_sample; ++b)
            value |= std::uint32_t{bytes[at + b]} << (8 * b);
        // Moving the sample's top bit to bit 31 and shifting back arithmetically extends the sign:
        // the 24-bit 0xFFFFFF becomes 0xFFFFFF00, then -1.
        unsigned shift = 32 - 8 * bytes_per_sample;
        out.push_back(static_cast<std::int32_t>(value << shift) >> shift);
    }
    return out;
}

}  // namespace sondrel::test
