#include "app/program.hpp"

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "app/commands/command_dispatch.hpp"
#include "app/state/app.hpp"
#include "app/state/review_ticker.hpp"
#include "player/playback.hpp"

namespace sondrel {
namespace {

AppSeams program_seams() {
    AppSeams seams;
    seams.open_player = [](std::vector<std::filesystem::path> files)
        -> std::expected<std::unique_ptr<Player>, std::string> {
        return std::make_unique<AudioPlayer>(std::move(files));
    };
    return seams;
}

}  // namespace

Program program_over(App app, CommandSeams seams) {
    auto holder = std::make_shared<AppHolder>(std::move(app));
    start_review_ticker(holder);
    auto handler = std::make_shared<CommandDispatch>(holder, std::make_shared<BlockingPool>(),
                                                     std::move(seams));
    auto on_close = [holder] {
        std::lock_guard lock(holder->mutex);
        holder->app.shut_down();
    };
    return Program{std::move(handler), std::move(on_close)};
}

std::expected<Program, std::string> open_program() {
    auto app = App::open(program_seams());
    if (!app) return std::unexpected(std::move(app).error());
    return program_over(std::move(*app), default_command_seams());
}

}  // namespace sondrel
