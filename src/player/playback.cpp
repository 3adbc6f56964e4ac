/*
 * Plays ranges of recordings on a thread that owns the output stream. Callers queue commands under
 * a lock; play() waits for its reply, while stop() returns once its command is queued. The player
 * thread decodes the range, fits it to the output's rate and channels, and leaves the samples in a
 * buffer that the audio callback copies from. It pauses the stream after a spell without sound.
 * The playhead travels back through atomics, where a count of stops keeps an overtaken play from
 * publishing a position.
 */
#include "player/playback.hpp"

#include <fmt/format.h>

#include <variant>

#include "core/audio/decode.hpp"
#include "core/audio/reader.hpp"
#include "player/adapt_samples.hpp"
#include "player/open_input.hpp"

namespace sondrel {

// Moved through the queue to the player thread. Plays are answered through reply; stops and quits
// leave it unused.
struct AudioPlayer::Command {
    enum class Kind { Play, Stop, Quit };
    Kind kind = Kind::Stop;
    std::promise<std::expected<void, std::string>> reply;
    std::uint64_t index = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t stop_count = 0;  // stops asked for before this play
};

// The caller's side and the player thread's side of one player.
struct AudioPlayer::Shared {
    // Guards commands and thread_ended together, so that no command can be queued once the thread
    // has emptied the queue for the last time.
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Command> commands;
    bool thread_ended = false;

    std::atomic<std::uint64_t> index{0};
    std::atomic<std::uint64_t> frame{0};
    // stops asked for × 2, plus 1 while a playhead is published: a publication made for a play
    // that a later stop has overtaken can never succeed.
    std::atomic<std::uint64_t> published{0};
};

namespace {

using Clock = std::chrono::steady_clock;
using Reply = std::expected<void, std::string>;

// Shared by the player thread and the audio callback. The lock guards buffer and position, while
// the atomics are read without it. The buffer holds interleaved samples already fitted to the
// output, and position counts samples, not frames.
struct OutputShared {
    Clock::time_point base = Clock::now();
    std::mutex lock;
    std::optional<std::vector<float>> buffer;
    std::uint64_t position = 0;
    std::atomic<std::uint64_t> frames_played{0};
    std::atomic<std::uint64_t> last_callback_ms{0};
    std::atomic<bool> finished{true};

    std::uint64_t now_ms() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - base).count());
    }
};

// Must not wait for the player thread: if that holds the lock, or no buffer is set, the block
// stays silent. The time is stored before either check, because healthy() takes it as the sign
// that the device still asks for blocks.
void output_callback(OutputShared& out, std::span<float> block, std::uint16_t channels,
                     std::uint16_t out_channels) {
    out.last_callback_ms.store(out.now_ms(), std::memory_order_relaxed);
    std::fill(block.begin(), block.end(), 0.0F);
    std::unique_lock guard(out.lock, std::try_to_lock);
    if (!guard.owns_lock() || !out.buffer) return;
    const std::vector<float>& buffer = *out.buffer;
    std::size_t frames = channels == 0 ? 0 : block.size() / channels;
    // Device frames can be wider than the buffer's. With channels 6 and out_channels 2, frame 3
    // gets two samples at offset 18 of the block and its other four stay zero. A block longer than
    // what is left ends in silence.
    for (std::size_t f = 0; f < frames; ++f) {
        if (out.position + out_channels > buffer.size()) break;
        std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(out.position), out_channels,
                    block.begin() + static_cast<std::ptrdiff_t>(f * channels));
        out.position += out_channels;
    }
    // After 960 samples with out_channels 2, 480 frames have been handed over. The call that takes
    // the last whole frame also sets finished, without waiting for another block.
    out.frames_played.store(out.position / out_channels, std::memory_order_relaxed);
    if (out.position + out_channels > buffer.size())
        out.finished.store(true, std::memory_order_relaxed);
}

struct OutputStreamEntry {
    std::unique_ptr<AudioStream> stream;
    std::optional<std::string> device_name;
    OutputConfig config;
    // Set by the stream's error callback and read by the player thread before it reuses the
    // stream.
    std::shared_ptr<std::atomic<bool>> broken;
    // What was last asked for, which can differ from config. An unchanged request skips choosing a
    // configuration again.
    std::uint32_t requested_rate = 0;
    std::uint16_t requested_channels = 0;
    bool paused = false;
};

// What the playhead is computed from. ratio is recording frames per output frame: 44100 Hz on a
// 48000 Hz output gives 0.91875.
struct Current {
    std::uint64_t index = 0;
    std::uint64_t from = 0;
    double ratio = 1.0;
    std::uint64_t stop_count = 0;
};

// Its members are used by the player thread alone, without a lock; m_output and m_shared point to
// what other threads also reach.
class PlayerThread {
public:
    PlayerThread(std::vector<std::filesystem::path> files, std::shared_ptr<AudioHost> host,
                 PlayerTiming timing, std::shared_ptr<AudioPlayer::Shared> shared)
        : m_files(std::move(files)),
          m_host(std::move(host)),
          m_timing(timing),
          m_shared(std::move(shared)),
          m_output(std::make_shared<OutputShared>()) {}

    void run() {
        init();
        for (;;) {
            // While a playhead is out, the loop wakes every tick to refresh it. Otherwise it
            // sleeps until the stream is due to be paused, or for an hour when nothing is due. A
            // command ends the wait early.
            std::chrono::milliseconds wait = m_timing.tick;
            if (!(m_shared->published.load() & 1)) {
                wait = close_idle_stream().value_or(std::chrono::hours(1));
            }
            std::optional<AudioPlayer::Command> command = next_command(wait);
            if (!command) {
                publish_playhead();
                continue;
            }
            if (command->kind == AudioPlayer::Command::Kind::Play) {
                Reply result = start_playback(*command);
                // Done before the reply, so the playhead can already be read when play() returns.
                // After a failed play nothing is current, and this withdraws the previous one.
                publish_playhead();
                command->reply.set_value(std::move(result));
            } else if (command->kind == AudioPlayer::Command::Kind::Stop) {
                stop_playback();
                withdraw();
            } else {
                break;
            }
        }
        m_stream.reset();
    }

private:
    std::optional<AudioPlayer::Command> next_command(std::chrono::milliseconds wait) {
        std::unique_lock guard(m_shared->lock);
        // The predicate is checked before waiting, so a command queued while the thread was busy
        // is taken at once, even if its notification came too early.
        if (!m_shared->arrived.wait_for(guard, wait, [&] { return !m_shared->commands.empty(); })) {
            return std::nullopt;
        }
        AudioPlayer::Command command = std::move(m_shared->commands.front());
        m_shared->commands.pop_front();
        return command;
    }

    // Opens the output for the first file's format before any command is taken. A failure is
    // dropped here, as start_playback goes through ensure_output_stream again and reports its own.
    void init() {
        if (m_files.empty()) return;
        auto reader = open_recording(m_files.front());
        if (!reader) return;
        // Copied by value, because the reader is let go before the output is opened.
        const AudioFormat format = (*reader)->format();
        reader->reset();
        (void)ensure_output_stream(format.sample_rate, format.channels);
    }

    bool healthy() const {
        std::uint64_t now = m_output->now_ms();
        std::uint64_t last = m_output->last_callback_ms.load(std::memory_order_relaxed);
        // A callback can store a newer time between the two reads. The gap is then 0 instead of an
        // unsigned difference that wraps to a huge number.
        std::uint64_t gap = now > last ? now - last : 0;
        return gap <= static_cast<std::uint64_t>(m_timing.healthy.count());
    }

    bool sounding() const {
        return m_current && !m_output->finished.load(std::memory_order_relaxed) && healthy();
    }

    // Clears the low bit and keeps the stop count: 7 becomes 6. A failed exchange reloads state,
    // so a stop() made meanwhile is kept.
    void withdraw() {
        std::uint64_t state = m_shared->published.load();
        while ((state & 1) &&
               !m_shared->published.compare_exchange_weak(state, state & ~std::uint64_t{1})) {
        }
    }

    void publish_playhead() {
        if (!sounding()) return withdraw();
        auto played = static_cast<double>(m_output->frames_played.load(std::memory_order_relaxed));
        // Both values are stored before the bit that announces them. A play from frame 1000 with
        // ratio 0.91875 and 48000 frames played stands at 1000 + 44100 = 45100.
        m_shared->index.store(m_current->index);
        m_shared->frame.store(m_current->from + to_frames(played * m_current->ratio));
        // Only while no stop has come since this play was asked for.
        std::uint64_t expected = m_current->stop_count * 2;
        // For a play asked for after two stops, 4 becomes 5. Finding 5 means it is already
        // published and the stores above have refreshed it. Finding 6 means a later stop has
        // overtaken it.
        if (!m_shared->published.compare_exchange_strong(expected, expected | 1)) {
            if (expected != (m_current->stop_count * 2 | 1)) withdraw();
        }
    }

    // Returns how long to sleep before the next look, or none when no pause is pending. Pausing
    // keeps the stream built, so a later play can resume it.
    std::optional<std::chrono::milliseconds> close_idle_stream() {
        if (sounding()) {
            m_idle_since.reset();
            return m_timing.idle_pause;
        }
        if (!m_idle_since) m_idle_since = Clock::now();
        if (!m_stream || m_stream->paused) return std::nullopt;
        auto passed = Clock::now() - *m_idle_since;
        if (passed < m_timing.idle_pause) {
            // Rounded up, so the wait doesn't end just short of the limit: 299.4 ms left gives
            // 300, where 299 would wake the loop too soon.
            return std::chrono::ceil<std::chrono::milliseconds>(m_timing.idle_pause - passed);
        }
        if (m_stream->stream->pause()) m_stream->paused = true;
        return std::nullopt;
    }

    Reply start_playback(const AudioPlayer::Command& command) {
        // The old sound ends before decoding starts, and it doesn't come back if a later step
        // fails.
        stop_playback();
        if (command.index >= m_files.size()) {
            return std::unexpected(fmt::format("recording {} isn't loaded", command.index));
        }
        auto decoded = decode_range(m_files[command.index], command.from, command.to);
        if (!decoded) return std::unexpected(decoded.error().message());
        auto ratio_channels =
            ensure_output_stream(decoded->format.sample_rate, decoded->format.channels);
        if (!ratio_channels) return std::unexpected(ratio_channels.error());
        auto [ratio, out_channels] = *ratio_channels;
        // A range that needs no conversion is handed over as decoded, saving a copy of it.
        std::vector<float> adapted =
            decoded->format.channels == out_channels && ratio == 1.0
                ? std::move(decoded->samples)
                : adapt_samples(decoded->samples, decoded->format.channels, out_channels, ratio);
        {
            // Buffer, position and flags change under one lock, so the callback can't pair new
            // samples with an old position. A block due in this moment is silent. An empty range
            // counts as finished at once.
            std::lock_guard guard(m_output->lock);
            m_output->frames_played = 0;
            m_output->finished = adapted.empty();
            m_output->buffer = std::move(adapted);
            m_output->position = 0;
        }
        m_current = Current{command.index, command.from, ratio, command.stop_count};
        m_idle_since.reset();
        return {};
    }

    void stop_playback() {
        m_current.reset();
        std::lock_guard guard(m_output->lock);
        // The samples are freed here on the player thread, under the lock, so the callback can't
        // be reading them.
        m_output->buffer.reset();
        m_output->finished = true;
    }

    std::expected<std::pair<double, std::uint16_t>, std::string> ensure_output_stream(
        std::uint32_t rate, std::uint16_t channels) {
        DevicePtr device = m_host->default_output();
        if (!device) return std::unexpected(std::string("no audio output device"));
        std::optional<std::string> name;
        if (auto shown = device->name()) name = *shown;

        if (m_stream) {
            OutputStreamEntry& s = *m_stream;
            // A paused stream gets no callbacks, so a long gap says nothing about its health and
            // isn't counted against it. A device name that can't be read isn't taken as a change
            // of device.
            bool rebuild =
                (name && s.device_name != name) || s.broken->load() || (!s.paused && !healthy());
            // A new format alone doesn't force a rebuild. If the device would get the same rate
            // and channel count as now, the stream stays and just the ratio changes.
            if (!rebuild && (rate != s.requested_rate || channels != s.requested_channels)) {
                auto wanted = choose_output_config(*device, rate, channels);
                if (!wanted) return std::unexpected(wanted.error());
                rebuild = wanted->channels != s.config.channels || wanted->rate != s.config.rate;
            }
            if (!rebuild) {
                s.requested_rate = rate;
                s.requested_channels = channels;
                bool resumed = true;
                // If the device refuses to resume, control falls through to building a new stream.
                if (s.paused) resumed = s.stream->play().has_value();
                if (resumed) {
                    s.paused = false;
                    // The gap is counted from now on. With the time from before the pause,
                    // healthy() would fail and the new play would show no playhead until the next
                    // callback.
                    m_output->last_callback_ms = m_output->now_ms();
                    return std::pair(static_cast<double>(rate) / s.config.rate,
                                     s.config.out_channels);
                }
            }
        }
        // The old stream is gone before the new one is built, and a failure below leaves no
        // stream, so the next play starts afresh.
        m_stream.reset();

        auto config = choose_output_config(*device, rate, channels);
        if (!config) return std::unexpected(config.error());
        auto broken = std::make_shared<std::atomic<bool>>(false);
        // The callbacks hold their own references to the output state and the broken flag, so
        // neither depends on the entry's lifetime. Errors of other kinds leave the stream in use.
        auto stream = device->build_output_stream(
            config->channels, config->rate,
            [output = m_output, channels = config->channels,
             out_channels = config->out_channels](std::span<float> block) {
                output_callback(*output, block, channels, out_channels);
            },
            [broken](const StreamError& error) {
                if (error.kind == StreamErrorKind::DeviceNotAvailable ||
                    error.kind == StreamErrorKind::HostNotAvailable ||
                    error.kind == StreamErrorKind::ConfigInvalidated) {
                    broken->store(true);
                }
            });
        if (!stream) return std::unexpected(stream.error());
        if (auto started = (*stream)->play(); !started) return std::unexpected(started.error());
        m_output->last_callback_ms = m_output->now_ms();
        m_stream = std::make_unique<OutputStreamEntry>(
            OutputStreamEntry{std::move(*stream), name, *config, broken, rate, channels, false});
        return std::pair(static_cast<double>(rate) / config->rate, config->out_channels);
    }

    std::vector<std::filesystem::path> m_files;
    std::shared_ptr<AudioHost> m_host;
    PlayerTiming m_timing;
    std::shared_ptr<AudioPlayer::Shared> m_shared;
    std::shared_ptr<OutputShared> m_output;
    // Held through a pointer rather than in place: optimising, g++ 12 takes an in-place entry's
    // members for uninitialised where the thread ends, and warns.
    std::unique_ptr<OutputStreamEntry> m_stream;
    std::optional<Current> m_current;
    std::optional<Clock::time_point> m_idle_since;
};

AudioPlayer::Command quit_command() {
    AudioPlayer::Command command;
    command.kind = AudioPlayer::Command::Kind::Quit;
    return command;
}

AudioPlayer::Command stop_command() {
    AudioPlayer::Command command;
    command.kind = AudioPlayer::Command::Kind::Stop;
    return command;
}

}  // namespace

// Takes the first float range that has enough channels and contains the rate. A mono recording can
// thus get a stereo range, with out_channels 2, and a stereo one a 6-channel range, also with 2.
std::expected<OutputConfig, std::string> choose_output_config(const AudioDevice& device,
                                                              std::uint32_t rate,
                                                              std::uint16_t channels) {
    auto ranges = device.output_configs();
    if (!ranges) return std::unexpected(ranges.error());
    std::vector<ConfigRange> floats;
    for (const ConfigRange& range : *ranges) {
        if (range.format == SampleFormat::F32) floats.push_back(range);
    }
    if (floats.empty())
        return std::unexpected(std::string("the audio device doesn't take float samples"));
    auto config = [](std::uint16_t c, std::uint32_t r) {
        return OutputConfig{c, r, std::min<std::uint16_t>(c, 2)};
    };
    for (const ConfigRange& range : floats) {
        if (range.channels >= channels && range.min_rate <= rate && rate <= range.max_rate) {
            return config(range.channels, rate);
        }
    }
    // No range fits, so the one with the highest top rate is used at that rate, the later one on a
    // tie. It may have fewer channels than asked for; adapt_samples gets both counts.
    const ConfigRange* best = &floats.front();
    for (const ConfigRange& range : floats) {
        if (range.max_rate >= best->max_rate) best = &range;
    }
    return config(best->channels, best->max_rate);
}

AudioPlayer::AudioPlayer(std::vector<std::filesystem::path> paths)
    : AudioPlayer(std::move(paths), system_audio().host) {}

AudioPlayer::AudioPlayer(std::vector<std::filesystem::path> paths, std::shared_ptr<AudioHost> host,
                         PlayerTiming timing)
    : m_shared(std::make_shared<Shared>()) {
    // The thread holds the shared state by its own pointer and doesn't touch the AudioPlayer
    // itself.
    m_thread = std::thread(
        [paths = std::move(paths), host = std::move(host), timing, shared = m_shared]() mutable {
            try {
                PlayerThread(std::move(paths), std::move(host), timing, shared).run();
            } catch (...) {
                // A broken invariant ends playback, never the program; callers get "stopped".
            }
            std::lock_guard guard(shared->lock);
            // Set under the lock that play() and stop() take before queueing, so nothing can be
            // added after the queue is cleared.
            shared->thread_ended = true;
            shared->commands.clear();  // unanswered plays see their reply dropped
        });
}

AudioPlayer::~AudioPlayer() {
    {
        std::lock_guard guard(m_shared->lock);
        // Quit goes to the back of the queue, so commands queued earlier are still carried out
        // before the join returns.
        if (!m_shared->thread_ended) m_shared->commands.push_back(quit_command());
    }
    m_shared->arrived.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

std::expected<void, std::string> AudioPlayer::play(std::size_t recording, std::uint64_t from_frame,
                                                   std::uint64_t to_frame) {
    Command command;
    command.kind = Command::Kind::Play;
    command.index = recording;
    command.from = from_frame;
    command.to = to_frame;
    // Read before queueing, so a stop() made while this play waits its turn raises the count past
    // it and its playhead is not published.
    command.stop_count = m_shared->published.load() >> 1;
    std::future<Reply> answer = command.reply.get_future();
    {
        std::lock_guard guard(m_shared->lock);
        if (m_shared->thread_ended) return std::unexpected(std::string("the player has stopped"));
        m_shared->commands.push_back(std::move(command));
    }
    m_shared->arrived.notify_all();
    try {
        // Waits until the sound has been set up or has failed, not until it ends. A reply dropped
        // by an ended thread arrives as a future_error.
        return answer.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("the player has stopped"));
    }
}

void AudioPlayer::stop() {
    // One more stop, and the playhead withdrawn, in one step.
    std::uint64_t state = m_shared->published.load();
    // With two stops and a playhead out, 5 becomes 6: three stops and the low bit clear. The
    // playhead is gone at once, while the sound lasts until the player thread takes the queued
    // stop.
    while (!m_shared->published.compare_exchange_weak(state, ((state >> 1) + 1) << 1)) {
    }
    {
        std::lock_guard guard(m_shared->lock);
        if (m_shared->thread_ended) return;
        m_shared->commands.push_back(stop_command());
    }
    m_shared->arrived.notify_all();
}

std::optional<Playhead> AudioPlayer::playhead() const {
    if (!(m_shared->published.load() & 1)) return std::nullopt;
    return Playhead{static_cast<std::size_t>(m_shared->index.load()), m_shared->frame.load()};
}

}  // namespace sondrel
