/*
 * Encodes one piece of a FLAC track per write_piece call, with calls free to run on different
 * threads. Each call opens its own source, encodes its range and leaves the result in m_waiting,
 * and whichever worker finds the next piece due appends all that are ready. Each index must be
 * written once, and nothing reaches the file until piece 0 has created it. The call that appends
 * the last piece completes the header and verifies the track.
 */
#include "core/export/pieced_track.hpp"

#include <algorithm>

#include "core/audio/reader.hpp"
#include "core/export/flac_blocks.hpp"
#include "core/export/samples.hpp"
#include "core/export/verify.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

// The job is held by reference and the picture by pointer, so both must outlive this object.
PiecedFlacTrack::PiecedFlacTrack(const TrackJob& job, const CoverPicture* picture,
                                 std::uint64_t piece_frames)
    : m_job(job), m_picture(picture), m_piece_frames(piece_frames) {
    // Each piece's first block number is found by dividing its start by the block size, which is
    // exact only for whole blocks.
    SONDREL_ASSERT(piece_frames > 0 && piece_frames % kFlacBlockFrames == 0,
                   "pieces hold whole FLAC blocks");
    SONDREL_ASSERT(job.end_frame > job.start_frame, "a pieced track is not empty");
    const std::uint64_t frames = job.end_frame - job.start_frame;
    // Rounded up: 600,000 frames in pieces of 262,144 make 3, the last with 75,712 frames.
    m_pieces = static_cast<std::size_t>((frames + piece_frames - 1) / piece_frames);
    m_waiting.resize(m_pieces);
    m_info.sample_rate = job.format.sample_rate;
    m_info.channels = job.format.channels;
    m_info.bits = job.written.output_bits;
}

std::expected<void, ExportError> PiecedFlacTrack::write_piece(std::size_t index) {
    const auto& final_path = m_job.written.path;
    const std::uint64_t from = index * m_piece_frames;
    const std::uint64_t to =
        std::min(from + m_piece_frames, m_job.end_frame - m_job.start_frame);
    auto source = open_track_source(m_job.source, m_job.start_frame + from,
                                    m_job.start_frame + to, m_job.conversion, m_job.seed);
    if (!source && index > 0) {
        // A piece that starts past the recording's end cannot seek there; reading the whole track
        // would have met the end, and so says this piece.
        auto reader = open_recording(m_job.source);
        if (reader && (*reader)->format().frames < m_job.start_frame + from)
            return std::unexpected(ExportError::audio(
                AudioError::damaged(m_job.source, "the file ends before the track does")));
    }
    if (!source) return std::unexpected(ExportError::audio(std::move(source).error()));
    // Every piece opens with the same seed, so the dither has to be moved past the frames of
    // earlier pieces to carry on as it would in one pass.
    advance_dither(*source, from);
    // Comes after the source has opened, so a recording that cannot be opened creates no output
    // file.
    if (index == 0) {
        if (auto started = start(); !started) return started;
    }

    // The last argument numbers the piece's first block in the whole track: with 64-block pieces,
    // piece 2 starts at block 128.
    auto encoder = FlacPieceEncoder::start(m_job.format.sample_rate, m_job.format.channels,
                                           m_job.written.output_bits, from / kFlacBlockFrames);
    if (!encoder)
        return std::unexpected(ExportError::write(final_path, std::move(encoder).error()));
    while (true) {
        auto block = read_track_samples(*source, kTrackReadFrames);
        if (!block) return std::unexpected(ExportError::audio(std::move(block).error()));
        if (block->is_end()) break;
        if (auto pushed = encoder->push(*block); !pushed)
            return std::unexpected(ExportError::write(final_path, std::move(pushed).error()));
    }
    auto piece = encoder->finish();
    if (!piece) return std::unexpected(ExportError::write(final_path, std::move(piece).error()));

    auto complete = add(index, std::move(*piece));
    if (!complete) return std::unexpected(std::move(complete).error());
    // Other pieces are still to be appended, or another worker has failed and reports that itself.
    if (!*complete) return {};
    return finish_and_verify();
}

std::expected<void, ExportError> PiecedFlacTrack::start() {
    const auto& final_path = m_job.written.path;
    // Built before taking the lock, as it touches none of the shared state.
    auto blocks = write_flac_tags(m_job.tags, m_picture);
    if (!blocks) return std::unexpected(ExportError::tag(final_path, std::move(blocks).error()));
    std::lock_guard lock(m_lock);
    auto file = OutputFile::create(m_job.temp_path);
    if (!file)
        return std::unexpected(ExportError::write(final_path, WriteFailure::system(file.error())));
    m_out.emplace(std::move(*file));
    auto has_blocks = write_flac_head(*m_out, m_info, std::move(*blocks));
    if (!has_blocks) {
        // Makes add drop the pieces of the other workers from here on.
        m_failed = true;
        return std::unexpected(ExportError::write(final_path, std::move(has_blocks).error()));
    }
    m_has_blocks = *has_blocks;
    return {};
}

std::expected<bool, ExportError> PiecedFlacTrack::add(std::size_t index, FlacPiece piece) {
    std::unique_lock lock(m_lock);
    if (m_failed) return false;
    m_waiting[index] = std::move(piece);
    // One worker at a time appends, outside the lock, so the others only leave their pieces here
    // and go back to encoding.
    if (m_appending) return false;
    m_appending = true;
    // The condition is checked again under the lock after each append, so pieces left meanwhile
    // are picked up. If 1 and 2 are waiting when 0 arrives, its worker appends all three.
    while (m_next < m_pieces && m_waiting[m_next]) {
        SONDREL_ASSERT(m_out.has_value(), "the first piece starts the file");
        // Moved out while the lock is held, so the append works on a piece no other worker can
        // reach.
        FlacPiece next = std::move(*m_waiting[m_next]);
        m_waiting[m_next].reset();
        lock.unlock();
        auto appended = append(next);
        lock.lock();
        if (!appended) {
            m_failed = true;
            m_appending = false;
            return std::unexpected(std::move(appended).error());
        }
        // Advanced only once the piece is in the file, so reaching m_pieces means that everything
        // has been written.
        ++m_next;
    }
    m_appending = false;
    return m_next == m_pieces;
}

// Runs without the lock; m_appending keeps it to one worker at a time. The MD5 depends on the
// order of its input, so pieces must come here in track order.
std::expected<void, ExportError> PiecedFlacTrack::append(const FlacPiece& piece) {
    if (auto written = m_out->write(piece.frames); !written)
        return std::unexpected(
            ExportError::write(m_job.written.path, WriteFailure::system(written.error())));
    m_md5.update(piece.md5_input);
    m_info.total_samples += piece.samples;
    m_info.min_frame_size = std::min(m_info.min_frame_size, piece.min_frame_bytes);
    m_info.max_frame_size = std::max(m_info.max_frame_size, piece.max_frame_bytes);
    return {};
}

std::expected<void, ExportError> PiecedFlacTrack::finish_and_verify() {
    const auto& final_path = m_job.written.path;
    FlacDigest digest{};
    {
        std::lock_guard lock(m_lock);
        // The digest has to be in m_info before the file is finished with it. The local copy lets
        // verification run after the lock is released.
        digest = m_md5.finish();
        m_info.md5 = digest;
        if (auto finished = finish_flac_file(*m_out, m_info, m_has_blocks); !finished)
            return std::unexpected(ExportError::write(final_path, std::move(finished).error()));
        // The output file is let go before the track is verified.
        m_out.reset();
    }
    if (auto failure = verify_track(m_job, TrackFormat::Flac, digest))
        return std::unexpected(ExportError::verify(final_path, std::move(*failure)));
    return {};
}

}  // namespace sondrel
