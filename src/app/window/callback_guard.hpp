#pragma once
// GLib, GTK and WebKit call the window's code from C, and an exception unwinding into C ends the
// process. The work of every such callback, and of the window's own threads, runs in a guard.

#include <cstdio>
#include <exception>
#include <utility>

namespace sondrel {

// Runs `work` and gives its result; an exception is reported on standard error, naming `what`,
// and `fallback` is given instead.
template <class Result, class Work>
Result guard_callback(const char* what, Result fallback, Work&& work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sondrel: %s stopped unexpectedly: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "sondrel: %s stopped unexpectedly\n", what);
    }
    return fallback;
}

template <class Work>
void guard_callback(const char* what, Work&& work) noexcept {
    guard_callback(what, true, [&] {
        std::forward<Work>(work)();
        return true;
    });
}

}  // namespace sondrel
