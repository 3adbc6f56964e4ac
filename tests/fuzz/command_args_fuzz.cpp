// libFuzzer target for the page's command arguments: one call's JSON text decoded under every
// argument the commands take, as the command dispatch decodes them. Any text must give a value or
// the invalid-args text, never a crash. Build and run with tests/fuzz/run-command-args-fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/commands/command_arguments.hpp"

namespace {

// The window's lookup accepts the page's channel references; this one the first channel only.
std::expected<std::shared_ptr<sondrel::ProgressChannel>, std::string> find_channel(
    std::string_view reference) {
    if (reference != "__CHANNEL__:1") return std::unexpected(std::string("invalid channel ID"));
    return nullptr;
}

void decode_every_argument(const sondrel::CommandCall& call) {
    const sondrel::CommandArguments args(call);
    (void)args.boolean("fresh");
    (void)args.boolean("held");
    (void)args.u32("columns");
    (void)args.u64("id");
    (void)args.text("text");
    (void)args.paths("paths");
    (void)args.channel("progress");
    (void)args.settings("settings");
    (void)args.source("source");
    (void)args.write_options("options");
    if (auto action = args.action("action")) (void)sondrel::to_review_action(*action);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (auto kind : {sondrel::CommandArgs::Kind::Json, sondrel::CommandArgs::Kind::Bytes}) {
        const sondrel::CommandCall call{"fuzz", {kind, body}, find_channel, nullptr};
        decode_every_argument(call);
    }
    return 0;
}
