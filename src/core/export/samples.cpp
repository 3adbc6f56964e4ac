/*
 * Turns a range of a recording into the samples of one track. track_conversion chooses how,
 * open_track_source puts a reader on the first frame and sets up the state, and read_track_samples
 * then hands out converted blocks until the frame count runs out. The count and the dither state
 * live in TrackSource and carry over from block to block, so a track's blocks have to come in
 * order from one source. Conversions to integers end in the dither kernels, which 16-bit
 * little-endian input reaches by a shorter way.
 */
#include "core/export/samples.hpp"

#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "core/export/dither.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

TrackOutput track_conversion(const AudioFormat& source, TrackFormat format, To24Bit to_24_bit,
                             std::optional<double> gain) {
    if (!source.is_float) {
        // Without a gain the integers already have their final values: nothing is rounded, so
        // nothing needs dither.
        if (!gain) return {{ConversionKind::Copy, source.bits, 1.0}, source.bits, false};
        if (source.bits == 16 && to_24_bit == To24Bit::On) {
            // One 16-bit step is 256 steps at 24 bits. A sample of 1000 with gain 0.5 becomes 1000
            // * 128 = 128000 before dither.
            return {{ConversionKind::ToInteger, 24, *gain * 256.0}, 24, false};
        }
        return {{ConversionKind::ToInteger, source.bits, *gain}, source.bits, false};
    }
    if (format == TrackFormat::Flac) {
        // Float full scale maps to 2^23: 0.5 without a gain becomes 4194304. 1.0 lands one past
        // the largest 24-bit value, 8388607, so the later clamp is needed even at unity gain.
        return {{ConversionKind::ToInteger, 24, 8388608.0 * gain.value_or(1.0)}, 24, false};
    }
    if (gain) return {{ConversionKind::FloatGain, 0, *gain}, 32, true};
    // Floats stay 32-bit floats here. The conversion's bits are 0 because only ToInteger reads
    // them.
    return {{ConversionKind::Copy, 0, 1.0}, 32, true};
}

std::expected<TrackSource, AudioError> open_track_source(const std::filesystem::path& path,
                                                         std::uint64_t start_frame,
                                                         std::uint64_t end_frame,
                                                         SampleConversion conversion,
                                                         std::uint64_t seed) {
    auto reader = open_recording(path);
    if (!reader) return std::unexpected(std::move(reader).error());
    if (auto sought = (*reader)->seek(start_frame); !sought)
        return std::unexpected(std::move(sought).error());
    TrackSource source;
    source.path = path;
    source.conversion = conversion;
    source.reader = std::move(*reader);
    // An end at or before the start gives 0 instead of wrapping round, and the first read then
    // reports the end.
    source.remaining = end_frame > start_frame ? end_frame - start_frame : 0;
    source.dither_state = seed ^ kDitherConstant;
    // A xorshift state of 0 stays 0, so a seed equal to kDitherConstant would leave the noise
    // stuck on one value.
    if (source.dither_state == 0) source.dither_state = 1;
    return source;
}

void convert_samples(std::span<const float> in, std::span<std::int32_t> out, double factor,
                     std::uint64_t& dither_state, double min, double max, KernelPath path) {
    // The kernel gets one count for both buffers, so a shorter `out` would be written past its
    // end.
    SONDREL_ASSERT(in.size() == out.size(), "converted blocks keep their length");
    dither_floats(in.data(), out.data(), in.size(), {factor, min, max}, dither_state, path);
}

void convert_samples(std::span<const std::int32_t> in, std::span<std::int32_t> out, double factor,
                     std::uint64_t& dither_state, double min, double max, KernelPath path) {
    SONDREL_ASSERT(in.size() == out.size(), "converted blocks keep their length");
    dither_ints(in.data(), out.data(), in.size(), {factor, min, max}, dither_state, path);
}

namespace {

// The clamp bounds of integers of `bits` bits.
std::pair<double, double> integer_bounds(std::uint16_t bits) {
    // 16 bits give -32768 and 32767: the negative side reaches one step further.
    return {-std::ldexp(1.0, bits - 1), std::ldexp(1.0, bits - 1) - 1.0};
}

// 16-bit little-endian integers, the common recording, go from the file's bytes straight into the
// dither, with no unpacked copy in between.
bool dithers_from_le16(const TrackSource& source) {
    // raw_layout can be empty, and the samples then go through the reader's ordinary unpacking.
    // Two-byte storage alone is not enough; the format must also say 16 bits.
    const auto layout = source.reader->raw_layout();
    return source.conversion.kind == ConversionKind::ToInteger && layout &&
           *layout == SampleLayout{2, ByteOrder::Little} && source.reader->format().bits == 16;
}

std::expected<SampleBlock, AudioError> read_dithered_le16(TrackSource& source,
                                                          std::uint64_t frames) {
    auto got = source.reader->read_raw(frames, source.raw);
    if (!got) return std::unexpected(std::move(got).error());
    // The caller asks for at least one frame, so none at all is taken as a recording shorter than
    // its track.
    if (*got == 0)
        return std::unexpected(
            AudioError::damaged(source.path, "the file ends before the track does"));
    // Only the frames that arrived are subtracted, so a short read is made up by later calls.
    source.remaining -= std::min(*got, source.remaining);
    const std::uint64_t channels = std::max<std::uint64_t>(source.reader->format().channels, 1);
    std::vector<std::int32_t> out(*got * channels);
    const auto [min, max] = integer_bounds(source.conversion.bits);
    dither_le16(reinterpret_cast<const Le16*>(source.raw.data()), out.data(), out.size(),
                {source.conversion.factor, min, max}, source.dither_state, best_kernel_path());
    return SampleBlock{std::move(out)};
}

}  // namespace

std::expected<SampleBlock, AudioError> read_track_samples(TrackSource& source,
                                                          std::uint64_t max_frames) {
    // A max_frames of 0 also gives the end block, even while frames remain.
    std::uint64_t n = std::min(source.remaining, max_frames);
    if (n == 0) return SampleBlock{};
    if (dithers_from_le16(source)) return read_dithered_le16(source, n);
    auto block = source.reader->read(n);
    if (!block) return std::unexpected(std::move(block).error());
    if (block->is_end())
        return std::unexpected(
            AudioError::damaged(source.path, "the file ends before the track does"));

    // The block's size counts samples of all channels: 8192 stereo samples are 4096 frames. The
    // lower bound of 1 keeps the division defined.
    std::uint64_t channels = std::max<std::uint64_t>(source.reader->format().channels, 1);
    std::size_t samples = block->ints() ? block->ints()->size() : block->floats()->size();
    std::uint64_t frames = samples / channels;
    // A reader never hands out more than asked; guard the count all the same.
    source.remaining -= std::min(frames, source.remaining);

    const SampleConversion& conversion = source.conversion;
    switch (conversion.kind) {
        case ConversionKind::Copy:
            return block;
        case ConversionKind::ToInteger: {
            const auto [min, max] = integer_bounds(conversion.bits);
            if (auto* ints = std::get_if<std::vector<std::int32_t>>(&block->samples)) {
                // The block's own vector is both input and output, which the integer variant
                // allows.
                convert_samples(*ints, *ints, conversion.factor, source.dither_state, min, max);
                return block;
            }
            const auto& floats = std::get<std::vector<float>>(block->samples);
            // Floats need a second buffer, since the result has another element type.
            std::vector<std::int32_t> converted(floats.size());
            convert_samples(floats, converted, conversion.factor, source.dither_state, min, max);
            return SampleBlock{std::move(converted)};
        }
        case ConversionKind::FloatGain: {
            auto* floats = std::get_if<std::vector<float>>(&block->samples);
            SONDREL_ASSERT(floats != nullptr, "float gain only applies to float sources");
            // The product is formed in double and rounded to float once. There is no clamp, so
            // peaks above full scale survive.
            for (float& s : *floats)
                s = static_cast<float>(static_cast<double>(s) * conversion.factor);
            return block;
        }
    }
    // Each named kind returns above; only a value outside the enum gets here.
    internal_assertion("a conversion kind is always known");
}

}  // namespace sondrel
