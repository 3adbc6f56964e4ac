#include "fake_input.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/input_feed.hpp"

namespace sondrel::test {
namespace {

using namespace std::chrono_literals;

// How many seconds of the record play in one second, up to this far into the run-out; from there on
// the run-out plays in real time, as long as the recording counts down to its stop. A long
// run-out would outweigh the music.
constexpr double kSpeed = 8.0;
constexpr double kFastRunOutSecs = 24.0;
constexpr std::size_t kBlockFrames = 1024;
// Well inside the writer's queue, so no block is ever dropped.
constexpr std::uint64_t kAheadFrames = 256 * kBlockFrames;

struct Stretch {
    double secs;
    bool music;
    bool lifted =
        false;  // the needle off the record: the input's own noise, far below the groove's
};

// Lead-in, A1, pause, A2, the flip (the needle lifted), B1, pause, B2; the run-out follows. The
// listed lengths of release 4242 count each track's pause after it: 24 and 15, 23 and 18.
const std::vector<Stretch> kRecord = {{2, false},        {21, true}, {3, false}, {15, true},
                                      {10, false, true}, {20, true}, {3, false}, {18, true}};

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void log_line(const std::string& line) {
    static std::mutex lock;
    const std::string path = env_text("SONDREL_TEST_INPUT_LOG");
    if (path.empty()) return;
    std::lock_guard guard(lock);
    std::ofstream(path, std::ios::app) << line << '\n';
}

// The record frame by frame: a tone about 17 dB down for the music, noise about 60 dB down for
// the rest, the same on both channels.
class RecordPlayer {
public:
    explicit RecordPlayer(std::uint32_t rate) {
        for (const Stretch& stretch : kRecord) {
            m_ends.push_back(m_ends.empty() ? 0 : m_ends.back());
            m_ends.back() += static_cast<std::uint64_t>(std::round(stretch.secs * rate));
        }
    }

    std::uint64_t frame() const { return m_frame; }
    std::uint64_t record_frames() const { return m_ends.back(); }

    void next(std::vector<float>& block) {
        block.clear();
        for (std::size_t i = 0; i < kBlockFrames; ++i, ++m_frame) {
            while (m_stretch < kRecord.size() && m_frame >= m_ends[m_stretch]) ++m_stretch;
            const bool music = m_stretch < kRecord.size() && kRecord[m_stretch].music;
            const bool lifted = m_stretch < kRecord.size() && kRecord[m_stretch].lifted;
            m_noise = m_noise * 1664525U + 1013904223U;
            const float sample =
                music ? 0.14F * static_cast<float>(std::sin(0.06 * static_cast<double>(m_frame)))
                      : (lifted ? 0.0001F : 0.002F) *
                            (static_cast<float>(m_noise >> 8) / 16777216.0F - 0.5F);
            block.push_back(sample);
            block.push_back(sample);
        }
    }

private:
    std::vector<std::uint64_t> m_ends;
    std::size_t m_stretch = 0;
    std::uint64_t m_frame = 0;
    std::uint32_t m_noise = 1;
};

void play(InputFeed& feed, const StopReceiver& stop, std::uint32_t rate) {
    RecordPlayer player(rate);
    std::vector<float> block;
    // Until a recording starts, a block of surface noise now and then keeps the meters alive;
    // the first block the writer takes starts the record.
    RecordPlayer idle(rate);
    while (feed.shared().frames_written.load() == 0) {
        if (stop.wait_for(20ms)) return;
        idle.next(block);
        feed.push(block);
    }
    const double fast_frames = static_cast<double>(player.record_frames()) + kFastRunOutSecs * rate;
    const double fast_secs = fast_frames / (kSpeed * rate);
    const auto began = std::chrono::steady_clock::now();
    while (!stop.wait_for(5ms)) {
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const auto due = static_cast<std::uint64_t>(
            secs < fast_secs ? kSpeed * rate * secs : fast_frames + (secs - fast_secs) * rate);
        while (player.frame() < due &&
               player.frame() < feed.shared().frames_written.load() + kAheadFrames) {
            player.next(block);
            feed.push(block);
        }
    }
}

}  // namespace

InputOpener fake_input_opener() {
    return [](const std::optional<std::string>&, std::uint32_t rate,
              std::uint16_t bits) -> std::expected<Recorder, std::string> {
        const std::string delay = env_text("SONDREL_TEST_INPUT_DELAY_MS");
        if (!delay.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(delay)));
        log_line("open");
        const InputInfo info{"Fake input", std::nullopt, std::nullopt, rate, 2, bits};
        return open_source_input(info, bits, 2, [rate](InputFeed& feed, const StopReceiver& stop) {
            play(feed, stop, rate);
            log_line("close");
        });
    };
}

}  // namespace sondrel::test
