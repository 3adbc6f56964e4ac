#include "core/export/verify.hpp"

#include <FLAC/stream_decoder.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <memory>
#include <span>

#include "core/audio/reader.hpp"
#include "core/export/samples.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kFormatDiffers = "written format differs from the source";

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

// libFLAC's decoder turned into a pull source of interleaved samples. It reads the file through its
// own descriptor, so it can follow a file that is still growing: it decodes a frame only when told
// the file holds it.
class FlacSamples {
public:
    // STREAMINFO's MD5 is not checked while decoding: the file's own is compared with the
    // encoder's instead.
    static std::expected<std::unique_ptr<FlacSamples>, std::string> open(
        const std::filesystem::path& path) {
        auto samples = std::unique_ptr<FlacSamples>(new FlacSamples());
        samples->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (samples->m_fd < 0) {
            return std::unexpected(fmt::format(
                "FLAC decoder: {}",
                FLAC__StreamDecoderInitStatusString
                    [FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE]));
        }
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr) return std::unexpected("FLAC decoder: out of memory");
        samples->m_decoder.reset(decoder);
        FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
            decoder, on_read, nullptr, nullptr, nullptr, nullptr, on_frame, on_metadata, on_error,
            samples.get());
        if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return std::unexpected(
                fmt::format("FLAC decoder: {}", FLAC__StreamDecoderInitStatusString[init]));
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder))
            return std::unexpected(samples->failure());
        if (samples->m_error) return std::unexpected(*samples->m_error);
        return samples;
    }

    ~FlacSamples() {
        m_decoder.reset();
        if (m_fd >= 0) ::close(m_fd);
    }

    // Lets the decoder go as far as the first `frames` frames of the file; none: the whole file.
    void allow_frames(std::optional<std::uint64_t> frames) { m_allowed = frames; }

    const std::optional<FLAC__StreamMetadata_StreamInfo>& stream_info() const { return m_info; }

    // Pending: the next frame is not allowed yet.
    enum class Next { Samples, None, Failed, Pending };

    // Up to `max` of the decoder's next interleaved samples, decoding a frame when none are left.
    Next next(std::size_t max, std::span<const std::int32_t>& samples) {
        while (m_at == m_buffer.size()) {
            m_buffer.clear();
            m_at = 0;
            if (m_allowed && m_frames >= *m_allowed) return Next::Pending;
            if (FLAC__stream_decoder_get_state(m_decoder.get()) ==
                FLAC__STREAM_DECODER_END_OF_STREAM) {
                return Next::None;
            }
            bool ok = FLAC__stream_decoder_process_single(m_decoder.get());
            if (m_error || !ok) {
                if (!m_error) m_error = failure();
                return Next::Failed;
            }
        }
        const std::size_t n = std::min(max, m_buffer.size() - m_at);
        samples = std::span<const std::int32_t>(m_buffer).subspan(m_at, n);
        m_at += n;
        return Next::Samples;
    }

    // Whatever stopped decoding.
    const std::string& error() const { return *m_error; }

private:
    FlacSamples() = default;

    std::string failure() const {
        if (m_error) return *m_error;
        return fmt::format(
            "FLAC decoder: {}",
            FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(m_decoder.get())]);
    }

    static FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                 size_t* bytes, void* client_data) {
        auto* self = static_cast<FlacSamples*>(client_data);
        ssize_t got = 0;
        do {
            got = ::read(self->m_fd, buffer, *bytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            if (!self->m_error) self->m_error = fmt::format(
                "FLAC decoder: {}", std::error_code(errno, std::generic_category()).message());
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = static_cast<size_t>(got);
        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                        : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus on_frame(const FLAC__StreamDecoder*,
                                                   const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[],
                                                   void* client_data) {
        auto* self = static_cast<FlacSamples*>(client_data);
        const std::uint32_t channels = frame->header.channels;
        const std::uint32_t frames = frame->header.blocksize;
        ++self->m_frames;
        self->m_buffer.resize(std::size_t{channels} * frames);
        std::int32_t* out = self->m_buffer.data();
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < channels; ++c) *out++ = buffer[c][i];
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                            void* client_data) {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            static_cast<FlacSamples*>(client_data)->m_info = metadata->data.stream_info;
        }
    }

    static void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                         void* client_data) {
        auto* self = static_cast<FlacSamples*>(client_data);
        if (!self->m_error)
            self->m_error =
                fmt::format("FLAC decoder: {}", FLAC__StreamDecoderErrorStatusString[status]);
    }

    int m_fd = -1;
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> m_decoder;
    std::optional<FLAC__StreamMetadata_StreamInfo> m_info;
    std::optional<std::string> m_error;
    std::vector<std::int32_t> m_buffer;
    std::size_t m_at = 0;
    std::uint64_t m_frames = 0;  // decoded
    std::optional<std::uint64_t> m_allowed;
};

namespace {

std::optional<std::string> check_stream_info(const FlacSamples& decoded, const TrackJob& job,
                                             const FlacDigest& encoded_md5) {
    const auto& info = decoded.stream_info();
    if (!info || info->sample_rate != job.format.sample_rate ||
        info->channels != job.format.channels || info->bits_per_sample != job.written.output_bits ||
        info->total_samples == 0 ||
        info->total_samples != frames_between(job.start_frame, job.end_frame)) {
        return std::string(kStreamInfoDiffers);
    }
    if (!std::equal(encoded_md5.begin(), encoded_md5.end(), info->md5sum))
        return std::string(kMd5Differs);
    return std::nullopt;
}

// Compares `wanted` with the decoder's next samples and drops from it what matched; stops early,
// without a difference, where the decoder may not go on yet.
std::optional<std::string> compare_decoded(FlacSamples& decoded,
                                           std::span<const std::int32_t>& wanted) {
    while (!wanted.empty()) {
        std::span<const std::int32_t> got;
        switch (decoded.next(wanted.size(), got)) {
            case FlacSamples::Next::Samples:
                if (!std::equal(got.begin(), got.end(), wanted.begin()))
                    return std::string(kAudioDiffers);
                wanted = wanted.subspan(got.size());
                break;
            case FlacSamples::Next::Pending:
                return std::nullopt;
            case FlacSamples::Next::None:
                return std::string(kAudioDiffers);
            case FlacSamples::Next::Failed:
                return decoded.error();
        }
    }
    return std::nullopt;
}

// After the last expected sample the decoder must have nothing more.
std::optional<std::string> check_decoded_end(FlacSamples& decoded) {
    std::span<const std::int32_t> extra;
    if (decoded.next(1, extra) != FlacSamples::Next::None) return std::string(kAudioDiffers);
    return std::nullopt;
}

// Every sample byte of the file, in order, into `read_back`: integers as stored, floats too (the
// reader hands them out bit for bit), where a NaN never matches, as it never equals anything.
std::optional<std::string> digest_samples(AudioReader& reader, bool is_float,
                                          ByteDigest& read_back) {
    if (!is_float) {
        if (!reader.raw_layout()) return std::string(kAudioDiffers);
        std::vector<std::uint8_t> bytes;
        while (true) {
            auto frames = reader.read_raw(kTrackReadFrames, bytes);
            if (!frames) return frames.error().message();
            if (*frames == 0) return std::nullopt;
            read_back.add(bytes);
        }
    }
    while (true) {
        auto block = reader.read(kTrackReadFrames);
        if (!block) return block.error().message();
        if (block->is_end()) return std::nullopt;
        const auto* floats = block->floats();
        if (floats == nullptr ||
            std::any_of(floats->begin(), floats->end(), [](float f) { return std::isnan(f); })) {
            return std::string(kAudioDiffers);
        }
        read_back.add({reinterpret_cast<const std::uint8_t*>(floats->data()), floats->size() * 4});
    }
}

}  // namespace

std::optional<std::string> verify_wav_track(const TrackJob& job, const ByteDigest& written) {
    auto reader = open_recording(job.temp_path);
    if (!reader) return reader.error().message();
    const AudioFormat& format = (*reader)->format();
    if (format.frames != frames_between(job.start_frame, job.end_frame) ||
        format.sample_rate != job.format.sample_rate || format.channels != job.format.channels ||
        format.bits != job.written.output_bits || format.is_float != job.written.float_output) {
        return std::string(kFormatDiffers);
    }
    ByteDigest read_back;
    if (auto wrong = digest_samples(**reader, format.is_float, read_back)) return wrong;
    if (read_back != written) return std::string(kAudioDiffers);
    return std::nullopt;
}

FlacReadBack::FlacReadBack(const TrackJob& job, std::unique_ptr<FlacSamples> decoded)
    : m_job(&job), m_decoded(std::move(decoded)) {}
FlacReadBack::FlacReadBack(FlacReadBack&&) noexcept = default;
FlacReadBack& FlacReadBack::operator=(FlacReadBack&&) noexcept = default;
FlacReadBack::~FlacReadBack() = default;

std::expected<FlacReadBack, std::string> FlacReadBack::open(const TrackJob& job) {
    // The MD5 in the file is a placeholder until the end; the samples are compared one by one.
    auto decoded = FlacSamples::open(job.temp_path);
    if (!decoded) return std::unexpected(std::move(decoded).error());
    (*decoded)->allow_frames(0);
    return FlacReadBack(job, std::move(*decoded));
}

void FlacReadBack::expect(std::span<const std::int32_t> samples) {
    m_expected.erase(m_expected.begin(), m_expected.begin() + static_cast<std::ptrdiff_t>(m_at));
    m_at = 0;
    m_expected.insert(m_expected.end(), samples.begin(), samples.end());
}

std::optional<std::string> FlacReadBack::compare(bool complete) {
    std::span<const std::int32_t> wanted = std::span(m_expected).subspan(m_at);
    const std::size_t before = wanted.size();
    auto wrong = compare_decoded(*m_decoded, wanted);
    m_at += before - wanted.size();
    if (wrong) return wrong;
    if (complete && !wanted.empty()) return std::string(kAudioDiffers);
    return std::nullopt;
}

std::optional<std::string> FlacReadBack::check(std::uint64_t frames_in_file) {
    m_decoded->allow_frames(frames_in_file);
    return compare(false);
}

std::optional<std::string> FlacReadBack::finish(const FlacDigest& encoded_md5) {
    m_decoded->allow_frames(std::nullopt);
    if (auto wrong = compare(true)) return wrong;
    if (auto wrong = check_decoded_end(*m_decoded)) return wrong;
    // STREAMINFO was written again at the end, after the decoder had read it: read it anew.
    auto head = FlacSamples::open(m_job->temp_path);
    if (!head) return std::move(head).error();
    return check_stream_info(**head, *m_job, encoded_md5);
}

}  // namespace sondrel
