/*
 * Identifies a recording by the first twelve bytes of its content, not by its file name, and moves
 * the open input into the WAV or AIFF reader, which comes back behind the common AudioReader
 * interface. Failures are sorted as they arise: unsupported for content or formats that are
 * refused, damaged for a file that stops too soon, read for errors of the system. The format rules
 * stand apart as a check on a filled-in AudioFormat that touches no file.
 */
#include "core/audio/reader.hpp"

#include <fmt/format.h>

#include <array>

#include "core/audio/aiff_reader.hpp"
#include "core/audio/byte_fields.hpp"
#include "core/audio/file_input.hpp"
#include "core/audio/sample_stream.hpp"
#include "core/audio/wav_reader.hpp"
#include "core/util/assert.hpp"
#include "core/util/regular_file.hpp"

namespace sondrel {

std::expected<std::unique_ptr<AudioReader>, AudioError> open_recording(
    const std::filesystem::path& path) {
    auto input = FileInput::open(path);
    // A FIFO, socket or device is no recording: it may never end, never answer, or not open.
    if (!input && input.error() == not_regular_file_error())
        return std::unexpected(AudioError::unsupported(path, "not a WAV or AIFF file"));
    // Has to come after the test above, which singles out one open error as unsupported; what is
    // left keeps the system's error.
    if (!input) return std::unexpected(AudioError::read(path, input.error()));

    std::array<std::uint8_t, 12> header{};
    if (auto ok = input->read_exact(header); !ok) {
        // Fewer than 12 bytes, an empty file included, gets its own message here instead of the
        // "ends early" text of input_failure.
        if (ok.error().is_end_of_file()) {
            return std::unexpected(AudioError::damaged(path, "the file is too short to be audio"));
        }
        return std::unexpected(input_failure(path, ok.error()));
    }
    // The size field in bytes 4-7 says nothing we rely on; the chunks themselves are walked.
    const std::string_view id = bytes::tag(header, 0);
    const std::string_view form = bytes::tag(header, 8);
    if (id == "RIFF" && form == "WAVE") {
        // The input is moved from here, so nothing below may read it again; both outcomes of this
        // branch return.
        auto reader = WavReader::open(path, std::move(*input));
        if (!reader) return std::unexpected(std::move(reader).error());
        return std::unique_ptr<AudioReader>(std::move(*reader));
    }
    // Refused by the id alone, whatever the form says, so that the message names the real reason
    // instead of the general one at the end.
    if (id == "RF64" || id == "BW64") {
        return std::unexpected(
            AudioError::unsupported(path, "RF64/BW64 WAV files (over 4 GB) aren't supported yet"));
    }
    if (id == "FORM" && (form == "AIFF" || form == "AIFC")) {
        auto reader = AiffReader::open(path, std::move(*input),
                                       form == "AIFC" ? AiffForm::Aifc : AiffForm::Aiff);
        if (!reader) return std::unexpected(std::move(reader).error());
        return std::unique_ptr<AudioReader>(std::move(*reader));
    }
    return std::unexpected(AudioError::unsupported(path, "not a WAV or AIFF file"));
}

// Matches the default raw_layout(), which returns none: a reader that overrides one must override
// the other, or a caller that trusts the layout ends up here.
std::expected<std::uint64_t, AudioError> AudioReader::read_raw(std::uint64_t,
                                                               std::vector<std::uint8_t>&) {
    internal_assertion("raw reads need a reader with a raw layout");
}

std::expected<void, AudioError> check_format(const std::filesystem::path& path,
                                             const AudioFormat& format) {
    auto refuse = [&](std::string message) {
        return std::unexpected(AudioError::unsupported(path, std::move(message)));
    };
    if (format.channels != 1 && format.channels != 2) {
        return refuse(
            fmt::format("{} channels (only mono and stereo are supported)", format.channels));
    }
    // Both bounds are accepted: 44100 and 192000 pass, 44099 is refused.
    if (format.sample_rate < 44100 || format.sample_rate > 192000) {
        return refuse(fmt::format("{} Hz is outside the supported 44.1\u2013192 kHz range",
                                  format.sample_rate));
    }
    // Float is settled before the integer widths, because 32 bits is accepted as float but refused
    // as integer below.
    if (format.is_float) {
        if (format.bits != 32) {
            return refuse(fmt::format("{}-bit float samples aren't supported", format.bits));
        }
        return {};
    }
    if (format.bits == 16 || format.bits == 24) return {};
    if (format.bits == 32) {
        return refuse("32-bit integer samples aren't supported (use 16/24-bit or 32-bit float)");
    }
    return refuse(fmt::format("{}-bit samples aren't supported (use 16 or 24-bit)", format.bits));
}

}  // namespace sondrel
