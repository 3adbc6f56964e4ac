/*
 * Encodes one FLAC track in stretches that may run on several threads. Each write call waits for
 * its turn in a limited window, encodes its samples into memory and files the result with place,
 * which hands back the stretches whose offsets are now fixed. Those go through put, which writes
 * and verifies them without the lock, and then digest_in_order, which feeds the MD5 in track
 * order. Once every stretch is digested, finish_file replaces the provisional STREAMINFO, checks
 * the head and syncs the file or passes it on. m_lock guards the bookkeeping between these steps,
 * not the encoding or the file access.
 */
#include "core/export/stretched_flac.hpp"

#include <FLAC/stream_decoder.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/export/dither.hpp"
#include "core/export/flac_blocks.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/samples.hpp"
#include "core/export/track_writer.hpp"
#include "core/export/verify.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Rounds up, so a partial last block counts as a whole one; 0 frames give 0 blocks.
std::uint64_t blocks_of(std::uint64_t frames) {
    return (frames + kFlacBlockFrames - 1) / kFlacBlockFrames;
}

std::string decoder_text(FLAC__StreamDecoderErrorStatus status) {
    return fmt::format("FLAC decoder: {}", FLAC__StreamDecoderErrorStatusString[status]);
}

}  // namespace

// OpenSSL's MD5, the digest STREAMINFO holds.
struct StretchedFlacTrack::Digest {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};

    Digest() {
        const bool started = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
        SONDREL_ASSERT(started, "OpenSSL gives MD5");
    }
    void add(std::span<const std::uint8_t> bytes) {
        const bool added = EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1;
        SONDREL_ASSERT(added, "MD5 takes any bytes");
    }
    // Ends the digest: OpenSSL takes no more bytes in this context afterwards, so all samples must
    // have been added.
    FlacDigest finish() {
        FlacDigest digest{};
        unsigned length = 0;
        const bool finished = EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1;
        SONDREL_ASSERT(finished && length == digest.size(), "an MD5 is 16 bytes");
        return digest;
    }
};

std::uint64_t flac_stretch_frames(std::uint64_t frames, std::uint16_t channels,
                                  std::uint64_t max_samples) {
    // At least one block per stretch, even when the sample limit is smaller than a block.
    const std::uint64_t max_blocks = std::max<std::uint64_t>(
        max_samples / std::max<std::uint16_t>(channels, 1) / kFlacBlockFrames, 1);
    // An empty track counts as one block, so the result is never 0, which the constructor would
    // refuse.
    const std::uint64_t blocks = std::max<std::uint64_t>(blocks_of(frames), 1);
    // First the fewest stretches that keep to the limit, then the blocks shared out among them,
    // rounded up. 9 blocks with at most 4 each need 3 stretches, which become 3, 3 and 3 rather
    // than 4, 4 and 1.
    const std::uint64_t count = (blocks + max_blocks - 1) / max_blocks;
    return (blocks + count - 1) / count * kFlacBlockFrames;
}

EncodedStretch StretchBuffers::take() {
    std::lock_guard lock(m_lock);
    // With no buffers to reuse, the caller starts with empty ones and gives them back later, so
    // the pool grows to what the workers need at once.
    if (m_free.empty()) return {};
    EncodedStretch buffers = std::move(m_free.back());
    m_free.pop_back();
    return buffers;
}

void StretchBuffers::give(EncodedStretch buffers) {
    std::lock_guard lock(m_lock);
    m_free.push_back(std::move(buffers));
}

// The job, the picture and the buffers are kept by reference or pointer and must outlive this
// object. `ahead` is raised to at least 1, because with 0 stretch 0 would wait for index <
// m_digested, which could not become true.
StretchedFlacTrack::StretchedFlacTrack(const TrackJob& job, const CoverPicture* picture,
                                       std::uint64_t stretch_frames, StretchBuffers& buffers,
                                       std::size_t ahead, PendingSyncs* syncs)
    : m_job(job),
      m_picture(picture),
      m_buffers(buffers),
      m_syncs(syncs),
      m_format{job.format.sample_rate, job.format.channels, job.written.output_bits},
      m_frames(frames_between(job.start_frame, job.end_frame)),
      m_stretch_frames(stretch_frames),
      m_ahead(std::max<std::size_t>(ahead, 1)),
      m_md5(std::make_unique<Digest>()) {
    SONDREL_ASSERT(stretch_frames > 0 && stretch_frames % kFlacBlockFrames == 0,
                   "stretches hold whole frames");
    // An empty track still has one stretch, so that a write call exists to report it as empty.
    m_count = static_cast<std::size_t>(
        std::max<std::uint64_t>((m_frames + stretch_frames - 1) / stretch_frames, 1));
    // Sized once and not resized later, so workers can hold different elements without one moving
    // another's.
    m_encoded.resize(m_count);
    m_offsets.resize(m_count);
    m_checked.resize(m_count);
}

StretchedFlacTrack::~StretchedFlacTrack() {
    if (m_read_fd >= 0) ::close(m_read_fd);
}

std::expected<void, ExportError> StretchedFlacTrack::write(std::size_t index) {
    {
        std::unique_lock lock(m_lock);
        // With 3 stretches digested and `ahead` 64, stretch 66 may start and 67 waits until a
        // fourth is digested. The failure test comes in because a failed stretch is never
        // digested, and those waiting behind it would otherwise sleep for ever.
        m_moved.wait(lock, [&] { return m_failed_at < index || index < m_digested + m_ahead; });
        // A stretch after a failed one gives up; the failure is reported by its own stretch. One
        // before it goes on, so that the track fails as a single pass would have, at the first
        // fault in its samples, whichever stretch came upon its fault first.
        if (m_failed_at < index) return {};
    }
    // Waiting stretches must learn of a failure however it comes, an internal assertion included.
    struct FailureNotice {
        StretchedFlacTrack& track;
        std::size_t index;
        bool failed = true;
        // Runs on a normal return and on an exception alike. `failed` starts out true and is
        // cleared only after encode_and_put has returned a success, so an exception counts as a
        // failure. The smallest index is kept, whatever order the failures come in.
        ~FailureNotice() {
            if (!failed) return;
            {
                std::lock_guard lock(track.m_lock);
                track.m_failed_at = std::min(track.m_failed_at, index);
            }
            // The lock is released first, so woken workers do not run straight into it.
            track.m_moved.notify_all();
        }
    } notice{*this, index};
    auto written = encode_and_put(index);
    notice.failed = !written.has_value();
    return written;
}

std::expected<void, ExportError> StretchedFlacTrack::encode_and_put(std::size_t index) {
    const auto& final_path = m_job.written.path;
    // Checked before anything is opened, so an empty track leaves no output file.
    if (m_frames == 0)
        return std::unexpected(ExportError::encode(final_path, std::string(kTrackEmpty)));
    const std::uint64_t first = index * m_stretch_frames;
    // The last stretch ends with the track: 250 frames cut at 100 give 0 to 100, 100 to 200 and
    // 200 to 250.
    const std::uint64_t end = std::min(first + m_stretch_frames, m_frames);
    auto source = open_track_source(m_job.source, m_job.start_frame + first,
                                    m_job.start_frame + end, m_job.conversion, m_job.seed);
    if (!source) return std::unexpected(ExportError::audio(std::move(source).error()));
    // The dither noise goes on where the stretch before left it: two steps per sample.
    source->dither_state = dither_jump(source->dither_state, 2 * first * m_job.format.channels);
    // The source is opened first, so a recording that cannot be read creates no file. The other
    // stretches touch the file only after place has handed them an offset, which needs stretch 0
    // to be encoded, so they find it ready without a lock of its own.
    if (index == 0) {
        if (auto started = start_file(); !started) return started;
    }

    Encoded encoded = m_buffers.take();
    // Bits round up to whole bytes: 16 take 2 and 24 take 3. The encoded frames reserve the same
    // amount, as an estimate of their size.
    const std::uint64_t packed_bytes =
        (end - first) * m_job.format.channels * ((m_format.bits + 7u) / 8u);
    // Reused buffers still hold the samples of an earlier stretch; clearing them keeps the
    // capacity.
    encoded.packed.clear();
    encoded.packed.reserve(packed_bytes);
    encoded.frames.bytes.reserve(packed_bytes);
    // The second argument is the number of the stretch's first FLAC frame, so numbering runs on
    // across stretches as in a single pass. The division is exact because a stretch is a multiple
    // of the block size.
    auto encoder = FlacStretchEncoder::start(m_format, first / kFlacBlockFrames,
                                             std::move(encoded.frames.bytes));
    if (!encoder)
        return std::unexpected(ExportError::write(final_path, std::move(encoder).error()));
    while (true) {
        auto block = read_track_samples(*source, kTrackReadFrames);
        if (!block) return std::unexpected(ExportError::audio(std::move(block).error()));
        if (block->is_end()) break;
        const auto* ints = block->ints();
        SONDREL_ASSERT(ints != nullptr, "FLAC output is always integer");
        if (auto pushed = encoder->push(*ints); !pushed)
            return std::unexpected(ExportError::write(final_path, std::move(pushed).error()));
        // The packed copy serves twice: put compares the file with it, and the MD5 is taken from
        // it.
        pack_flac_samples(*ints, m_format.bits, encoded.packed);
    }
    auto frames = encoder->finish();
    if (!frames) return std::unexpected(ExportError::write(final_path, std::move(frames).error()));
    encoded.frames = std::move(*frames);
    // The list is empty while an earlier stretch is still being encoded; otherwise it begins with
    // this one. If stretch 2 is encoded first it gets nothing, 0 then gets itself, and 1 gets 1
    // and 2. An offset no longer changes once placed, so it is read here without the lock.
    for (auto& [k, placed] : place(index, std::move(encoded))) {
        if (auto put_ok = put(k, m_offsets[k], placed); !put_ok) return put_ok;
        if (auto digested = digest_in_order(k, std::move(placed)); !digested) return digested;
    }
    return {};
}

std::expected<void, ExportError> StretchedFlacTrack::start_file() {
    const auto& final_path = m_job.written.path;
    auto blocks = write_flac_tags(m_job.tags, m_picture);
    if (!blocks) return std::unexpected(ExportError::tag(final_path, std::move(blocks).error()));
    // Empty blocks must go before the loop below, which writes to each block's first byte and
    // marks the final one as last.
    std::erase_if(*blocks, [](const std::vector<std::uint8_t>& block) { return block.empty(); });
    m_has_blocks = !blocks->empty();

    // The sizes, total and MD5 are known only at the end. This header holds their place, so the
    // frames can follow at fixed offsets and finish_file can overwrite it.
    StreamInfo placeholder;
    placeholder.sample_rate = m_format.sample_rate;
    placeholder.channels = m_format.channels;
    placeholder.bits = m_format.bits;
    const auto header = stream_header(placeholder, m_has_blocks ? LastBlock::No : LastBlock::Yes);
    m_head.assign(header.begin(), header.end());
    for (std::size_t i = 0; i < blocks->size(); ++i) {
        std::vector<std::uint8_t>& block = (*blocks)[i];
        // The top bit of a metadata block's first byte marks the last block and the lower seven
        // hold its type. A type byte of 0x04 becomes 0x84 on the last block and stays 0x04 on the
        // others.
        block[0] =
            static_cast<std::uint8_t>((block[0] & 0x7F) | (i + 1 == blocks->size() ? 0x80 : 0x00));
        m_head.insert(m_head.end(), block.begin(), block.end());
    }

    auto file = OutputFile::create(m_job.temp_path, m_job.temp_file);
    if (!file)
        return std::unexpected(ExportError::write(final_path, WriteFailure::system(file.error())));
    m_file.emplace(std::move(*file));
    if (auto written = m_file->write(m_head); !written)
        return std::unexpected(
            ExportError::write(final_path, WriteFailure::system(written.error())));
    if (auto flushed = m_file->flush(); !flushed)
        return std::unexpected(
            ExportError::write(final_path, WriteFailure::system(flushed.error())));
    // A descriptor of its own for reading back, kept until the destructor, so check_head can still
    // read after m_file has been moved away.
    m_read_fd = ::open(m_job.temp_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_read_fd < 0) {
        return std::unexpected(ExportError::verify(
            final_path, fmt::format("FLAC decoder: {}",
                                    FLAC__StreamDecoderInitStatusString
                                        [FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE])));
    }
    return {};
}

std::vector<std::pair<std::size_t, EncodedStretch>> StretchedFlacTrack::place(std::size_t index,
                                                                              Encoded encoded) {
    std::lock_guard lock(m_lock);
    const FlacStretchBytes& frames = encoded.frames;
    // A stretch without frames has no sizes to offer. A minimum of 0 means none has been recorded
    // yet; taken into std::min, it would stay 0.
    if (frames.frames > 0) {
        const bool first = m_min_frame_bytes == 0;
        m_min_frame_bytes =
            first ? frames.min_frame_bytes : std::min(m_min_frame_bytes, frames.min_frame_bytes);
        m_max_frame_bytes = std::max(m_max_frame_bytes, frames.max_frame_bytes);
    }
    m_encoded[index] = std::move(encoded);
    std::vector<std::pair<std::size_t, Encoded>> placed;
    // Stops at the first gap, since a later offset depends on the size of everything before it.
    // With a head of 100 bytes and stretch 0 of 500, stretch 0 goes to 100 and stretch 1 to 600.
    while (m_placed < m_count && m_encoded[m_placed]) {
        // Stretch 0, which wrote the head, is placed before any other.
        const std::uint64_t at = m_placed == 0 ? m_head.size() : m_end;
        m_offsets[m_placed] = at;
        m_end = at + m_encoded[m_placed]->frames.bytes.size();
        placed.emplace_back(m_placed, std::move(*m_encoded[m_placed]));
        m_encoded[m_placed].reset();
        ++m_placed;
    }
    return placed;
}

// Runs without m_lock: placed stretches cover separate byte ranges, so several workers can write
// and read back at once.
std::expected<void, ExportError> StretchedFlacTrack::put(std::size_t index, std::uint64_t offset,
                                                         const Encoded& encoded) {
    const auto& final_path = m_job.written.path;
    const auto& bytes = encoded.frames.bytes;
    if (auto written = m_file->write_at(offset, bytes); !written)
        return std::unexpected(
            ExportError::write(final_path, WriteFailure::system(written.error())));
    // The same frame number the encoder started from, so the read-back can check the numbering as
    // well as the samples.
    const std::uint64_t first_frame = index * m_stretch_frames / kFlacBlockFrames;
    if (auto failure = read_back_flac_stretch(m_read_fd, offset, bytes.size(), m_format,
                                              first_frame, encoded.packed))
        return std::unexpected(ExportError::verify(final_path, std::move(*failure)));
    return {};
}

std::expected<void, ExportError> StretchedFlacTrack::digest_in_order(std::size_t index,
                                                                     Encoded encoded) {
    {
        std::lock_guard lock(m_lock);
        m_checked[index] = std::move(encoded);
        // The stretch is left to the worker already digesting, or to the one that checks the
        // stretch the MD5 needs next.
        if (m_digesting || m_digested != index) return {};
        m_digesting = true;
    }
    while (true) {
        Encoded next;
        {
            std::lock_guard lock(m_lock);
            if (m_digested == m_count || !m_checked[m_digested]) {
                // Cleared under the same lock that found nothing ready. A stretch filed just after
                // sees the flag down and takes over; with a gap between the two steps it could be
                // left behind with no one to digest it.
                m_digesting = false;
                break;
            }
            next = std::move(*m_checked[m_digested]);
            m_checked[m_digested].reset();
        }
        // Hashing happens outside the lock, so others can go on filing stretches. m_digesting
        // keeps a second worker from adding bytes meanwhile.
        m_md5->add(next.packed);
        // The buffers go back before the count moves, so a worker woken by the new count can pick
        // them up.
        m_buffers.give(std::move(next));
        {
            std::lock_guard lock(m_lock);
            ++m_digested;
        }
        m_moved.notify_all();
    }
    // The last stretch into the digest is the last one checked: the file is complete.
    std::unique_lock lock(m_lock);
    if (m_digested < m_count) return {};
    lock.unlock();
    return finish_file();
}

std::expected<void, ExportError> StretchedFlacTrack::finish_file() {
    const auto& final_path = m_job.written.path;
    StreamInfo info;
    // Both are the full block size even if the last block is shorter, because FLAC leaves the last
    // block out of the minimum.
    info.min_block_size = kFlacBlockFrames;
    info.max_block_size = kFlacBlockFrames;
    info.min_frame_size = m_min_frame_bytes;
    info.max_frame_size = m_max_frame_bytes;
    info.sample_rate = m_format.sample_rate;
    info.channels = m_format.channels;
    info.bits = m_format.bits;
    // FLAC counts samples per channel here, which is the number of frames.
    info.total_samples = m_frames;
    info.md5 = m_md5->finish();
    const auto header = stream_header(info, m_has_blocks ? LastBlock::No : LastBlock::Yes);
    // m_head must follow the file, as check_head compares against it.
    std::copy(header.begin(), header.end(), m_head.begin());
    if (auto written = m_file->write_at(0, header); !written)
        return std::unexpected(
            ExportError::write(final_path, WriteFailure::system(written.error())));
    auto file = std::move(*m_file);
    m_file.reset();
    // The head reads back the same before the sync as after it.
    if (auto failure = check_head())
        return std::unexpected(ExportError::verify(final_path, std::move(*failure)));
    // Success here means only that the file was handed over; an error in the later sync does not
    // come back through this call.
    if (m_syncs) {
        m_syncs->add(m_job, std::move(file));
        return {};
    }
    if (auto closed = file.sync_and_close(); !closed)
        return std::unexpected(
            ExportError::write(final_path, WriteFailure::system(closed.error())));
    return {};
}

// The head, read back once STREAMINFO has its final values, must be the bytes written, and the
// file must end where its last frame does.
std::optional<std::string> StretchedFlacTrack::check_head() {
    std::vector<std::uint8_t> read(m_head.size());
    std::size_t got = 0;
    // pread may deliver less than asked or be interrupted, so it is repeated. A real error or the
    // end of the file stops the loop with `got` short, which the comparisons below count as a
    // difference.
    while (got < read.size()) {
        const ssize_t n =
            ::pread(m_read_fd, read.data() + got, read.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The MD5 follows the 4-byte marker, the 4-byte block header and 18 bytes of STREAMINFO
    // fields: 4 + 4 + 18 = 26. Its 16 bytes end at 42.
    constexpr std::size_t kDigestAt = 26;
    const auto differs_in = [&](std::size_t from, std::size_t to) {
        return got < to || !std::equal(read.begin() + static_cast<std::ptrdiff_t>(from),
                                       read.begin() + static_cast<std::ptrdiff_t>(to),
                                       m_head.begin() + static_cast<std::ptrdiff_t>(from));
    };
    if (differs_in(0, kDigestAt)) return std::string(kStreamInfoDiffers);
    if (differs_in(kDigestAt, 42)) return std::string(kMd5Differs);
    // Without metadata blocks the head is 42 bytes long, and this range is empty and passes.
    if (differs_in(42, m_head.size()))
        return decoder_text(FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA);
    // m_end is the end of the last placed stretch, so missing bytes and extra ones both fail.
    struct stat status {};
    if (::fstat(m_read_fd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) != m_end)
        return std::string(kAudioDiffers);
    return std::nullopt;
}

}  // namespace sondrel
