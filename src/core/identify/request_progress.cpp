/*
 * Turns a wait before a retry into a progress report for the job's sink.
 */
#include "core/identify/request_progress.hpp"

#include <chrono>

namespace sondrel {

void SinkRequestControl::waiting(const RetryWait& wait) {
    // Rounding up keeps a 300 ms wait from being shown as 0 seconds.
    const auto secs = std::chrono::ceil<std::chrono::seconds>(wait.duration).count();
    m_sink.report(Progress::Waiting{wait.reason == RetryWait::Reason::RateLimited
                                        ? Progress::Waiting::Reason::RateLimit
                                        : Progress::Waiting::Reason::Failed,
                                    static_cast<std::uint64_t>(secs)});
}

}  // namespace sondrel
