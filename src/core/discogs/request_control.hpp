#pragma once
// The caller's side of a Discogs request: whether it still wants the answer, and what it hears
// while the client waits before trying again.

#include <chrono>

namespace sondrel {

// How often a transfer or a wait asks whether it was cancelled: well inside the half second in
// which a cancel must show.
inline constexpr std::chrono::milliseconds kCancelPollInterval{50};

// A wait before the next attempt of a request, and why.
struct RetryWait {
    enum class Reason {
        RateLimited,  // Discogs answered 429
        Failed        // no answer, or a server error
    };
    Reason reason = Reason::Failed;
    std::chrono::nanoseconds duration{};
    bool operator==(const RetryWait&) const = default;
};

class RequestControl {
public:
    virtual ~RequestControl() = default;
    // True once the caller no longer wants the answer; asked from the request's thread.
    virtual bool cancelled() = 0;
    // Told before every wait of a retry, with how long it lasts.
    virtual void waiting(const RetryWait& wait) = 0;
};

// Never cancelled; hears nothing.
RequestControl& no_request_control();

}  // namespace sondrel
