#include "core/export/verify.hpp"

#include <FLAC/stream_decoder.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <span>

#include "core/audio/reader.hpp"
#include "core/export/samples.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kStreamInfoDiffers = "STREAMINFO doesn't match the source";
constexpr std::string_view kFormatDiffers = "written format differs from the source";
constexpr std::string_view kMd5Differs = "the MD5 signature doesn't match the decoded audio";

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

// libFLAC's decoder turned into a pull source of interleaved samples.
class FlacSamples {
public:
    static std::expected<std::unique_ptr<FlacSamples>, std::string> open(
        const std::filesystem::path& path, bool check_md5) {
        auto samples = std::unique_ptr<FlacSamples>(new FlacSamples());
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr) return std::unexpected("FLAC decoder: out of memory");
        samples->m_decoder.reset(decoder);
        FLAC__stream_decoder_set_md5_checking(decoder, check_md5);
        FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_file(
            decoder, path.c_str(), on_frame, on_metadata, on_error, samples.get());
        if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return std::unexpected(
                fmt::format("FLAC decoder: {}", FLAC__StreamDecoderInitStatusString[init]));
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder))
            return std::unexpected(samples->failure());
        if (samples->m_error) return std::unexpected(*samples->m_error);
        return samples;
    }

    const std::optional<FLAC__StreamMetadata_StreamInfo>& stream_info() const { return m_info; }

    enum class Next { Samples, None, Failed };

    // Up to `max` of the decoder's next interleaved samples, decoding a frame when none are left.
    Next next(std::size_t max, std::span<const std::int32_t>& samples) {
        while (m_at == m_buffer.size()) {
            m_buffer.clear();
            m_at = 0;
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

    // Ends decoding; false when the decoded samples disagree with STREAMINFO's MD5.
    bool md5_matches() { return FLAC__stream_decoder_finish(m_decoder.get()); }

private:
    FlacSamples() = default;

    std::string failure() const {
        if (m_error) return *m_error;
        return fmt::format(
            "FLAC decoder: {}",
            FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(m_decoder.get())]);
    }

    static FLAC__StreamDecoderWriteStatus on_frame(const FLAC__StreamDecoder*,
                                                   const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[],
                                                   void* client_data) {
        auto* self = static_cast<FlacSamples*>(client_data);
        const std::uint32_t channels = frame->header.channels;
        const std::uint32_t frames = frame->header.blocksize;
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

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> m_decoder;
    std::optional<FLAC__StreamMetadata_StreamInfo> m_info;
    std::optional<std::string> m_error;
    std::vector<std::int32_t> m_buffer;
    std::size_t m_at = 0;
};

std::optional<std::string> verify_flac(const TrackJob& job, TrackSource& expected,
                                       const std::optional<FlacDigest>& encoded_md5) {
    auto opened = FlacSamples::open(job.temp_path, !encoded_md5);
    if (!opened) return opened.error();
    FlacSamples& decoded = **opened;
    const auto& info = decoded.stream_info();
    if (!info || info->sample_rate != job.format.sample_rate ||
        info->channels != job.format.channels || info->bits_per_sample != job.written.output_bits ||
        info->total_samples == 0 ||
        info->total_samples != frames_between(job.start_frame, job.end_frame)) {
        return std::string(kStreamInfoDiffers);
    }
    if (encoded_md5 && !std::equal(encoded_md5->begin(), encoded_md5->end(), info->md5sum))
        return std::string(kMd5Differs);
    while (true) {
        auto block = read_track_samples(expected, kTrackReadFrames);
        if (!block) return block.error().message();
        if (block->is_end()) break;
        const auto* ints = block->ints();
        SONDREL_ASSERT(ints != nullptr, "FLAC output is always integer");
        std::span<const std::int32_t> wanted(*ints);
        while (!wanted.empty()) {
            std::span<const std::int32_t> got;
            switch (decoded.next(wanted.size(), got)) {
                case FlacSamples::Next::Samples:
                    if (!std::equal(got.begin(), got.end(), wanted.begin()))
                        return std::string(kAudioDiffers);
                    wanted = wanted.subspan(got.size());
                    break;
                case FlacSamples::Next::None:
                    return std::string(kAudioDiffers);
                case FlacSamples::Next::Failed:
                    return decoded.error();
            }
        }
    }
    std::span<const std::int32_t> extra;
    if (decoded.next(1, extra) != FlacSamples::Next::None) return std::string(kAudioDiffers);
    if (!decoded.md5_matches()) return std::string(kMd5Differs);
    return std::nullopt;
}

std::optional<std::string> verify_wav(const TrackJob& job, TrackSource& expected) {
    auto reader = open_recording(job.temp_path);
    if (!reader) return reader.error().message();
    const AudioFormat& format = (*reader)->format();
    if (format.frames != frames_between(job.start_frame, job.end_frame) ||
        format.sample_rate != job.format.sample_rate || format.channels != job.format.channels ||
        format.bits != job.written.output_bits || format.is_float != job.written.float_output) {
        return std::string(kFormatDiffers);
    }
    while (true) {
        auto written = (*reader)->read(kTrackReadFrames);
        if (!written) return written.error().message();
        auto wanted = read_track_samples(expected, kTrackReadFrames);
        if (!wanted) return wanted.error().message();
        if (written->is_end() && wanted->is_end()) return std::nullopt;
        if (const auto* a = written->ints(); a && wanted->ints()) {
            if (*a != *wanted->ints()) return std::string(kAudioDiffers);
        } else if (const auto* f = written->floats(); f && wanted->floats()) {
            // Plain float comparison: a NaN never matches, as it should not.
            if (!std::equal(f->begin(), f->end(), wanted->floats()->begin(),
                            wanted->floats()->end())) {
                return std::string(kAudioDiffers);
            }
        } else {
            return std::string(kAudioDiffers);
        }
    }
}

}  // namespace

std::optional<std::string> verify_track(const TrackJob& job, TrackFormat format,
                                        const std::optional<FlacDigest>& encoded_md5) {
    auto expected =
        open_track_source(job.source, job.start_frame, job.end_frame, job.conversion, job.seed);
    if (!expected) return expected.error().message();
    return format == TrackFormat::Flac ? verify_flac(job, *expected, encoded_md5)
                                       : verify_wav(job, *expected);
}

}  // namespace sondrel
