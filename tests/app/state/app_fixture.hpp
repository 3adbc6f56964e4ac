#pragma once
// An App over a four-side album made once per test run, with a fake playback output and a clock
// the test moves.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/state/app.hpp"
#include "core/identify/identify.hpp"
#include "support/temp_dir.hpp"

namespace sondrel::test {

class FakePlayer final : public Player {
public:
    std::expected<void, std::string> play(std::size_t recording, std::uint64_t from,
                                          std::uint64_t) override {
        m_at = Playhead{recording, from};
        return {};
    }
    void stop() override { m_at.reset(); }
    std::optional<Playhead> position() const override { return m_at; }

private:
    std::optional<Playhead> m_at;
};

struct FakeClock {
    ReviewSession::Clock::time_point now =
        ReviewSession::Clock::time_point{} + std::chrono::hours(1);
};

class AppFixture {
public:
    // Discogs is asked at `discogs_base`; by default an address where nothing answers.
    explicit AppFixture(std::string discogs_base = {});

    App& app() { return m_holder->app; }
    // The App behind its lock, as the command layer reaches it.
    AppHolder& holder() { return *m_holder; }
    FakeClock& clock() { return *m_clock; }
    const std::vector<std::filesystem::path>& files() const { return m_files; }
    const TempDir& dir() const { return m_dir; }

    // The album's sides chosen, loaded (from the run's one analysis) and its release found.
    void load_album();

private:
    TempDir m_dir;
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<AppHolder> m_holder;
};

// A fake playback output, the test's clock, and a Discogs client at `discogs_base` that retries
// at once (an address where nothing answers when empty).
AppSeams fake_seams(std::shared_ptr<FakeClock> clock, std::string discogs_base = {});

// The album's release as identification would hand it over.
IdentifyOutcome found_outcome(Release release);

// Keeps every message a job sends; it may stand in for the page while the job runs.
class MessageLog final : public ProgressChannel {
public:
    bool send(std::string json) override;
    std::vector<std::string> messages() const;

    // Called with each message before it is kept.
    std::function<void(const std::string&)> on_message;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

}  // namespace sondrel::test
