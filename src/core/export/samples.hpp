#pragma once
// The samples a track file receives: how they are converted (copy, integer with gain and dither,
// float gain) and a recording opened at a track's first frame that hands them out block by block.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/audio_format.hpp"
#include "core/audio/level_kernels.hpp"
#include "core/audio/reader.hpp"
#include "core/export/track_format.hpp"

namespace sondrel {

enum class ConversionKind : std::uint16_t { Copy = 0, ToInteger = 1, FloatGain = 2 };

struct SampleConversion {
    ConversionKind kind = ConversionKind::Copy;
    std::uint16_t bits = 0;  // ToInteger: 16 or 24
    double factor = 1.0;     // source units to target units, normalisation gain included
    bool operator==(const SampleConversion&) const = default;
};

// Whether a 16-bit source that receives a gain may become 24-bit.
enum class To24Bit { Off, On };

struct TrackOutput {
    SampleConversion conversion;
    std::uint16_t bits = 0;  // 16, 24 or 32
    bool is_float = false;
    bool operator==(const TrackOutput&) const = default;
};

// The conversion and output width of a track from `source`, given the linear gain when
// normalisation produced one.
TrackOutput track_conversion(const AudioFormat& source, TrackFormat format, To24Bit to_24_bit,
                             std::optional<double> gain);

inline constexpr std::uint64_t kTrackReadFrames = 65536;
// XORed with a track's seed; writing and verifying must share it.
inline constexpr std::uint64_t kDitherConstant = 0x9E3779B97F4A7C15ULL;

struct TrackSource {
    std::filesystem::path path;  // for error texts
    SampleConversion conversion;
    std::unique_ptr<AudioReader> reader;
    std::uint64_t remaining = 0;     // frames still to hand out
    std::uint64_t dither_state = 1;  // never 0
    std::vector<std::uint8_t> raw;   // the file's bytes of a block, kept between blocks
};

std::expected<TrackSource, AudioError> open_track_source(const std::filesystem::path& path,
                                                         std::uint64_t start_frame,
                                                         std::uint64_t end_frame,
                                                         SampleConversion conversion,
                                                         std::uint64_t seed);

// The next at most `max_frames` converted frames, `End` once the track is exhausted, or `Damaged`
// "the file ends before the track does" when the recording stops short.
std::expected<SampleBlock, AudioError> read_track_samples(TrackSource& source,
                                                          std::uint64_t max_frames);

// Gain, TPDF dither (xorshift64* from `dither_state`), round half away from zero, clamp to
// [min, max]; NaN becomes 0. `out` may alias `in` for the integer variant. Both paths give the
// same samples and state.
void convert_samples(std::span<const float> in, std::span<std::int32_t> out, double factor,
                     std::uint64_t& dither_state, double min, double max,
                     KernelPath path = best_kernel_path());
void convert_samples(std::span<const std::int32_t> in, std::span<std::int32_t> out, double factor,
                     std::uint64_t& dither_state, double min, double max,
                     KernelPath path = best_kernel_path());

}  // namespace sondrel
