#pragma once
// Recording tests' inputs: a synthetic source played through a real Recorder (tones and quiet
// surface noise stretch by stretch, with a scripted stream error), an App whose opener opens it,
// and a clock the test moves.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app.hpp"
#include "player/input_feed.hpp"
#include "support/temp_dir.hpp"

namespace sondrel::test {

inline constexpr std::uint32_t kRecordRate = 44100;

struct Stretch {
    double secs;
    bool tone;  // else surface noise about 60 dB down
    // Without the tone: the needle off the record (turning it over), the input's own noise about
    // 25 dB below the surface noise.
    bool lifted = false;
};

// What the opener opens and how the test steers it. The source plays the script's stretches up to
// `until` (none before the test says so), never further ahead of the writer than its queue holds.
struct ScriptedSource {
    InputInfo info{"Test input", std::nullopt, std::nullopt, kRecordRate, 2, 16};
    std::vector<Stretch> script;
    // Full-scale samples played at these frames of the script, on the left channel.
    std::vector<std::uint64_t> clip_frames;
    std::optional<StreamError> error_at_end;
    std::optional<std::string> open_error;

    std::atomic<std::size_t> until{0};
    std::atomic<std::size_t> reached{0};    // stretches pushed whole
    std::atomic<std::uint64_t> written{0};  // frames the writer has taken
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
};

// Frames of the script's first `count` stretches.
std::uint64_t script_frames(const std::vector<Stretch>& script, std::uint32_t rate,
                            std::size_t count = SIZE_MAX);

InputOpener scripted_opener(std::shared_ptr<ScriptedSource> source);

// Waits (at most a minute) until `done` holds.
void wait_until(const std::function<bool()>& done);

struct MovingClock {
    RecordClock::time_point now = RecordClock::time_point{} + std::chrono::hours(1);
};

// An App whose recordings folder is a fresh temporary folder and whose input is `source`.
class RecordFixture {
public:
    explicit RecordFixture(std::shared_ptr<ScriptedSource> source,
                           std::optional<std::string> record_dir_key = std::nullopt);

    App& app() { return *m_app; }
    const TempDir& dir() const { return m_dir; }
    std::filesystem::path folder() const { return m_dir / "records"; }
    MovingClock& clock() { return *m_clock; }
    void advance(std::chrono::milliseconds by) { m_clock->now += by; }
    ScriptedSource& source() { return *m_source; }

    // begin, job and finish of record_ready in one go.
    std::expected<RecordReady, std::string> ready();
    // Lets the script play up to stretch `until` (all by default) and waits until the writer has
    // taken it.
    void play_to(std::size_t until = SIZE_MAX);
    // Starts recording and plays the whole script.
    void record_script();

private:
    TempDir m_dir;
    std::shared_ptr<MovingClock> m_clock = std::make_shared<MovingClock>();
    std::shared_ptr<ScriptedSource> m_source;
    std::unique_ptr<App> m_app;
};

// A release of one or more sides; each track lists its whole seconds.
Release release_of_sides(const std::vector<std::pair<std::string, long>>& tracks);

}  // namespace sondrel::test
