/*
 * Exports a single track to a file through the core readers and writers. track_job describes the
 * work, and write_track_file then opens the source range, pulls it block by block and pushes it
 * into a FLAC or WAV writer. Both should be given the same format, since the bit depth and
 * conversion were already chosen for it in the job. Each fallible step in write_track_file ends it
 * with that step's message.
 */
#include "support/track_file.hpp"

#include <fstream>
#include <iterator>

#include "core/audio/reader.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/samples.hpp"
#include "core/export/wav_out.hpp"

namespace sondrel::test {

TrackJob track_job(const std::filesystem::path& source, const std::filesystem::path& out,
                   std::uint64_t start_frame, std::uint64_t end_frame, TrackFormat format,
                   std::optional<double> gain, std::uint64_t seed) {
    TrackJob job;
    job.source = source;
    job.temp_path = out;
    // A source that cannot be opened leaves job.format at its default and raises no error here;
    // write_track_file opens the source again and can report it.
    if (auto reader = open_recording(source)) job.format = (*reader)->format();
    job.start_frame = start_frame;
    job.end_frame = end_frame;
    job.seed = seed;
    // Needs job.format filled in first, as the conversion depends on the source's format as well
    // as the target's.
    TrackOutput output = track_conversion(job.format, format, To24Bit::Off, gain);
    job.conversion = output.conversion;
    job.written.path = out;
    job.written.frames = frames_between(start_frame, end_frame);
    job.written.output_bits = output.bits;
    job.written.float_output = output.is_float;
    // Just the conversion to integers is recorded as dithered.
    job.written.dithered = output.conversion.kind == ConversionKind::ToInteger;
    return job;
}

// Returns an empty string on success and the error's message otherwise. `wav_data` may be null; it
// is set only on the WAV path and is left untouched for FLAC.
std::string write_track_file(const TrackJob& job, TrackFormat format,
                             const std::vector<std::vector<std::uint8_t>>& blocks,
                             ByteDigest* wav_data) {
    // Tests write one name over and over; the writers only ever create a file anew.
    std::filesystem::remove(job.temp_path);
    auto source =
        open_track_source(job.source, job.start_frame, job.end_frame, job.conversion, job.seed);
    if (!source) return source.error().message();
    // The FLAC encoder receives the metadata blocks at the start, whereas the WAV path hands them
    // over when finishing.
    if (format == TrackFormat::Flac) {
        auto writer = encode_flac(job.temp_path, job.format.sample_rate, job.format.channels,
                                  job.written.output_bits, blocks);
        if (!writer) return writer.error().message();
        while (true) {
            auto block = read_track_samples(*source, kTrackReadFrames);
            if (!block) return block.error().message();
            // The end of the track is signalled by an end block, not by an error, and must not be
            // pushed to the writer.
            if (block->is_end()) break;
            if (auto pushed = push_flac_samples(*writer, *block); !pushed)
                return pushed.error().message();
        }
        // Finishing consumes the writer and can itself fail, so its result counts as part of the
        // export.
        if (auto finished = finish_flac(std::move(*writer)); !finished)
            return finished.error().message();
        return {};
    }
    auto file = OutputFile::create(job.temp_path);
    if (!file) return file.error().message();
    auto writer = start_wav(std::move(*file), job.format.channels, job.format.sample_rate,
                            job.written.output_bits, job.written.float_output);
    if (!writer) return writer.error().message();
    while (true) {
        auto block = read_track_samples(*source, kTrackReadFrames);
        if (!block) return block.error().message();
        if (block->is_end()) break;
        if (auto pushed = push_wav_block(*writer, *block); !pushed) return pushed.error().message();
    }
    // The digest is taken once all samples are pushed, and before the writer is moved into
    // write_wav.
    if (wav_data != nullptr) *wav_data = writer->data_digest();
    if (auto finished = write_wav(std::move(*writer), blocks); !finished)
        return finished.error().message();
    return {};
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // trunc drops any earlier content, so a shorter replacement leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sondrel::test
