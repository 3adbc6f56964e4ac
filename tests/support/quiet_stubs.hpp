#pragma once
// Stand-ins for the tests and benchmarks that only need something to pass: a progress sink that
// reports nowhere and is never cancelled, and a player that plays nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/progress/progress.hpp"
#include "core/review/player.hpp"

namespace sondrel::test {

class QuietSink final : public ProgressSink {
public:
    void report(Progress) override {}
    bool cancelled() override { return false; }
};

class SilentPlayer final : public Player {
public:
    std::expected<void, std::string> play(std::size_t, std::uint64_t, std::uint64_t) override {
        return {};
    }
    void stop() override {}
    std::optional<Playhead> position() const override { return std::nullopt; }
};

}  // namespace sondrel::test
