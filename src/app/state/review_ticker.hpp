#pragma once
// The thread that lets an open review save its edits half a second after the last change.

#include <memory>

#include "app/state/app.hpp"

namespace sondrel {

// One wake-up: takes the lock and ticks the open review. An exception inside is swallowed, so
// that autosaving goes on.
void review_ticker_step(AppHolder& holder);

// Sleeps 100 ms, then steps, for ever.
[[noreturn]] void review_ticker(std::shared_ptr<AppHolder> holder);

// Starts the ticker on its own thread and lets it run until the process ends.
void start_review_ticker(std::shared_ptr<AppHolder> holder);

}  // namespace sondrel
