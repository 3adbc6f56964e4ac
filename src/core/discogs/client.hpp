#pragma once
// The one road to the Discogs web API: base address, token, pacing between requests, retries after
// a growing delay, a size limit on answers, and the response cache. One client is shared by every
// job; only its pacing state ever changes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/discogs/cache.hpp"
#include "core/discogs/discogs_error.hpp"
#include "core/discogs/records.hpp"
#include "core/discogs/request_control.hpp"
#include "core/discogs/search_criteria.hpp"

namespace sondrel {

inline constexpr std::string_view kDiscogsApiBase = "https://api.discogs.com";
inline constexpr std::string_view kDiscogsUserAgent =
    "Sondrel/0.4.0 +https://github.com/sondrel/sondrel";
inline constexpr std::uint64_t kDefaultMaxResponseBytes = 52'428'800;  // 50 MiB
inline constexpr std::chrono::seconds kDiscogsTimeLimit{30};

// The monotonic clock and the sleeping of a client, replaceable so tests check waits without
// waiting. Both are called from several threads at once.
class ClientClock {
public:
    virtual ~ClientClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Sleeps for `duration`, asking `control` at least every kCancelPollInterval whether to stop;
    // false when it stopped because the request was cancelled.
    virtual bool sleep_for(std::chrono::nanoseconds duration, RequestControl& control) = 0;
};

// The steady clock and a real sleep.
std::shared_ptr<ClientClock> real_client_clock();

struct ClientSettings {
    std::string base_url{kDiscogsApiBase};
    std::optional<std::string> token{};
    std::optional<DiscogsCache> cache{};
    std::chrono::nanoseconds initial_backoff = std::chrono::seconds(2);
    std::chrono::nanoseconds max_backoff = std::chrono::seconds(60);
    std::optional<std::chrono::nanoseconds>
        min_interval{};  // none: 1.0 s with a token, 2.4 s without
    std::uint64_t max_response_bytes = kDefaultMaxResponseBytes;
    std::shared_ptr<ClientClock> clock{};  // none: the real one
};

// What a client is built from: the settings' and the environment's values, read by the caller so
// this module needs neither the settings nor the environment.
struct ClientConfig {
    std::optional<std::string> environment_token{};  // SONDREL_DISCOGS_TOKEN, already trimmed
    std::optional<std::string> settings_token{};     // the settings' discogs-token as stored
    std::optional<std::uint64_t> cache_ttl_hours{};  // the settings' value as stored
    std::filesystem::path cache_dir{};
    std::optional<std::string> environment_base_url{};  // SONDREL_DISCOGS_URL as set, untrimmed
};

// Lets requests go no closer together than `min_interval`, across every thread of a client, in
// the order they asked. Its calls are made under the client's "rate limiter lock"; the sleeping
// between them is not, so a request waiting its turn can still hear of its cancel.
class RateLimiter {
public:
    using Ticket = std::uint64_t;

    explicit RateLimiter(std::chrono::nanoseconds min_interval) : m_min_interval(min_interval) {}
    RateLimiter(const RateLimiter&) = delete;
    RateLimiter& operator=(const RateLimiter&) = delete;

    // Takes the turn at once when nobody waits and the interval has passed since the last turn
    // (none); otherwise a place at the back of the queue.
    std::optional<Ticket> take_or_join(std::chrono::steady_clock::time_point now);
    // Takes the turn of `ticket` when it has come at `now` (none); otherwise how long to sleep
    // before asking again, never zero.
    std::optional<std::chrono::nanoseconds> take_or_wait(Ticket ticket,
                                                         std::chrono::steady_clock::time_point now);
    // Gives up the place of `ticket` without a turn; those behind it move up.
    void leave(Ticket ticket);
    // Changes whenever a turn is taken or a place given up: a sleeper's wait may then be shorter.
    std::uint64_t moves() const { return m_moves.load(); }
    std::chrono::nanoseconds min_interval() const { return m_min_interval; }

private:
    std::optional<std::chrono::steady_clock::time_point> m_last;
    std::chrono::nanoseconds m_min_interval;
    std::deque<Ticket> m_queue;  // waiting requests, first come first
    Ticket m_next_ticket = 0;
    std::atomic<std::uint64_t> m_moves{0};
};

class DiscogsClient {
public:
    explicit DiscogsClient(ClientSettings settings);
    ~DiscogsClient();
    DiscogsClient(DiscogsClient&&) noexcept;
    DiscogsClient& operator=(DiscogsClient&&) noexcept;

    // Token: the environment's, else the settings' trimmed when not blank. Cache: in `cache_dir`,
    // fresh for min(hours, 6) h (6 h when unset), cleaned up at once, dropped when `no_cache`.
    // Base: the environment's when set and UTF-8, else the Discogs API.
    static DiscogsClient from_config(const ClientConfig& config, bool no_cache);

    // One GET with pacing, up to three retries, the token header under the API base and the size
    // limit. Safe to call from several threads at once. A cancel through `control` ends the
    // transfer or the wait under way and gives Cancelled; `control` hears of every retry wait.
    std::expected<std::string, DiscogsError> get(
        std::string_view url, RequestControl& control = no_request_control()) const;

    // A vinyl release search: at most 50 hits in the answer's order. NoToken without a token.
    std::expected<std::vector<SearchResult>, DiscogsError> search(
        const SearchCriteria& criteria, RequestControl& control = no_request_control()) const;
    // One release answer, read as the Discogs record.
    std::expected<RawRelease, DiscogsError> raw_release(
        std::uint64_t id, RequestControl& control = no_request_control()) const;
    // An image's bytes, whatever they hold.
    std::expected<std::string, DiscogsError> image(
        std::string_view url, RequestControl& control = no_request_control()) const;

    const std::string& base_url() const { return m_base_url; }
    const std::optional<std::string>& token() const { return m_token; }
    const std::optional<DiscogsCache>& cache() const { return m_cache; }
    std::chrono::nanoseconds min_interval() const;

private:
    struct Limiter;

    bool take_turn(RequestControl& control) const;
    template <class Record>
    std::expected<Record, DiscogsError> get_record_cached(
        std::string_view key, const std::string& url, JsonResult<Record> (*parse)(std::string_view),
        RequestControl& control) const;

    std::string m_base_url;
    std::optional<std::string> m_token;
    std::optional<DiscogsCache> m_cache;
    std::chrono::nanoseconds m_initial_backoff;
    std::chrono::nanoseconds m_max_backoff;
    std::uint64_t m_max_response_bytes;
    std::shared_ptr<ClientClock> m_clock;
    std::unique_ptr<Limiter> m_limiter;
};

// "Retry-After" as whole seconds: trimmed, an optional "+", then decimal digits without overflow;
// none for anything else (a date, a fraction, a sign "-", nothing).
std::optional<std::uint64_t> retry_after_secs(std::string_view value);

}  // namespace sondrel
