#pragma once
// One HTTP GET over libcurl, sorted into what the Discogs client tells apart: no answer, an error
// status, a body read whole, a body that broke off, a body over the size limit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sondrel {

struct HttpGet {
    std::string url;
    std::optional<std::string> authorization;  // the header's value; no header when none
    std::string user_agent;
    std::chrono::milliseconds time_limit{30'000};
    std::uint64_t max_body_bytes = 0;  // at most this + 1 bytes are ever read or reserved
    std::function<bool()> cancelled;   // asked every kCancelPollInterval; none: never cancelled
};

struct HttpOutcome {
    enum class Kind {
        NoAnswer,     // no HTTP answer: connection, TLS, time limit; `failure` says why
        ErrorStatus,  // status 400 or more; `body` holds what arrived, up to the limit + 1 bytes
        Body,         // status below 400 and the whole body in `body`
        BrokenBody,   // status below 400 but the body failed part way; `failure` says why
        TooLarge,     // status below 400 and more than the limit arrived
        Cancelled     // given up part way because the caller cancelled
    };
    Kind kind = Kind::NoAnswer;
    std::uint16_t status = 0;
    std::optional<std::string> retry_after;  // the header as sent, untrimmed
    std::string body;
    std::string failure;
};

// Blocks for at most the time limit, and for at most kCancelPollInterval more once cancelled. Uses
// the system's root certificates, follows up to five redirects over HTTP(S) only, and never sends
// the Authorization header to another host.
HttpOutcome http_get(const HttpGet& request);

}  // namespace sondrel
