/*
 * Turns a stretch of a recording into interleaved float samples and writes a format as one line of
 * text. decode_range opens the file, limits the range to the frame count in its header, seeks
 * once, then reads block after block. Each block goes through append_decoded, which scales
 * integers and copies floats unchanged, so the output grows in file order.
 */
#include "core/audio/decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/audio/reader.hpp"

namespace sondrel {
namespace {

// decode_range reads this many frames at a time, so a header that promises more than the file holds
// cannot make it allocate for the promise.
constexpr std::uint64_t kDecodeStepFrames = 65536;

// For 16 bits the scale is 2^-15: -32768 becomes -1.0 and 16384 becomes 0.5.
void append_scaled(const std::vector<std::int32_t>& ints, unsigned bits, std::vector<float>& out) {
    // A power of two, so every product is exact and full scale lands in [-1, 1).
    const auto scale = static_cast<float>(1.0 / std::ldexp(1.0, static_cast<int>(bits) - 1));
    const std::size_t old_size = out.size();
    out.resize(old_size + ints.size());
    float* dst = out.data() + old_size;
    const std::int32_t* src = ints.data();
    for (std::size_t i = 0; i < ints.size(); ++i) dst[i] = static_cast<float>(src[i]) * scale;
}

}  // namespace

// `format` must describe the reader the block came from, since its bit depth sets the integer
// scale.
void append_decoded(const SampleBlock& block, const AudioFormat& format, std::vector<float>& out) {
    if (const auto* ints = block.ints()) {
        append_scaled(*ints, format.bits, out);
    } else if (const auto* floats = block.floats()) {
        out.insert(out.end(), floats->begin(), floats->end());
    }
}

std::expected<DecodedAudio, AudioError> decode_range(const std::filesystem::path& path,
                                                     std::uint64_t from, std::uint64_t to) {
    auto opened = open_recording(path);
    if (!opened) return std::unexpected(std::move(opened).error());
    AudioReader& reader = **opened;
    DecodedAudio decoded{reader.format(), {}};
    const std::uint64_t channels = decoded.format.channels;
    // Passing a huge `to` therefore reads to the end.
    const std::uint64_t end = std::min(to, decoded.format.frames);
    // Also catches `to` below `from`, so the subtraction below cannot wrap around.
    if (from >= end) return decoded;

    if (auto ok = reader.seek(from); !ok) return std::unexpected(ok.error());
    const std::uint64_t frames = end - from;
    decoded.samples.reserve(std::min(frames, reader.frames_on_disk()) * channels);
    std::uint64_t held_frames = 0;
    while (held_frames < frames) {
        auto block = reader.read(std::min(frames - held_frames, kDecodeStepFrames));
        if (!block) return std::unexpected(std::move(block).error());
        // A file that ends before its header's frame count gives the shorter result, not an error.
        if (block->is_end()) break;
        append_decoded(*block, decoded.format, decoded.samples);
        // Counted from the samples actually stored, as a read may return fewer frames than
        // requested.
        held_frames = decoded.samples.size() / channels;
    }
    return decoded;
}

std::string format_description(const AudioFormat& format) {
    std::string container(container_name(format.container));
    std::ranges::transform(container, container.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    std::string depth = format.is_float ? fmt::format("{}-bit float", format.bits)
                                        : fmt::format("{}-bit", format.bits);
    // 96000 Hz gives "96.0", trimmed to "96"; 44100 Hz stays "44.1".
    std::string rate = fmt::format("{:.1f}", static_cast<double>(format.sample_rate) / 1000.0);
    while (rate.ends_with(".0")) rate.resize(rate.size() - 2);
    std::string layout = format.channels == 1   ? std::string("mono")
                         : format.channels == 2 ? std::string("stereo")
                                                : fmt::format("{} channels", format.channels);
    return fmt::format("{} {} / {} kHz {}", container, depth, rate, layout);
}

}  // namespace sondrel
