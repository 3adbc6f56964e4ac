/*
 * Turns what the user typed into a release ID or search criteria, and finds the release for a
 * picked ID. A reference is first tried as a bare number, then as a bare master number, and only
 * then as a link cut into segments, so the cheap and unambiguous forms win. Text that fits no form
 * gives an error or an empty optional, so callers can tell it from a usable value.
 */
#include "core/identify/release_ref.hpp"

#include <algorithm>
#include <limits>

#include "core/identify/release_fetch.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// An optional "+" then ASCII digits whose value fits in 64 bits; none for anything else.
std::optional<std::uint64_t> number_of(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap unnoticed. With value
        // 1844674407370955161, the digit 5 still fits and gives the 64-bit maximum, while 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> nonzero_number_of(std::string_view text) {
    auto value = number_of(text);
    if (value && *value == 0) return std::nullopt;
    return value;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::vector<std::string_view> segments_of(std::string_view text) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // Runs one step past the last character so that the final segment is pushed too.
    // "release/12-x?y" gives "release", "12-x" and "y"; empty text gives one empty segment.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '?' || text[i] == '#') {
            segments.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

}  // namespace

std::expected<std::uint64_t, ReleaseRefError> parse_release_ref(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    auto refuse = [&](ReleaseRefError::Kind kind) {
        return std::unexpected(ReleaseRefError{kind, std::string(trimmed)});
    };

    // Brackets are stripped from each end on their own, so they need not match: "[r12" is read
    // like "[r12]".
    std::string_view core = trimmed;
    while (core.starts_with('[')) core.remove_prefix(1);
    while (core.ends_with(']')) core.remove_suffix(1);

    std::string_view number = core;
    if (number.starts_with('r') || number.starts_with('R')) number.remove_prefix(1);
    if (auto id = nonzero_number_of(number)) return *id;
    // Reached only when the text is no release number. "m678" is refused as a master here, while
    // "m0" or a lone "m" falls through to the link search and ends as NoId.
    if ((core.starts_with('m') || core.starts_with('M')) && core.size() > 1 &&
        nonzero_number_of(core.substr(1)))
        return refuse(ReleaseRefError::Kind::Master);

    const std::vector<std::string_view> segments = segments_of(trimmed);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string segment = ascii_lower(segments[i]);
        if (segment == "release" || segment == "releases") {
            // A link may end right after "release"; the empty text then holds no digits and the
            // loop goes on.
            const std::string_view next = i + 1 < segments.size() ? segments[i + 1] : "";
            // Only the leading digits count, so "12345-Some-Title" gives 12345. Segments are taken
            // from left to right: a release ID found before a master segment wins, and a master
            // segment met first refuses the link.
            if (auto id = nonzero_number_of(leading_digits(next))) return *id;
        } else if (segment == "master" || segment == "masters") {
            return refuse(ReleaseRefError::Kind::Master);
        }
    }
    return refuse(ReleaseRefError::Kind::NoId);
}

std::string_view leading_digits(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    return text.substr(0, end);
}

std::string strip_spaces_dashes(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-') out.push_back(c);
    return out;
}

std::optional<SearchCriteria> search_source(std::string_view field) {
    const std::string_view value = trim_unicode(field);
    if (value.empty()) return std::nullopt;
    return SearchCriteria{SearchKind::Text, std::string(value)};
}

std::optional<SearchCriteria> catno_source(std::string_view field) {
    const std::string_view value = trim_unicode(field);
    if (value.empty()) return std::nullopt;
    return SearchCriteria{SearchKind::CatNo, std::string(value)};
}

std::optional<SearchCriteria> barcode_source(std::string_view field) {
    std::string digits = strip_spaces_dashes(field);
    // all_of is true for an empty range, so the empty case needs its own test.
    if (digits.empty() || !std::ranges::all_of(digits, is_ascii_digit)) return std::nullopt;
    return SearchCriteria{SearchKind::Barcode, std::move(digits)};
}

std::expected<Release, DiscogsError> pick_candidate_release(std::span<const Release> releases,
                                                            const DiscogsClient& client,
                                                            std::uint64_t id,
                                                            RequestControl& control) {
    // Looks through the releases at hand first, which spares a request when the ID is among them.
    for (const Release& release : releases)
        if (release.id == id) return release;
    return fetch_release(client, id, control);
}

}  // namespace sondrel
