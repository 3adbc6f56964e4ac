#pragma once
// A long FLAC track written by several workers at once: it is cut at frame boundaries into
// stretches, each encoded into memory on its own worker. A stretch's place in the file is known
// once the stretches before it are encoded; the worker whose stretch makes places known writes
// those stretches there, reads them back from the file and checks them against the samples they
// were encoded from (mostly just its own; no worker waits for another). Only the track's MD5 is
// taken in order, by whichever worker completes the run of checked stretches. The file is byte for
// byte the one a single encoder writes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/export/export_types.hpp"
#include "core/export/flac_stretch.hpp"
#include "core/export/output_file.hpp"
#include "core/export/pending_syncs.hpp"
#include "core/export/picture.hpp"

namespace sondrel {

// At most this many samples (all channels) of a track are encoded as one stretch: enough for the
// encoder's start to cost nothing, few enough that the workers share out even one long track.
inline constexpr std::uint64_t kFlacStretchSamples = std::uint64_t{1} << 19;

// The frames of each stretch of a track of `frames` frames (a multiple of the FLAC block size,
// the stretches as equal as that allows), given at most `max_samples` samples per stretch.
std::uint64_t flac_stretch_frames(std::uint64_t frames, std::uint16_t channels,
                                  std::uint64_t max_samples = kFlacStretchSamples);

// The samples of a stretch (packed as the digest takes them) and its encoded frames, kept until
// the stretch is in the file and checked.
struct EncodedStretch {
    std::vector<std::uint8_t> packed;
    FlacStretchBytes frames;
};

// The buffers of finished stretches, handed to the next ones: a stretch's megabytes are touched
// again instead of fresh pages being faulted in, which can cost more than encoding into them.
class StretchBuffers {
public:
    EncodedStretch take();
    void give(EncodedStretch buffers);

private:
    std::mutex m_lock;
    std::vector<EncodedStretch> m_free;
};

class StretchedFlacTrack {
public:
    // `stretch_frames`: a multiple of the FLAC block size. `buffers` is shared by the tracks
    // written at once and outlives them. A stretch more than `ahead` stretches past the first one
    // not yet in the MD5 waits before it is encoded, so that a slow stretch cannot leave the rest
    // of a long track piled up in memory. With `syncs`, the finished file is synced there instead
    // of on the worker that finishes it.
    StretchedFlacTrack(const TrackJob& job, const CoverPicture* picture,
                       std::uint64_t stretch_frames, StretchBuffers& buffers,
                       std::size_t ahead = 64, PendingSyncs* syncs = nullptr);
    StretchedFlacTrack(const StretchedFlacTrack&) = delete;
    StretchedFlacTrack& operator=(const StretchedFlacTrack&) = delete;
    ~StretchedFlacTrack();

    std::size_t stretch_count() const { return m_count; }

    // Encodes stretch `index`, then writes, reads back and checks every stretch whose place in the
    // file it makes known. The stretches must be started in order (stretch 0 creates the file);
    // they may run at once. The errors are those of writing a whole track; once one stretch has
    // failed, those after it give up quietly.
    std::expected<void, ExportError> write(std::size_t index);

private:
    using Encoded = EncodedStretch;

    std::expected<void, ExportError> encode_and_put(std::size_t index);
    std::expected<void, ExportError> start_file();
    // Files the encoded stretch; the stretches whose places this makes known, with their offsets.
    std::vector<std::pair<std::size_t, Encoded>> place(std::size_t index, Encoded encoded);
    std::expected<void, ExportError> put(std::size_t index, std::uint64_t offset,
                                         const Encoded& encoded);
    std::expected<void, ExportError> digest_in_order(std::size_t index, Encoded encoded);
    std::expected<void, ExportError> finish_file();
    std::optional<std::string> check_head();

    const TrackJob& m_job;
    const CoverPicture* m_picture;
    StretchBuffers& m_buffers;
    PendingSyncs* m_syncs;
    FlacStretchFormat m_format;
    std::uint64_t m_frames = 0;
    std::uint64_t m_stretch_frames = 0;
    std::size_t m_count = 0;
    std::size_t m_ahead = 0;

    // Made by stretch 0 before it encodes.
    std::optional<OutputFile> m_file;
    int m_read_fd = -1;
    std::vector<std::uint8_t> m_head;  // marker, STREAMINFO and metadata blocks
    bool m_has_blocks = false;

    std::mutex m_lock;                              // over everything below but m_md5
    std::condition_variable m_moved;                // more stretches digested, or one failed
    std::vector<std::optional<Encoded>> m_encoded;  // encoded, not yet placed
    std::vector<std::uint64_t> m_offsets;           // of the first m_placed stretches
    std::size_t m_placed = 0;  // leading stretches whose place in the file is known
    std::uint64_t m_end = 0;   // where the placed stretches end
    std::uint64_t m_min_frame_bytes = 0;
    std::uint64_t m_max_frame_bytes = 0;
    std::vector<std::optional<Encoded>> m_checked;  // checked, waiting for the digest
    std::size_t m_digested = 0;                     // leading stretches taken into the MD5
    bool m_digesting = false;                       // a worker is feeding the MD5
    std::size_t m_failed_at = std::numeric_limits<std::size_t>::max();  // first failed stretch

    // The MD5 of the samples, fed only by the worker digesting.
    struct Digest;
    std::unique_ptr<Digest> m_md5;
};

}  // namespace sondrel
