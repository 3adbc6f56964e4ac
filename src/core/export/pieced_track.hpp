#pragma once
// One FLAC track encoded by several workers at once: it is cut into pieces of whole 4,096-frame
// blocks, each encoded on its own, and the pieces join the file in order as they come in, with the
// stream's MD5 taken over their samples in order. The file is the one a single encoder makes.
// The worker that puts the last piece in finishes the file and verifies it.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/export/export_types.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/md5.hpp"
#include "core/export/output_file.hpp"
#include "core/export/picture.hpp"

namespace sondrel {

// About six seconds at 44.1 kHz: short enough to share a track among the workers, long enough that
// starting an encoder and seeking the recording stay small beside the encoding.
inline constexpr std::uint64_t kFlacPieceFrames = 64 * kFlacBlockFrames;

class PiecedFlacTrack {
public:
    // `piece_frames` is a multiple of 4,096; the job's range is not empty.
    PiecedFlacTrack(const TrackJob& job, const CoverPicture* picture,
                    std::uint64_t piece_frames = kFlacPieceFrames);

    std::size_t pieces() const { return m_pieces; }

    // Encodes piece `index`; the first piece also creates the file with its tags. Errors are those
    // write_track gives for the same failures.
    std::expected<void, ExportError> write_piece(std::size_t index);

private:
    std::expected<void, ExportError> start();
    // Keeps the piece and appends every piece now next in line; true when the file holds the last.
    std::expected<bool, ExportError> add(std::size_t index, FlacPiece piece);
    std::expected<void, ExportError> append(const FlacPiece& piece);
    std::expected<void, ExportError> finish_and_verify();

    const TrackJob& m_job;
    const CoverPicture* m_picture;
    std::uint64_t m_piece_frames;
    std::size_t m_pieces;

    std::mutex m_lock;  // everything below
    std::optional<OutputFile> m_out;
    StreamInfo m_info;
    bool m_has_blocks = false;
    bool m_failed = false;
    bool m_appending = false;  // a worker is appending; the file, digest and figures are its own
    Md5 m_md5;
    std::vector<std::optional<FlacPiece>> m_waiting;
    std::size_t m_next = 0;  // the piece the file needs next
};

}  // namespace sondrel
