/*
 * Turns one planned track into a file at the job's temporary path and checks the result by reading
 * it back. write_track opens the sample source and hands it to one of two writers, which pull
 * blocks from it until the end block. The FLAC path checks while it encodes, because it still
 * holds the samples; the WAV path keeps only a digest of its sample bytes and checks once the file
 * is complete. A failing step returns at once, with an error of the kind that fits its stage.
 */
#include "core/export/track_writer.hpp"

#include "core/export/flac_blocks.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/output_file.hpp"
#include "core/export/samples.hpp"
#include "core/export/verify.hpp"
#include "core/export/wav_out.hpp"
#include "core/export/wav_tags.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Writes the FLAC file and reads every frame back as soon as it is in the file, while the samples
// it was encoded from are still at hand.
std::expected<void, ExportError> write_flac(const TrackJob& job, TrackSource& source,
                                            const CoverPicture* picture) {
    const auto& final_path = job.written.path;
    // Tags are encoded before the encoder is given the temporary file, so a tag failure ends the
    // job before any audio is read.
    auto blocks = write_flac_tags(job.tags, picture);
    if (!blocks) return std::unexpected(ExportError::tag(final_path, std::move(blocks).error()));
    auto writer = encode_flac(job.temp_path, job.format.sample_rate, job.format.channels,
                              job.written.output_bits, std::move(*blocks), job.temp_file);
    if (!writer) return std::unexpected(ExportError::write(final_path, std::move(writer).error()));
    // Pushes out what the encoder holds so far before the read-back opens the job. The result is
    // not checked against samples, since none have been pushed yet.
    if (auto flushed = flush_flac_frames(*writer); !flushed)
        return std::unexpected(ExportError::write(final_path, std::move(flushed).error()));
    auto read_back = FlacReadBack::open(job);
    if (!read_back)
        return std::unexpected(ExportError::verify(final_path, std::move(read_back).error()));
    while (true) {
        auto block = read_track_samples(source, kTrackReadFrames);
        if (!block) return std::unexpected(ExportError::audio(std::move(block).error()));
        if (block->is_end()) break;
        const auto* ints = block->ints();
        SONDREL_ASSERT(ints != nullptr, "FLAC output is always integer");
        // The order within a round matters: push the block, tell the read-back which samples to
        // expect, flush, then check what the flush reports. Checking before expect() would leave
        // the read-back without the samples of this round.
        if (auto pushed = push_flac_samples(*writer, *block); !pushed)
            return std::unexpected(ExportError::write(final_path, std::move(pushed).error()));
        read_back->expect(*ints);
        auto frames = flush_flac_frames(*writer);
        if (!frames)
            return std::unexpected(ExportError::write(final_path, std::move(frames).error()));
        if (auto failure = read_back->check(*frames))
            return std::unexpected(ExportError::verify(final_path, std::move(*failure)));
    }
    // Finishing consumes the writer, and its result goes to the read-back for the closing check.
    // The track counts as written only when that passes as well.
    auto finished = finish_flac(std::move(*writer));
    if (!finished)
        return std::unexpected(ExportError::write(final_path, std::move(finished).error()));
    if (auto failure = read_back->finish(*finished))
        return std::unexpected(ExportError::verify(final_path, std::move(*failure)));
    return {};
}

// The digest of the sample bytes written, for the reading back.
std::expected<ByteDigest, ExportError> write_wav_file(const TrackJob& job, TrackSource& source,
                                                      const CoverPicture* picture) {
    const auto& final_path = job.written.path;
    auto chunks = write_wav_tags(job.tags, picture);
    if (!chunks) return std::unexpected(ExportError::tag(final_path, std::move(chunks).error()));
    // Tag chunks share the file with the samples, so their sizes count towards the limit tested
    // next.
    std::uint64_t tag_bytes = 0;
    for (const auto& chunk : *chunks) tag_bytes += chunk.size();
    // Refused before the file exists: the RIFF size field has 32 bits.
    if (!wav_fits(job.written.frames, job.format.channels, job.written.output_bits,
                  job.written.float_output, tag_bytes))
        return std::unexpected(ExportError::encode(final_path, std::string(kWavTooLong)));

    auto file = OutputFile::create(job.temp_path, job.temp_file);
    if (!file)
        return std::unexpected(ExportError::write(final_path, WriteFailure::system(file.error())));
    auto writer = start_wav(std::move(*file), job.format.channels, job.format.sample_rate,
                            job.written.output_bits, job.written.float_output);
    if (!writer) return std::unexpected(ExportError::write(final_path, std::move(writer).error()));
    while (true) {
        auto block = read_track_samples(source, kTrackReadFrames);
        if (!block) return std::unexpected(ExportError::audio(std::move(block).error()));
        if (block->is_end()) break;
        if (auto pushed = push_wav_block(*writer, *block); !pushed)
            return std::unexpected(ExportError::write(final_path, std::move(pushed).error()));
    }
    // Must be taken here, since the next step moves the writer away. By now every block of the
    // track has been pushed, so the digest covers all of its samples.
    const ByteDigest written = writer->data_digest();
    if (auto finished = write_wav(std::move(*writer), *chunks); !finished)
        return std::unexpected(ExportError::write(final_path, std::move(finished).error()));
    return written;
}

}  // namespace

// On failure the function just returns and removes nothing itself. Each call opens its own source,
// so calls for different jobs share no reader.
std::expected<void, ExportError> write_track(const TrackJob& job, const ExportSettings& settings,
                                             const CoverPicture* picture) {
    const auto& final_path = job.written.path;
    // The range excludes its end, so start 500 with end 500 holds no frames. This is tested before
    // the source is opened and before a writer can create anything.
    if (job.start_frame >= job.end_frame)
        return std::unexpected(ExportError::encode(final_path, std::string(kTrackEmpty)));

    // The source is closed before a WAV file is read back.
    ByteDigest written;
    {
        // Lives only in this inner scope, so leaving the scope is what closes it; `written` is
        // declared outside to outlast it.
        auto source =
            open_track_source(job.source, job.start_frame, job.end_frame, job.conversion, job.seed);
        if (!source) return std::unexpected(ExportError::audio(std::move(source).error()));
        // A FLAC file is verified while it is written.
        if (settings.flac) return write_flac(job, *source, picture);
        auto wav = write_wav_file(job, *source, picture);
        if (!wav) return std::unexpected(std::move(wav).error());
        written = *wav;
    }

    // Reached for WAV alone, because the FLAC branch has already returned with its own check done.
    if (auto failure = verify_wav_track(job, written))
        return std::unexpected(ExportError::verify(final_path, std::move(*failure)));
    return {};
}

}  // namespace sondrel
