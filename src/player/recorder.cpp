/*
 * Each recording is a session made of a writer thread, a future for its outcome and a pair of
 * block queues linking it to the input. Starting creates the file, resets the shared figures,
 * launches the writer and links the queues last. Stopping unlinks them, joins the writer and then
 * reads the final figures; discarding and destruction go through the same path. Status, meters and
 * snapshots read the shared state through atomics or under locks, so they work with or without a
 * session.
 */
#include "player/recorder.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <system_error>

#include "player/thread_name.hpp"
#include "player/writer_thread.hpp"

namespace sondrel {

Recorder::Recorder(InputHandle input, const InputInfo& info, std::shared_ptr<RecorderShared> shared,
                   std::uint16_t bits)
    : m_input(std::move(input)),
      m_device(info.device),
      m_note(info.note),
      m_advice(info.advice),
      m_shared(std::move(shared)),
      m_rate(info.rate),
      m_bits(bits),
      m_channels(info.channels),
      m_lamps(std::make_unique<ClipLamps>()),
      m_dither(info.bits > bits),
      m_cap_bytes(kDataCapBytes) {}

Recorder::~Recorder() {
    // Moving empties the shared pointer, which marks an object with nothing left to stop or
    // release.
    if (!m_shared) return;  // moved from
    if (m_session) (void)stop();
    m_input.release();
}

std::expected<void, std::string> Recorder::start(const std::filesystem::path& path) {
    if (m_session) return std::unexpected(std::string("already recording"));
    {
        std::lock_guard guard(m_shared->error_lock);
        // Starting doesn't clear a stored error, so it keeps refusing new recordings on this
        // input.
        if (m_shared->error) return std::unexpected(*m_shared->error);
    }
    auto wav = RecordingWavWriter::create(path, m_rate, m_channels, m_bits);
    if (!wav) return std::unexpected(wav.error());

    {
        // The envelope is replaced here and not dropped by stop, so the last recording can still
        // be drawn until the next start.
        std::lock_guard guard(m_shared->envelope_lock);
        LiveEnvelope envelope;
        live_envelope_reset(envelope, m_rate, std::max<std::uint16_t>(m_channels, 1));
        m_shared->envelope = std::move(envelope);
    }
    RecorderShared& shared = *m_shared;
    shared.frames_written = 0;
    shared.overrun_frames = 0;
    shared.dropouts = 0;
    shared.clipped_samples = 0;
    shared.first_clip_frame = kNoClipFrame;
    shared.full = false;
    shared.rerouted = false;
    // The input also runs between recordings, so a flag left from then would light a lamp in the
    // new one.
    for (auto& flag : shared.clip_flags) flag = false;
    {
        std::lock_guard guard(m_lamps->lock);
        m_lamps->since = {};
    }

    // Filled blocks travel to the writer on the first queue and come back for reuse on the second.
    auto [blocks_out, blocks_in] = make_spsc_channel<AudioBlock>(kBlockQueueCapacity);
    auto [spares_out, spares_in] = make_spsc_channel<AudioBlock>(kBlockQueueCapacity);
    WriterSetup setup{m_rate, m_bits, m_channels, m_dither ? Dither::On : Dither::Off, m_cap_bytes};
    std::promise<std::expected<void, std::string>> promise;
    // The future has to be taken before the promise moves into the thread's lambda.
    auto result = promise.get_future();
    std::thread writer;
    try {
        writer = std::thread([promise = std::move(promise), blocks = std::move(blocks_in),
                              spares = std::move(spares_out), wav = std::move(*wav),
                              keep = m_shared, setup]() mutable {
            name_this_thread("sondrel-recorder");
            try {
                promise.set_value(writer_thread(std::move(blocks), std::move(spares),
                                                std::move(wav), *keep, setup));
            } catch (...) {
                // An exception leaving the thread function would end the program, so it travels
                // through the future to stop.
                promise.set_exception(std::current_exception());
            }
        });
    } catch (const std::system_error& error) {
        // The lambda was never built or has been destroyed, so the writer finished the file.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::unexpected(error.code().message());
    }

    {
        // Linked only once the writer exists and the figures are reset, so no block of this
        // recording is counted before the reset or queued without a reader.
        std::lock_guard guard(m_shared->capture_lock);
        m_shared->capture = CaptureLink{std::move(blocks_out), std::move(spares_in)};
    }
    m_session = Session{path, std::move(writer), std::move(result)};
    return {};
}

std::expected<FinishedRecording, std::string> Recorder::stop() {
    if (!m_session) return std::unexpected(std::string("not recording"));
    Session session = std::move(*m_session);
    // Moving the value out leaves the optional engaged. Clearing it now means that every later
    // error return still leaves the recorder ready for another start.
    m_session.reset();
    {
        std::lock_guard guard(m_shared->capture_lock);
        // Must come before the join: dropping the link is the only thing here that tells the
        // writer no more blocks will follow.
        m_shared->capture.reset();
    }
    session.writer.join();
    std::expected<void, std::string> outcome;
    try {
        outcome = session.result.get();
    } catch (...) {
        return std::unexpected(std::string("the recorder stopped unexpectedly"));
    }
    // Read after the join, which makes the writer's relaxed updates visible, so these are final
    // figures.
    RecorderStatus figures = status();
    if (!outcome) return std::unexpected(outcome.error());
    return FinishedRecording{session.path,
                             figures.first_clip_frame,
                             figures.error,
                             figures.frames_written,
                             figures.overrun_frames,
                             figures.dropouts,
                             figures.clipped_samples,
                             figures.rerouted,
                             figures.full};
}

std::expected<void, std::string> Recorder::discard() {
    if (!m_session) return {};
    // Copied first because stop clears the session. Its result is ignored, so the file is deleted
    // even when writing failed.
    std::filesystem::path path = m_session->path;
    (void)stop();
    std::error_code error;
    // A false result without an error means the file was already gone, which counts as success.
    if (!std::filesystem::remove(path, error) && error) {
        return std::unexpected(
            fmt::format("couldn't delete {}: {}", path.string(), error.message()));
    }
    return {};
}

RecorderStatus Recorder::status() const {
    const RecorderShared& shared = *m_shared;
    RecorderStatus status;
    status.frames_written = shared.frames_written.load(std::memory_order_relaxed);
    status.overrun_frames = shared.overrun_frames.load(std::memory_order_relaxed);
    status.dropouts = shared.dropouts.load(std::memory_order_relaxed);
    status.rerouted = shared.rerouted.load(std::memory_order_relaxed);
    status.clipped_samples = shared.clipped_samples.load(std::memory_order_relaxed);
    std::uint64_t first = shared.first_clip_frame.load(std::memory_order_relaxed);
    if (first != kNoClipFrame) status.first_clip_frame = first;
    status.full = shared.full.load(std::memory_order_relaxed);
    {
        std::lock_guard guard(m_shared->error_lock);
        status.error = m_shared->error;
    }
    // One second of 24-bit stereo at 48000 Hz gives 48000 x 2 x 3 + 44 = 288044 bytes.
    status.bytes = status.frames_written * m_channels * (m_bits / 8) + 44;
    status.recording = m_session.has_value();
    return status;
}

// Doesn't lock the lamp times itself; the caller must hold the lamps' lock, as meter_at does.
std::vector<bool> clip_lamps(Recorder& recorder, Recorder::Clock::time_point now, bool recording) {
    std::vector<bool> lit;
    auto& since = recorder.m_lamps->since;
    for (std::uint16_t c = 0; c < std::min<std::uint16_t>(recorder.m_channels, 2); ++c) {
        if (recorder.m_shared->clip_flags[c].exchange(false, std::memory_order_relaxed)) {
            since[c] = now;
        }
        bool on = false;
        if (since[c]) {
            auto passed = now > *since[c] ? now - *since[c] : Recorder::Clock::duration::zero();
            // A clip lamp stays lit for the whole recording. Afterwards the age is cut to whole
            // seconds, so 4.9 s counts as 4 and is lit, while 5.0 s is dark.
            on = recording ||
                 std::chrono::duration_cast<std::chrono::seconds>(passed) < kClipLampHold;
        }
        lit.push_back(on);
    }
    return lit;
}

Meter Recorder::meter_at(Clock::time_point now) {
    std::lock_guard guard(m_lamps->lock);
    Meter meter;
    for (std::uint16_t c = 0; c < std::min<std::uint16_t>(m_channels, 2); ++c) {
        // Taking the peak resets it, so each reading covers the time since the previous one and
        // two pollers would split the peaks between them. A peak of 0.5 reads about -6 dB; zero
        // skips the logarithm and gives the floor.
        float peak =
            std::bit_cast<float>(m_shared->peaks[c].exchange(0, std::memory_order_relaxed));
        meter.peak_db.push_back(peak > 0.0F ? std::max(20.0F * std::log10(peak), kMeterFloorDb)
                                            : kMeterFloorDb);
    }
    meter.clipped = clip_lamps(*this, now, m_session.has_value());
    return meter;
}

std::optional<Envelope> Recorder::live_snapshot() const {
    // start replaces the envelope under this same lock, so a snapshot never mixes two recordings.
    std::lock_guard guard(m_shared->envelope_lock);
    if (!m_shared->envelope) return std::nullopt;
    return live_envelope_snapshot(*m_shared->envelope);
}

bool Recorder::live_snapshot_into(Envelope& envelope) const {
    std::lock_guard guard(m_shared->envelope_lock);
    if (!m_shared->envelope) return false;
    live_envelope_snapshot_into(*m_shared->envelope, envelope);
    return true;
}

}  // namespace sondrel
