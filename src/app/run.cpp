/*
 * Runs the program from start to exit code. The program is opened first, then the window's context
 * is built on a separate thread, and the shell runs with both until it returns. A failure at any
 * of these steps prints one line to standard error and skips the rest.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "app/window/embedded_files.hpp"
#include "app/window/shell_context.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextBuild {
    std::optional<ShellContext> context;
};

// The context is one long run of initialisation; it gets a roomy stack of its own.
std::optional<ShellContext> build_context_on_big_stack() {
    ContextBuild build;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t thread;
    int started = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* out = static_cast<ContextBuild*>(data);
            // An exception that left the thread's function would end the whole process, so it is
            // turned into an empty context that run reports.
            try {
                out->context = build_shell_context(embedded_page_files());
            } catch (const std::exception&) {
                out->context.reset();
            }
            return nullptr;
        },
        &build);
    pthread_attr_destroy(&attributes);
    SONDREL_ASSERT(started == 0, "unable to create thread with 8MiB stack");
    // The thread writes into build on this function's stack, so it must have ended before build is
    // read or goes out of scope.
    pthread_join(thread, nullptr);
    return build.context;
}

}  // namespace

int run(int argc, char** argv, const Startup& startup) {
    bool automation = false;
    // Starts at 1 because argv[0] is the program's name; other arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") automation = true;
    }

    auto program = startup.open_program();
    if (!program) {
        std::fprintf(stderr, "Sondrel can't start: %s\n", program.error().c_str());
        return 1;
    }
    std::optional<ShellContext> context = build_context_on_big_stack();
    if (!context) {
        std::fprintf(stderr, "the generated shell context failed during creation\n");
        // A context failure has its own exit code, while the other two failures return 1.
        return 101;
    }
    ShellOptions options{automation, startup.open_url, program->on_close};
    auto ran = run_shell(*context, std::move(options), program->handler);
    if (!ran) {
        std::fprintf(stderr, "error while running Sondrel: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace sondrel
