#pragma once
// Every command reaches the App under its one lock, and holds it only for its own work.

#include <mutex>
#include <utility>

#include "app/state/app.hpp"

namespace sondrel {

// Runs `work` on the App with the lock held and gives back what it returns.
template <class Work>
decltype(auto) with_app(AppHolder& holder, Work&& work) {
    std::lock_guard lock(holder.mutex);
    return std::forward<Work>(work)(holder.app);
}

}  // namespace sondrel
