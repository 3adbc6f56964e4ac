/*
 * Builds error values through factories that set the kind and only the fields that kind uses, then
 * turns them into user text on demand. The path, body and detail share one string, so the kind
 * decides how message() words it. A separate helper shortens UTF-8 text without splitting a
 * character.
 */
#include "core/discogs/discogs_error.hpp"

#include <fmt/format.h>

namespace sondrel {

DiscogsError DiscogsError::not_found(std::string path) {
    DiscogsError error(Kind::NotFound);
    error.m_text = std::move(path);
    return error;
}

DiscogsError DiscogsError::http(std::uint16_t status, std::string body) {
    DiscogsError error(Kind::Http);
    error.m_status = status;
    // Kept whole and printed whole by message(), so any shortening has to happen before this call.
    error.m_text = std::move(body);
    return error;
}

DiscogsError DiscogsError::too_large(std::uint64_t limit_bytes) {
    DiscogsError error(Kind::TooLarge);
    error.m_limit_bytes = limit_bytes;
    return error;
}

DiscogsError DiscogsError::network(std::string detail) {
    DiscogsError error(Kind::Network);
    error.m_text = std::move(detail);
    return error;
}

DiscogsError DiscogsError::unexpected(JsonError json_error) {
    DiscogsError error(Kind::Unexpected);
    error.m_json_error = std::move(json_error);
    return error;
}

std::string DiscogsError::message() const {
    switch (m_kind) {
        case Kind::Unauthorized:
            return "Discogs rejected the token (HTTP 401). Set a valid one with `sondrel config "
                   "set "
                   "discogs-token <token>`";
        case Kind::NoToken:
            return fmt::format(
                "searching Discogs needs a token. Create one at {} and set it with `sondrel config "
                "set discogs-token <token>`",
                kDiscogsTokenPage);
        case Kind::NotFound:
            return fmt::format("not found on Discogs: {}", m_text);
        case Kind::RateLimited:
            // The count is the shared constant, not something the error carries.
            return fmt::format("Discogs rate limit still exceeded after {} retries",
                               kDiscogsRetries);
        case Kind::Http:
            return fmt::format("Discogs returned HTTP {}: {}", m_status, m_text);
        case Kind::TooLarge:
            // The shift divides by 1,048,576 and rounds down: 52,428,800 bytes shows as 50.
            return fmt::format("Discogs response is too large (over {} MB)", m_limit_bytes >> 20);
        case Kind::Network:
            return fmt::format("network error talking to Discogs: {}", m_text);
        case Kind::Unexpected:
            return fmt::format("unexpected response from Discogs: {}", m_json_error.message());
        case Kind::Cancelled:
            return "cancelled";
    }
    // Reached only if the kind holds no listed value; the switch has no default, so compilers can
    // warn about an unhandled kind.
    return "cancelled";
}

// With count 1, the bytes C3 A9 21 give C3 A9: the lead byte is counted, then A9 is taken along
// uncounted. A count of zero or empty text gives an empty string.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
        ++end;
        // Continuation bytes belong to the character already counted.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(text.substr(0, end));
}

}  // namespace sondrel
