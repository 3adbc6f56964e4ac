#pragma once
// What can go wrong between us and Discogs, with the exact text the user sees.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json_error.hpp"

namespace sondrel {

// Where personal access tokens are made, named in the NoToken advice.
inline constexpr std::string_view kDiscogsTokenPage = "https://www.discogs.com/settings/developers";

// How many times a failed request is tried again before its error is given up.
inline constexpr unsigned kDiscogsRetries = 3;

class DiscogsError {
public:
    enum class Kind {
        Unauthorized,
        NoToken,
        NotFound,
        RateLimited,
        Http,
        TooLarge,
        Network,
        Unexpected,
        Cancelled
    };

    static DiscogsError unauthorized() { return DiscogsError(Kind::Unauthorized); }
    static DiscogsError no_token() { return DiscogsError(Kind::NoToken); }
    static DiscogsError not_found(std::string path);
    static DiscogsError rate_limited() { return DiscogsError(Kind::RateLimited); }
    static DiscogsError http(std::uint16_t status, std::string body);
    static DiscogsError too_large(std::uint64_t limit_bytes);
    static DiscogsError network(std::string detail);
    static DiscogsError unexpected(JsonError error);
    static DiscogsError cancelled() { return DiscogsError(Kind::Cancelled); }

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_text; }            // NotFound
    const std::string& body() const { return m_text; }            // Http
    const std::string& detail() const { return m_text; }          // Network
    std::uint16_t status() const { return m_status; }             // Http
    std::uint64_t limit_bytes() const { return m_limit_bytes; }   // TooLarge
    const JsonError& json_error() const { return m_json_error; }  // Unexpected

    std::string message() const;

    bool operator==(const DiscogsError&) const = default;

private:
    explicit DiscogsError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::string m_text;
    std::uint16_t m_status = 0;
    std::uint64_t m_limit_bytes = 0;
    JsonError m_json_error;
};

// The first `count` characters (Unicode scalar values) of UTF-8 `text`, or all of it.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace sondrel
