#pragma once
// What identification starts from, read from what the user typed: a release reference (an ID, an
// "r"-number, either in brackets, or a link to a release page), or a search's criteria.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/discogs/client.hpp"
#include "core/discogs/search_criteria.hpp"
#include "core/release/release.hpp"

namespace sondrel {

struct IdentifySource {
    // A release reference as the user gave it.
    struct Release {
        std::string reference;
        bool operator==(const Release&) const = default;
    };
    struct Search {
        SearchCriteria criteria;
        bool operator==(const Search&) const = default;
    };
    // The saved cuts of the loaded recordings, else texts guessed from their names.
    struct Guess {
        bool operator==(const Guess&) const = default;
    };

    std::variant<Release, Search, Guess> value;
    bool operator==(const IdentifySource&) const = default;
};

// Why a reference names no release; `reference` is the text trimmed, brackets and all.
struct ReleaseRefError {
    enum class Kind { Master, NoId };
    Kind kind = Kind::NoId;
    std::string reference;
    bool operator==(const ReleaseRefError&) const = default;
};

// The release ID (never 0) a reference names: "12345", "r12345", "[R12345]", "+12345", or a link
// holding "/release/12345…" or "/releases/12345…". Masters ("m678", "…/master/5") are refused.
std::expected<std::uint64_t, ReleaseRefError> parse_release_ref(std::string_view text);

// The run of ASCII digits at the start ("12ab" → "12").
std::string_view leading_digits(std::string_view text);

// The text without spaces (U+0020) and hyphen-minus signs.
std::string strip_spaces_dashes(std::string_view text);

// The page's fields as search criteria; none for an empty field. A barcode must be ASCII digits
// once spaces and dashes are gone: other white space makes it invalid.
std::optional<SearchCriteria> search_source(std::string_view field);
std::optional<SearchCriteria> catno_source(std::string_view field);
std::optional<SearchCriteria> barcode_source(std::string_view field);

// The picked candidate's release: a copy from those fetched by the last identification when there,
// else fetched (perhaps from the cache).
std::expected<Release, DiscogsError> pick_candidate_release(
    std::span<const Release> releases, const DiscogsClient& client, std::uint64_t id,
    RequestControl& control = no_request_control());

}  // namespace sondrel
