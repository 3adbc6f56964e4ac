/*
 * Fetches Discogs URLs with spaced request starts, retries and cancellation. Each attempt in get
 * first passes take_turn, which queues callers in a limiter shared under one lock; the outcome is
 * then a body, a final error, or an error that is retried after a pause. Only the starts are
 * spaced: the lock is not held during a transfer, so requests from several threads can overlap.
 * Waiting goes through the client's clock, and the caller's control is polled in the queue, during
 * the transfer and in the pauses.
 */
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
// One request per 1000 ms is 60 a minute with a token; one per 2400 ms is 25 a minute without.
constexpr nanoseconds kIntervalWithoutToken = std::chrono::milliseconds(2400);
constexpr std::uint64_t kMaxCacheTtlHours = 6;
constexpr std::size_t kErrorBodyChars = 200;

class RealClock final : public ClientClock {
public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    // Sleeps in slices of at most kCancelPollInterval, so a cancel is noticed within about that
    // time. The end is fixed beforehand, so slices that overrun don't add up. False means
    // cancelled, even for a zero duration.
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

// A request behind one whose turn is due still lets it go first; it looks again this soon.
constexpr nanoseconds kLeastQueueWait = std::chrono::milliseconds(1);

// Ends a sleep until a turn early when the caller cancels or the queue moves (a turn taken, a
// place given up), so the sleeper looks again at once.
class WakeOnMove final : public RequestControl {
public:
    WakeOnMove(RequestControl& caller, const RateLimiter& limiter, std::uint64_t seen)
        : m_caller(caller), m_limiter(limiter), m_seen(seen) {}
    bool cancelled() override { return m_caller.cancelled() || m_limiter.moves() != m_seen; }
    // Waiting for a turn is not a retry, so nothing is passed on to the caller.
    void waiting(const RetryWait&) override {}

private:
    RequestControl& m_caller;
    const RateLimiter& m_limiter;
    std::uint64_t m_seen;
};

// Saturates instead of overflowing, since repeated doubling of a large initial delay could pass
// the largest count.
nanoseconds doubled(nanoseconds delay) {
    if (delay.count() > nanoseconds::max().count() / 2) return nanoseconds::max();
    return delay * 2;
}

// Beyond 9223372036 seconds the nanosecond count would overflow, so larger values become the
// longest duration.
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
    // Steps back over continuation bytes, at most the four bytes of the longest sequence, to the
    // last lead byte. If fewer bytes follow than it announces, the sequence goes: 61 C3 is cut to
    // 61, while 61 C3 A9 stays whole.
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
    // The cut end has to go before the validity test, which would otherwise discard the whole text
    // for one split character.
    if (body.size() > max_bytes) body = without_cut_sequence(body.substr(0, max_bytes));
    if (!is_valid_utf8(body)) return {};
    return first_chars(body, kErrorBodyChars);
}

}  // namespace

// Kept behind a pointer, so the lock and the queue stay at one address when the client is moved.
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

// Returns nothing if the turn was taken at once, otherwise a ticket to pass to take_or_wait. A
// newcomer joins the queue even when a turn is due if others are waiting, so nobody is overtaken.
// Before the first request there is no last turn, and it goes straight through.
std::optional<RateLimiter::Ticket> RateLimiter::take_or_join(
    std::chrono::steady_clock::time_point now) {
    if (m_queue.empty() && (!m_last || now - *m_last >= m_min_interval)) {
        m_last = now;
        ++m_moves;
        return std::nullopt;
    }
    m_queue.push_back(m_next_ticket);
    return m_next_ticket++;
}

// Returns nothing once the ticket is first and the interval has passed, which also removes it from
// the queue; otherwise the time after which to ask again.
std::optional<nanoseconds> RateLimiter::take_or_wait(Ticket ticket,
                                                     std::chrono::steady_clock::time_point now) {
    const auto place = std::ranges::find(m_queue, ticket);
    SONDREL_ASSERT(place != m_queue.end(), "a waiting request keeps its place in the queue");
    const auto ahead = place - m_queue.begin();
    if (ahead == 0) {
        if (!m_last || now - *m_last >= m_min_interval) {
            m_last = now;
            m_queue.pop_front();
            ++m_moves;
            return std::nullopt;
        }
        return m_min_interval - (now - *m_last);
    }
    // Every request ahead still takes a turn of its own, an interval after the one before it.
    nanoseconds wait = m_min_interval * ahead;
    // With an interval of 1000 ms, two requests ahead and the last turn 300 ms ago, this is 3000 -
    // 300 = 2700 ms. If the last turn was 5000 ms ago the result is negative, and the 2000 ms for
    // the two ahead stand.
    if (m_last) wait = std::max(wait, *m_last + m_min_interval * (ahead + 1) - now);
    return std::max<nanoseconds>(wait, kLeastQueueWait);
}

void RateLimiter::leave(Ticket ticket) {
    const auto place = std::ranges::find(m_queue, ticket);
    if (place == m_queue.end()) return;
    m_queue.erase(place);
    // Counting the departure as a move wakes those behind, whose waits have become shorter.
    ++m_moves;
}

// Accepts whole seconds only. The HTTP date that Retry-After may also carry gives nothing, and get
// then keeps its own delay.
std::optional<std::uint64_t> retry_after_secs(std::string_view value) {
    value = trim_unicode(value);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t secs = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as unsigned arithmetic would wrap silently to a short wait.
        if (secs > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        secs = secs * 10 + digit;
    }
    return secs;
}

// Trailing slashes are dropped from the base URL because get expects the slash directly after it.
DiscogsClient::DiscogsClient(ClientSettings settings)
    : m_base_url(std::move(settings.base_url)),
      m_token(std::move(settings.token)),
      m_cache(std::move(settings.cache)),
      m_initial_backoff(settings.initial_backoff),
      m_max_backoff(settings.max_backoff),
      m_max_response_bytes(settings.max_response_bytes),
      m_clock(settings.clock ? std::move(settings.clock) : real_client_clock()) {
    while (m_base_url.ends_with('/')) m_base_url.pop_back();
    // An explicit interval wins over the token's. The member is asked, as the setting has been
    // moved from.
    const nanoseconds interval =
        settings.min_interval.value_or(m_token ? kIntervalWithToken : kIntervalWithoutToken);
    m_limiter = std::make_unique<Limiter>(interval);
}

// These are defined here, where Limiter is complete, as its unique_ptr needs to destroy it.
DiscogsClient::~DiscogsClient() = default;
DiscogsClient::DiscogsClient(DiscogsClient&&) noexcept = default;
DiscogsClient& DiscogsClient::operator=(DiscogsClient&&) noexcept = default;

// The environment's token comes first and is used as it stands; the one from the settings is
// trimmed, and a blank one counts as none.
DiscogsClient DiscogsClient::from_config(const ClientConfig& config, bool no_cache) {
    std::optional<std::string> token = config.environment_token;
    if (!token && config.settings_token) {
        const std::string_view trimmed = trim_unicode(*config.settings_token);
        if (!trimmed.empty()) token = std::string(trimmed);
    }
    // A missing value gives 6 hours, 48 is lowered to 6, and 2 stays 2.
    const std::uint64_t hours =
        std::min(config.cache_ttl_hours.value_or(kMaxCacheTtlHours), kMaxCacheTtlHours);
    DiscogsCache cache(config.cache_dir, std::chrono::hours(hours));
    // Runs even with no_cache, which only keeps the cache out of the client.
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

// The lock is held only to look at the queue: a request asleep until its turn reads its own cancel
// and gives up its place, and those behind it move up.
bool DiscogsClient::take_turn(RequestControl& control) const {
    Limiter& limiter = *m_limiter;
    std::optional<RateLimiter::Ticket> ticket;
    {
        PoisonableMutex::Guard hold(limiter.lock);
        ticket = limiter.limiter.take_or_join(m_clock->now());
    }
    if (!ticket) return true;
    try {
        while (!control.cancelled()) {
            std::optional<nanoseconds> wait;
            std::uint64_t seen = 0;
            {
                PoisonableMutex::Guard hold(limiter.lock);
                wait = limiter.limiter.take_or_wait(*ticket, m_clock->now());
                // Read under the same lock as the wait: a move made after the lock is released
                // differs from this count and ends the sleep at once, so no wake-up is lost.
                seen = limiter.limiter.moves();
            }
            if (!wait) return true;
            WakeOnMove wake(control, limiter.limiter, seen);
            // The result is not needed: after a full sleep, a cancel or a move, the loop checks
            // everything afresh.
            m_clock->sleep_for(*wait, wake);
        }
    } catch (...) {
        // A place left behind would hold up every request after it for good.
        PoisonableMutex::Guard hold(limiter.lock);
        limiter.limiter.leave(*ticket);
        throw;
    }
    PoisonableMutex::Guard hold(limiter.lock);
    limiter.limiter.leave(*ticket);
    return false;
}

std::expected<std::string, DiscogsError> DiscogsClient::get(std::string_view url,
                                                            RequestControl& control) const {
    // The token goes only to URLs under the base. The slash test matters: with a base ending in
    // ".com", a URL going on ".com.other/" names another host and gets no token.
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
        // The doubling delay is the default; only a 429 with a readable Retry-After replaces it.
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
                // Other statuses below 500 would be answered the same way again, so they are
                // final; from 500 up the server may recover, and the request is retried.
                if (outcome.status < 500) return std::unexpected(std::move(*retried));
                break;
            case HttpOutcome::Kind::Body:
                return std::move(outcome.body);
            // Unlike a request that got no answer, one whose body broke off is not sent again.
            case HttpOutcome::Kind::BrokenBody:
                return std::unexpected(DiscogsError::network(std::move(outcome.failure)));
            case HttpOutcome::Kind::TooLarge:
                return std::unexpected(DiscogsError::too_large(m_max_response_bytes));
        }
        // The last attempt returns its error without a pause. The outcomes that reach this line
        // have set retried; the others have returned.
        if (attempt == kDiscogsRetries) return std::unexpected(std::move(*retried));
        // The cap also holds for the server's own figure: with a cap of 60 s, a Retry-After of
        // 3600 pauses for 60 s.
        const nanoseconds pause = std::min(wait, m_max_backoff);
        if (pause > nanoseconds::zero()) control.waiting(RetryWait{reason, pause});
        if (!m_clock->sleep_for(pause, control)) return std::unexpected(DiscogsError::cancelled());
        // Doubles after a pause set by Retry-After too. From 1 s with a cap of 5 s, the default
        // pauses run 1, 2, 4, 5 s.
        delay = doubled(delay);
    }
    internal_assertion("the attempt loop returns from its last attempt");
}

}  // namespace sondrel
