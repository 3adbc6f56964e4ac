/*
 * Plays a scripted sound into a real recorder and builds an App around it. The test and the
 * playing loop share one ScriptedSource and talk through its atomics: the test raises `until`, the
 * loop pushes blocks up to that stretch and publishes `reached` and `written`, and play_to waits
 * for both. The loop keeps only a bounded lead over the writer, so a long script can play faster
 * than real time without overfilling the queue. The App's clock is separate and moves only when
 * the test advances it.
 */
#include "record_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "app/state/app_fixture.hpp"

namespace sondrel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockFrames = 1024;
// Well inside the writer's queue of 1024 blocks, so nothing is ever dropped.
constexpr std::uint64_t kAheadFrames = 256 * kBlockFrames;

// Plays the script frame by frame: a tone at about -20 dB, or noise about 60 dB down (or, with the
// needle lifted, about 85 dB down).
class ScriptPlayer {
public:
    // Only a reference is kept, so the source has to outlive the player.
    ScriptPlayer(const ScriptedSource& source) : m_source(source) {}

    std::size_t stretch() const { return m_stretch; }

    // Appends up to `frames` interleaved frames of the stream's channels, ending at stretch
    // `until`.
    void next(std::vector<float>& out, std::size_t frames, std::size_t until) {
        // Taking the smaller bound keeps m_stretch a valid index even when `until` is SIZE_MAX.
        const auto done = [&] { return m_stretch >= std::min(until, m_source.script.size()); };
        const std::uint16_t channels = m_source.info.channels;
        const double rate = m_source.info.rate;
        for (std::size_t i = 0; i < frames && !done(); ++i) {
            const Stretch& stretch = m_source.script[m_stretch];
            // The unsigned product wraps and the seed is fixed, so the noise is the same on each
            // run. It advances during tones too, which ties its value to the frame number alone.
            m_noise = m_noise * 1664525U + 1013904223U;
            // The upper 24 bits fit a float exactly and give a value from -0.5 up to, but not
            // including, 0.5.
            const float noise = static_cast<float>(m_noise >> 8) / 16777216.0F - 0.5F;
            float sample =
                stretch.tone
                    ? 0.14F * static_cast<float>(std::sin(0.06 * static_cast<double>(m_frame)))
                    : (stretch.lifted ? 0.0001F : 0.002F) * noise;
            const bool clip =
                std::ranges::find(m_source.clip_frames, m_frame) != m_source.clip_frames.end();
            for (std::uint16_t c = 0; c < channels; ++c)
                out.push_back(clip && c == 0 ? 1.0F : sample);
            ++m_frame;
            // Rounds as script_frames does, so the two agree on where a stretch of at least one
            // frame ends.
            if (static_cast<double>(++m_in_stretch) >= std::round(stretch.secs * rate)) {
                ++m_stretch;
                m_in_stretch = 0;
            }
        }
    }

    std::uint64_t frame() const { return m_frame; }

private:
    const ScriptedSource& m_source;
    std::size_t m_stretch = 0;
    std::uint64_t m_in_stretch = 0;
    std::uint64_t m_frame = 0;
    std::uint32_t m_noise = 1;
};

// Runs until a stop is requested, looking for a new `until` about every 200 microseconds. The lead
// is checked before each block, so it can pass kAheadFrames by at most 1023 frames.
void play(ScriptedSource& source, InputFeed& feed, const StopReceiver& stop) {
    ScriptPlayer player(source);
    std::vector<float> block;
    bool reported = false;
    while (!stop.wait_for(std::chrono::microseconds(200))) {
        source.written = feed.shared().frames_written.load();
        const std::size_t until = std::min(source.until.load(), source.script.size());
        while (player.stretch() < until &&
               player.frame() < feed.shared().frames_written.load() + kAheadFrames) {
            block.clear();
            player.next(block, kBlockFrames, until);
            feed.push(block);
        }
        // The error follows the last block and is reported once. It goes out before `reached` is
        // stored, so a test that sees the whole script reached knows the error has been reported.
        if (player.stretch() == source.script.size() && source.error_at_end && !reported) {
            feed.report(*source.error_at_end);
            reported = true;
        }
        source.reached = player.stretch();
    }
}

}  // namespace

// Rounds stretch by stretch, not the sum: at a rate of 10, two stretches of 0.25 s make 3 + 3 = 6
// frames, while 0.5 s at once would make 5.
std::uint64_t script_frames(const std::vector<Stretch>& script, std::uint32_t rate,
                            std::size_t count) {
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < count && i < script.size(); ++i) {
        frames += static_cast<std::uint64_t>(std::round(script[i].secs * rate));
    }
    return frames;
}

// Ignores the asked device and rate and takes only the bits from the caller. The playing callback
// holds its own shared pointer, which keeps the source alive while play refers to it.
InputOpener scripted_opener(std::shared_ptr<ScriptedSource> source) {
    return [source](const std::optional<std::string>&, std::uint32_t,
                    std::uint16_t bits) -> std::expected<Recorder, std::string> {
        if (source->open_error) return std::unexpected(*source->open_error);
        ++source->opened;
        return open_source_input(source->info, bits, source->info.channels,
                                 [source](InputFeed& feed, const StopReceiver& stop) {
                                     play(*source, feed, stop);
                                     ++source->closed;
                                 });
    };
}

// A timeout fails the test but returns only from this function, so the caller carries on after it.
void wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited a minute in vain";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RecordFixture::RecordFixture(std::shared_ptr<ScriptedSource> source,
                             std::optional<std::string> record_dir_key)
    : m_source(std::move(source)) {
    fs::create_directories(folder());
    fs::create_directories(m_dir / "config");
    const fs::path config = m_dir / "config" / "config.toml";
    // dump() quotes the path and escapes it for the config file. The temporary stream closes at
    // the end of this statement, so the file is complete before from_config reads it.
    std::ofstream(config) << "record-dir = "
                          << nlohmann::json(record_dir_key.value_or(folder().string())).dump()
                          << "\n";
    AppSeams seams;
    seams.open_player =
        [](std::vector<fs::path>) -> std::expected<std::unique_ptr<Player>, std::string> {
        return std::make_unique<FakePlayer>();
    };
    seams.now = [clock = m_clock] { return clock->now; };
    seams.open_input = scripted_opener(m_source);
    auto app = App::from_config(ConfigPaths{config, m_dir / "cache"}, std::move(seams));
    // A constructor can't use gtest's ASSERT macros, so a failed setup is thrown.
    if (!app) throw std::runtime_error(app.error());
    m_app = std::make_unique<App>(std::move(*app));
}

std::expected<RecordReady, std::string> RecordFixture::ready() {
    auto input = m_app->begin_record_ready();
    if (!input) return std::unexpected(input.error());
    auto opened = record_ready_job(std::move(*input));
    if (!opened) return std::unexpected(opened.error());
    return m_app->finish_record_ready(std::move(*opened));
}

// `until` is clamped first, since `reached` can't pass the script's size. Both waits are needed:
// `reached` says the blocks were pushed, `written` that the writer has taken them.
void RecordFixture::play_to(std::size_t until) {
    until = std::min(until, m_source->script.size());
    m_source->until = until;
    const std::uint64_t frames = script_frames(m_source->script, m_source->info.rate, until);
    wait_until(
        [&] { return m_source->reached.load() >= until && m_source->written.load() >= frames; });
}

void RecordFixture::record_script() {
    auto started = m_app->record_start();
    ASSERT_TRUE(started) << started.error();
    play_to();
}

Release release_of_sides(const std::vector<std::pair<std::string, long>>& tracks) {
    Release release;
    release.id = 4242;
    release.artist = "The Testers";
    release.title = "Tones";
    release.url = release_url(release.id);
    for (const auto& [position, secs] : tracks) {
        Track track;
        track.position = position;
        track.title = "Song " + position;
        // A negative length makes a track without a listed duration; 0 is a real duration of zero.
        if (secs >= 0) {
            track.duration = std::chrono::seconds(secs);
            track.duration_source = DurationSource::Discogs;
        }
        release.tracks.push_back(std::move(track));
    }
    return release;
}

}  // namespace sondrel::test
