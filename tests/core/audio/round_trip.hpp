#pragma once
// Known samples and the checks that a reader hands them back unchanged, whatever the block size and
// wherever it was moved to.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "core/audio/reader.hpp"

namespace sondrel::test {

// Frames of every round trip: more than one 65,536-frame step, and odd.
inline constexpr std::uint64_t kRoundTripFrames = 70001;

// Samples that fill the range of `bits`: both extremes, zero and -1 first, then a fixed
// pseudo-random walk over the whole range.
inline std::vector<std::int32_t> known_ints(std::size_t count, unsigned bits) {
    const std::int64_t lo = -(std::int64_t{1} << (bits - 1));
    const std::int64_t hi = (std::int64_t{1} << (bits - 1)) - 1;
    std::vector<std::int32_t> v{static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi), 0, -1,
                                1};
    std::uint64_t state = 0x9E3779B97F4A7C15ull + bits;
    while (v.size() < count) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto span = static_cast<std::uint64_t>(hi - lo + 1);
        v.push_back(
            static_cast<std::int32_t>(lo + static_cast<std::int64_t>((state >> 16) % span)));
    }
    v.resize(count);
    return v;
}

inline std::vector<float> known_floats(std::size_t count) {
    std::vector<float> v{1.25f, -1.0f,  0.999969482421875f,
                         -0.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                         -3.5f};
    std::uint64_t state = 12345;
    while (v.size() < count) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        v.push_back(static_cast<float>(static_cast<std::int64_t>(state >> 33) - (1ll << 30)) /
                    static_cast<float>(1 << 30));
    }
    v.resize(count);
    return v;
}

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

// Appends the samples of blocks of at most `block_frames` until End.
template <typename Sample>
std::vector<Sample> read_rest(AudioReader& reader, std::uint64_t block_frames) {
    std::vector<Sample> all;
    const std::size_t channels = reader.format().channels;
    for (;;) {
        auto block = reader.read(block_frames);
        if (!block) {
            ADD_FAILURE() << block.error().message();
            return all;
        }
        if (block->is_end()) return all;
        const auto* samples = std::get_if<std::vector<Sample>>(&block->samples);
        if (!samples) {
            ADD_FAILURE() << "block of the wrong sample type";
            return all;
        }
        EXPECT_EQ(samples->size() % channels, 0u);
        EXPECT_LE(samples->size(), block_frames * channels);
        EXPECT_GT(samples->size(), 0u);
        all.insert(all.end(), samples->begin(), samples->end());
    }
}

template <typename Sample>
bool same_samples(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    if constexpr (std::is_same_v<Sample, float>)
        return same_bits(a, b);
    else
        return a == b;
}

// Opens `path` and checks its format and that `expected` comes back bit for bit in blocks of 1, 7
// and 65,536 frames, after seeks to 0, the middle and the end, and that seeking past the end fails.
template <typename Sample>
void expect_round_trip(const std::filesystem::path& path, const AudioFormat& format,
                       const std::vector<Sample>& expected) {
    for (std::uint64_t block_frames : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{65536}}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block_frames);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        EXPECT_EQ((*reader)->format(), format);
        EXPECT_TRUE(same_samples(read_rest<Sample>(**reader, block_frames), expected));
    }

    auto opened = open_recording(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    AudioReader& reader = **opened;
    const std::uint64_t frames = format.frames;
    const std::size_t channels = format.channels;

    auto nothing = reader.read(0);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->is_end()) << "a read of 0 frames is End";

    const std::uint64_t middle = frames / 2;
    for (std::uint64_t frame : {middle, std::uint64_t{0}, frames - 1, middle}) {
        SCOPED_TRACE(testing::Message() << "after seeking to " << frame);
        ASSERT_TRUE(reader.seek(frame).has_value());
        std::vector<Sample> tail(expected.begin() + static_cast<std::ptrdiff_t>(frame * channels),
                                 expected.end());
        EXPECT_TRUE(same_samples(read_rest<Sample>(reader, 65536), tail));
    }

    ASSERT_TRUE(reader.seek(frames).has_value());
    auto end = reader.read(1);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->is_end());

    auto past = reader.seek(frames + 1);
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error().detail(), "can't seek to frame " + std::to_string(frames + 1) + " of " +
                                         std::to_string(frames));
    EXPECT_EQ(past.error().kind(), AudioError::Kind::Damaged);
}

}  // namespace sondrel::test
