#include "app/program.hpp"

#include <mutex>
#include <utility>

#include "app/commands/command_dispatch.hpp"
#include "app/state/app.hpp"
#include "app/state/review_ticker.hpp"

namespace sondrel {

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
    auto app = App::open();
    if (!app) return std::unexpected(std::move(app).error());
    return program_over(std::move(*app), default_command_seams());
}

}  // namespace sondrel
