#include "core/discogs/client.hpp"

#include <algorithm>
#include <limits>
#include <thread>

#include "core/discogs/http_get.hpp"
#include "core/util/assert.hpp"
#include "core/util/poisonable_mutex.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds kIntervalWithToken = std::chrono::milliseconds(1000);
constexpr nanoseconds kIntervalWithoutToken = std::chrono::milliseconds(2400);
constexpr std::uint64_t kMaxCacheTtlHours = 6;
constexpr std::size_t kErrorBodyChars = 200;

class RealClock final : public ClientClock {
public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    bool sleep_for(nanoseconds duration, RequestControl& control) override {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!control.cancelled()) {
            const nanoseconds left = until - std::chrono::steady_clock::now();
            if (left <= nanoseconds::zero()) return true;
            std::this_thread::sleep_for(std::min<nanoseconds>(left, kCancelPollInterval));
        }
        return false;
    }
};

class NoControl final : public RequestControl {
public:
    bool cancelled() override { return false; }
    void waiting(const RetryWait&) override {}
};

nanoseconds doubled(nanoseconds delay) {
    if (delay.count() > nanoseconds::max().count() / 2) return nanoseconds::max();
    return delay * 2;
}

nanoseconds secs_to_wait(std::uint64_t secs) {
    constexpr std::uint64_t kLargest =
        static_cast<std::uint64_t>(nanoseconds::max().count()) / 1'000'000'000ULL;
    if (secs > kLargest) return nanoseconds::max();
    return std::chrono::seconds(static_cast<std::int64_t>(secs));
}

// A header value carrying CR, LF or NUL would split or end the request's header block.
bool fits_in_header(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Drops a UTF-8 sequence that the size cap cut off at the end.
std::string_view without_cut_sequence(std::string_view bytes) {
    std::size_t start = bytes.size();
    std::size_t back = 0;
    while (start > 0 && back < 4) {
        --start;
        ++back;
        if ((static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80) break;
    }
    if (start == bytes.size()) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return bytes.size() - start < needed ? bytes.substr(0, start) : bytes;
}

std::string error_body_text(std::string_view body, std::uint64_t max_bytes) {
    if (body.size() > max_bytes) body = without_cut_sequence(body.substr(0, max_bytes));
    if (!is_valid_utf8(body)) return {};
    return first_chars(body, kErrorBodyChars);
}

}  // namespace

struct DiscogsClient::Limiter {
    explicit Limiter(nanoseconds min_interval) : limiter(min_interval) {}
    PoisonableMutex lock{"rate limiter lock"};
    RateLimiter limiter;
};

RequestControl& no_request_control() {
    static NoControl control;
    return control;
}

std::shared_ptr<ClientClock> real_client_clock() {
    static const std::shared_ptr<ClientClock> clock = std::make_shared<RealClock>();
    return clock;
}

bool RateLimiter::wait_turn(ClientClock& clock, RequestControl& control) {
    if (m_last) {
        const nanoseconds since = clock.now() - *m_last;
        if (since < m_min_interval && !clock.sleep_for(m_min_interval - since, control))
            return false;
    }
    m_last = clock.now();
    return true;
}

std::optional<std::uint64_t> retry_after_secs(std::string_view value) {
    value = trim_unicode(value);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t secs = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (secs > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        secs = secs * 10 + digit;
    }
    return secs;
}

DiscogsClient::DiscogsClient(ClientSettings settings)
    : m_base_url(std::move(settings.base_url)),
      m_token(std::move(settings.token)),
      m_cache(std::move(settings.cache)),
      m_initial_backoff(settings.initial_backoff),
      m_max_backoff(settings.max_backoff),
      m_max_response_bytes(settings.max_response_bytes),
      m_clock(settings.clock ? std::move(settings.clock) : real_client_clock()) {
    while (m_base_url.ends_with('/')) m_base_url.pop_back();
    const nanoseconds interval =
        settings.min_interval.value_or(m_token ? kIntervalWithToken : kIntervalWithoutToken);
    m_limiter = std::make_unique<Limiter>(interval);
}

DiscogsClient::~DiscogsClient() = default;
DiscogsClient::DiscogsClient(DiscogsClient&&) noexcept = default;
DiscogsClient& DiscogsClient::operator=(DiscogsClient&&) noexcept = default;

DiscogsClient DiscogsClient::from_config(const ClientConfig& config, bool no_cache) {
    std::optional<std::string> token = config.environment_token;
    if (!token && config.settings_token) {
        const std::string_view trimmed = trim_unicode(*config.settings_token);
        if (!trimmed.empty()) token = std::string(trimmed);
    }
    const std::uint64_t hours =
        std::min(config.cache_ttl_hours.value_or(kMaxCacheTtlHours), kMaxCacheTtlHours);
    DiscogsCache cache(config.cache_dir, std::chrono::hours(hours));
    cache.cleanup();

    ClientSettings settings;
    if (config.environment_base_url && is_valid_utf8(*config.environment_base_url))
        settings.base_url = *config.environment_base_url;
    settings.token = std::move(token);
    if (!no_cache) settings.cache = std::move(cache);
    return DiscogsClient(std::move(settings));
}

std::chrono::nanoseconds DiscogsClient::min_interval() const {
    return m_limiter->limiter.min_interval();
}

bool DiscogsClient::take_turn(RequestControl& control) const {
    PoisonableMutex::Guard hold(m_limiter->lock);
    return m_limiter->limiter.wait_turn(*m_clock, control);
}

std::expected<std::string, DiscogsError> DiscogsClient::get(std::string_view url,
                                                            RequestControl& control) const {
    const bool under_base = m_token && url.size() > m_base_url.size() &&
                            url.starts_with(m_base_url) && url[m_base_url.size()] == '/';
    HttpGet request;
    request.url = std::string(url);
    request.user_agent = std::string(kDiscogsUserAgent);
    request.time_limit = kDiscogsTimeLimit;
    request.max_body_bytes = m_max_response_bytes;
    request.cancelled = [&control] { return control.cancelled(); };
    // A token that would break the header block is not sent; Discogs then answers 401.
    if (under_base && fits_in_header(*m_token)) request.authorization = "Discogs token=" + *m_token;

    nanoseconds delay = m_initial_backoff;
    for (unsigned attempt = 0; attempt <= kDiscogsRetries; ++attempt) {
        // Once cancelled, no further request is sent.
        if (control.cancelled() || !take_turn(control))
            return std::unexpected(DiscogsError::cancelled());
        HttpOutcome outcome = http_get(request);
        std::optional<DiscogsError> retried;
        nanoseconds wait = delay;
        RetryWait::Reason reason = RetryWait::Reason::Failed;
        switch (outcome.kind) {
            case HttpOutcome::Kind::Cancelled:
                return std::unexpected(DiscogsError::cancelled());
            case HttpOutcome::Kind::NoAnswer:
                retried = DiscogsError::network(std::move(outcome.failure));
                break;
            case HttpOutcome::Kind::ErrorStatus:
                if (outcome.status == 429) {
                    retried = DiscogsError::rate_limited();
                    reason = RetryWait::Reason::RateLimited;
                    if (outcome.retry_after)
                        if (auto secs = retry_after_secs(*outcome.retry_after))
                            wait = secs_to_wait(*secs);
                    break;
                }
                if (outcome.status == 401) return std::unexpected(DiscogsError::unauthorized());
                if (outcome.status == 404) {
                    std::string_view path = url;
                    if (path.starts_with(m_base_url)) path.remove_prefix(m_base_url.size());
                    return std::unexpected(DiscogsError::not_found(std::string(path)));
                }
                retried = DiscogsError::http(outcome.status,
                                             error_body_text(outcome.body, m_max_response_bytes));
                if (outcome.status < 500) return std::unexpected(std::move(*retried));
                break;
            case HttpOutcome::Kind::Body:
                return std::move(outcome.body);
            case HttpOutcome::Kind::BrokenBody:
                return std::unexpected(DiscogsError::network(std::move(outcome.failure)));
            case HttpOutcome::Kind::TooLarge:
                return std::unexpected(DiscogsError::too_large(m_max_response_bytes));
        }
        if (attempt == kDiscogsRetries) return std::unexpected(std::move(*retried));
        const nanoseconds pause = std::min(wait, m_max_backoff);
        if (pause > nanoseconds::zero()) control.waiting(RetryWait{reason, pause});
        if (!m_clock->sleep_for(pause, control)) return std::unexpected(DiscogsError::cancelled());
        delay = doubled(delay);
    }
    internal_assertion("the attempt loop returns from its last attempt");
}

}  // namespace sondrel
