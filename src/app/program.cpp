#include "app/program.hpp"

#include "core/settings/config.hpp"
#include "core/settings/config_error.hpp"
#include "core/settings/folders.hpp"

namespace sondrel {
namespace {

class NoCommands final : public CommandHandler {
public:
    bool handle(CommandCall&) override { return false; }
};

}  // namespace

std::expected<Program, std::string> open_program() {
    auto paths = ConfigPaths::resolve();
    if (!paths) return std::unexpected(config_error_display(paths.error()));
    auto config = Config::parse(paths->config_file);
    if (!config) return std::unexpected(config_error_display(config.error()));
    return Program{std::make_shared<NoCommands>(), {}};
}

}  // namespace sondrel
