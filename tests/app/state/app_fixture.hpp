#pragma once
// An App over a four-side album made once per test run, with a fake playback output and a clock
// the test moves.

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/state/app.hpp"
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
    AppFixture();

    App& app() { return *m_app; }
    FakeClock& clock() { return *m_clock; }
    const std::vector<std::filesystem::path>& files() const { return m_files; }
    const TempDir& dir() const { return m_dir; }

    // The album's sides chosen, loaded (from the run's one analysis) and its release found.
    void load_album();

private:
    TempDir m_dir;
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<App> m_app;
};

AppSeams fake_seams(std::shared_ptr<FakeClock> clock);

}  // namespace sondrel::test
