/*
 * Builds the query texts and cache keys for searches, releases and images, and carries out the
 * requests. A search or release goes through get_record_cached, which tries the cache, then the
 * network, and stores a fetched answer only once it has parsed; images take a shorter path without
 * parsing. The text from search_query serves both as part of the address and, hashed, as the cache
 * key, so a change to its pairs or their order also leaves earlier cached searches unused. Raw
 * hits are cleaned up after the cache, which therefore holds answers as they were received.
 */
#include "core/discogs/requests.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/discogs/client.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// These are the standard 64-bit FNV parameters. Other values would give every search and image a
// new key, and entries already cached would no longer be found.
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::string_view kJson = "json";
constexpr std::string_view kBin = "bin";

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Works byte by byte, so a UTF-8 letter of two bytes becomes two escapes: "é" is C3 A9 and gives
// "%C3%A9". A literal "+" is escaped as "%2B", which keeps it distinct from a space.
void encode_into(std::string& out, std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (char ch : text) {
        // Bytes from 0x80 up are negative where char is signed, and shifting or masking them as
        // such would give a wrong index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
}

// A text of only whitespace counts as absent, so callers never see an empty string in the
// optional.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = trim_unicode(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool equals_none_ignoring_ascii_case(std::string_view text) {
    return text.size() == 4 &&
           std::ranges::equal(text, std::string_view("none"), [](char a, char b) {
               // Only the left side is folded, as the literal is already lower case: 'N' is 78,
               // and 78 + 32 is 110, 'n'.
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
           });
}

// Accepts a whole number or a text of digits. 1973, "1973" and " +1973 " all give 1973; 0, "0000",
// "1973-05", 1973.5 and negative numbers give nothing.
std::optional<std::uint32_t> year_of(const std::optional<nlohmann::ordered_json>& value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned() || value->is_number_integer()) {
        // is_number_integer is true for unsigned values too, so the sign is looked at only for
        // those stored as signed.
        if (value->is_number_integer() && !value->is_number_unsigned() &&
            value->get<std::int64_t>() < 0)
            return std::nullopt;
        const auto year = value->get<std::uint64_t>();
        if (year == 0 || year > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(year);
    }
    if (!value->is_string()) return std::nullopt;
    std::string_view text = trim_unicode(value->get_ref<const std::string&>());
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t year = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        year = year * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps year below 2^32 before the next multiplication, so a
        // long run of digits can't wrap the 64-bit value back into range.
        if (year > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    if (year == 0) return std::nullopt;
    return static_cast<std::uint32_t>(year);
}

}  // namespace

std::string query_pair(std::string_view name, std::string_view value) {
    std::string out;
    encode_into(out, name);
    out.push_back('=');
    encode_into(out, value);
    return out;
}

std::string query_join(std::span<const std::pair<std::string, std::string>> pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // A finished pair holds at least its "=", so an empty `out` can only mean the first pair.
        if (!out.empty()) out.push_back('&');
        out += query_pair(name, value);
    }
    return out;
}

std::string search_query(const SearchCriteria& criteria) {
    std::vector<std::pair<std::string, std::string>> pairs = {{"type", "release"},
                                                              {"format", "Vinyl"}};
    switch (criteria.kind) {
        case SearchKind::Text: {
            // Splits at the first " - " only: "A - B - C" gives artist "A" and title "B - C",
            // while "Hi-Fi" has no spaces around its dash and isn't split. When either side is
            // blank, as in " - B", the whole value goes out as "q" instead.
            const std::size_t separator = criteria.value.find(" - ");
            if (separator != std::string::npos) {
                const std::string_view whole = criteria.value;
                const std::string_view artist = trim_unicode(whole.substr(0, separator));
                const std::string_view title = trim_unicode(whole.substr(separator + 3));
                if (!artist.empty() && !title.empty()) {
                    pairs.emplace_back("artist", std::string(artist));
                    pairs.emplace_back("release_title", std::string(title));
                    break;
                }
            }
            pairs.emplace_back("q", criteria.value);
            break;
        }
        case SearchKind::Barcode:
            pairs.emplace_back("barcode", criteria.value);
            break;
        case SearchKind::CatNo:
            pairs.emplace_back("catno", criteria.value);
            break;
    }
    // Must agree with kSearchPageSize, at which search cuts the hits; raising this number alone
    // would fetch hits that are then dropped.
    pairs.emplace_back("per_page", "50");
    pairs.emplace_back("page", "1");
    return query_join(pairs);
}

std::string fnv1a_hex(std::string_view bytes) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (char c : bytes) {
        // The cast keeps a high byte from being sign-extended, which would flip the upper 56 bits
        // of the hash as well. The multiplication is meant to wrap modulo 2^64.
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return fmt::format("{:016x}", hash);
}

std::string release_cache_key(std::uint64_t id) {
    return fmt::format("discogs/releases/{}", id);
}

std::string search_cache_key(std::string_view query) {
    return fmt::format("discogs/search/{}", fnv1a_hex(query));
}

std::string image_cache_key(std::string_view url) {
    return fmt::format("discogs/images/{}", fnv1a_hex(url));
}

SearchResult search_result_from_raw(RawSearchResult raw) {
    SearchResult hit;
    hit.id = raw.id;
    hit.title = std::move(raw.title);
    hit.year = year_of(raw.year);
    hit.country = trimmed_or_none(raw.country);
    hit.format = std::move(raw.format);
    // The first of equal labels stays and the order is kept: X, Y, X becomes X, Y. The comparison
    // is exact, so labels differing in case both remain.
    for (std::string& label : raw.label)
        if (std::ranges::find(hit.label, label) == hit.label.end())
            hit.label.push_back(std::move(label));
    hit.catno = trimmed_or_none(raw.catno);
    // Runs after trimming, so " None " is dropped as well.
    if (hit.catno && equals_none_ignoring_ascii_case(*hit.catno)) hit.catno.reset();
    return hit;
}

// A cache miss, a failed read, invalid UTF-8 and a parse error all fall through to the fetch.
// `control` goes only to get, so a cache hit is returned without asking whether the caller
// cancelled.
template <class Record>
std::expected<Record, DiscogsError> DiscogsClient::get_record_cached(
    std::string_view key, const std::string& url, JsonResult<Record> (*parse)(std::string_view),
    RequestControl& control) const {
    // A cached answer counts only when it still reads as the record: a broken one is fetched again.
    if (m_cache) {
        if (auto cached = m_cache->read(key, kJson, m_max_response_bytes);
            cached && is_valid_utf8(*cached)) {
            if (auto record = parse(*cached)) return std::move(*record);
        }
    }
    auto body = get(url, control);
    if (!body) return std::unexpected(std::move(body).error());
    if (!is_valid_utf8(*body))
        return std::unexpected(
            DiscogsError::network("response isn't UTF-8: invalid byte sequence"));
    auto record = parse(*body);
    if (!record) return std::unexpected(DiscogsError::unexpected(std::move(record).error()));
    // Only an answer that read as the record is kept, so a maintenance page never sticks.
    if (m_cache) (void)m_cache->write(key, kJson, *body);
    return std::move(*record);
}

std::expected<std::vector<SearchResult>, DiscogsError> DiscogsClient::search(
    const SearchCriteria& criteria, RequestControl& control) const {
    // Comes before the cache lookup, so without a token even a cached search isn't answered.
    if (!m_token) return std::unexpected(DiscogsError::no_token());
    const std::string query = search_query(criteria);
    auto page = get_record_cached<RawSearchPage>(
        search_cache_key(query), fmt::format("{}/database/search?{}", m_base_url, query),
        parse_search_page_json, control);
    if (!page) return std::unexpected(std::move(page).error());
    std::vector<SearchResult> hits;
    // The answer may hold more or fewer hits than asked for; the smaller count bounds both the
    // reservation and the loop.
    const std::size_t count = std::min(page->results.size(), kSearchPageSize);
    hits.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        hits.push_back(search_result_from_raw(std::move(page->results[i])));
    return hits;
}

std::expected<RawRelease, DiscogsError> DiscogsClient::raw_release(std::uint64_t id,
                                                                   RequestControl& control) const {
    return get_record_cached<RawRelease>(release_cache_key(id),
                                         fmt::format("{}/releases/{}", m_base_url, id),
                                         parse_release_json, control);
}

// Image bytes have no record to be parsed into, so whatever the cache returns for the key is the
// answer. The given address is fetched as it stands, without m_base_url.
std::expected<std::string, DiscogsError> DiscogsClient::image(std::string_view url,
                                                              RequestControl& control) const {
    const std::string key = image_cache_key(url);
    if (m_cache)
        if (auto cached = m_cache->read(key, kBin, m_max_response_bytes)) return std::move(*cached);
    auto bytes = get(url, control);
    if (!bytes) return bytes;
    if (m_cache) (void)m_cache->write(key, kBin, *bytes);
    return bytes;
}

}  // namespace sondrel
