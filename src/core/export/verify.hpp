#pragma once
// Reading written tracks back from the disk and comparing them with what was written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/export/byte_digest.hpp"
#include "core/export/export_types.hpp"
#include "core/export/flac_out.hpp"

namespace sondrel {

inline constexpr std::string_view kAudioDiffers = "decoded audio differs from the source";
inline constexpr std::string_view kStreamInfoDiffers = "STREAMINFO doesn't match the source";
inline constexpr std::string_view kMd5Differs = "the MD5 signature doesn't match the decoded audio";

// Reads the job's finished temporary WAV file back with our recording reader: its format must be
// the job's and its sample bytes those the writer wrote, told by their digest
// (`WavTrackWriter::data_digest`). None when the file is right, else the text of the difference or
// of the error met while reading.
std::optional<std::string> verify_wav_track(const TrackJob& job, const ByteDigest& written);

class FlacSamples;

// Reads a FLAC track back while it is being written: the frames are decoded from the file as they
// reach it, and every decoded sample is compared with the one handed to the encoder, kept until
// then. So the samples are converted once, for the encoder, and still every byte written is read
// back from the file and checked against what was meant to be written.
class FlacReadBack {
public:
    // Opens the job's temporary file, whose marker, STREAMINFO and metadata blocks are in it, and
    // reads them. An error text when the file cannot be opened or its head decoded.
    static std::expected<FlacReadBack, std::string> open(const TrackJob& job);

    FlacReadBack(FlacReadBack&&) noexcept;
    FlacReadBack& operator=(FlacReadBack&&) noexcept;
    ~FlacReadBack();

    // Interleaved samples just handed to the encoder, in order.
    void expect(std::span<const std::int32_t> samples);

    // Decodes the file's frames up to the first `frames_in_file` (the frames the writer has put in
    // it) and compares them with the samples expected; the text of the first difference.
    std::optional<std::string> check(std::uint64_t frames_in_file);

    // The file is finished: decodes the rest, which must end exactly with the samples expected,
    // then checks STREAMINFO against the job and against the MD5 the encoder computed.
    std::optional<std::string> finish(const FlacDigest& encoded_md5);

private:
    FlacReadBack(const TrackJob& job, std::unique_ptr<FlacSamples> decoded);
    std::optional<std::string> compare(bool complete);

    const TrackJob* m_job;
    std::unique_ptr<FlacSamples> m_decoded;
    std::vector<std::int32_t> m_expected;  // from m_at on: not yet compared
    std::size_t m_at = 0;
};

}  // namespace sondrel
