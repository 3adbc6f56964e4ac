#include "app/state/review_ticker.hpp"

#include <chrono>
#include <thread>

namespace sondrel {

void review_ticker_step(AppHolder& holder) {
    std::lock_guard lock(holder.mutex);
    try {
        holder.app.tick();
    } catch (...) {
        // A failed tick must not stop later saves; the review reports save failures itself.
    }
}

void review_ticker(std::shared_ptr<AppHolder> holder) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        review_ticker_step(*holder);
    }
}

void start_review_ticker(std::shared_ptr<AppHolder> holder) {
    std::thread(review_ticker, std::move(holder)).detach();
}

}  // namespace sondrel
