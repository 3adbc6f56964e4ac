#pragma once
// The pieces of the Discogs requests: query texts, cache keys and the hits as we keep them. The
// requests themselves are DiscogsClient::search, raw_release and image.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/discogs/records.hpp"
#include "core/discogs/search_criteria.hpp"

namespace sondrel {

inline constexpr std::size_t kSearchPageSize = 50;

// "name=value", each byte outside ASCII letters, digits and "-._~" as "%XX", a space as "+".
std::string query_pair(std::string_view name, std::string_view value);
std::string query_join(std::span<const std::pair<std::string, std::string>> pairs);

// The query of a vinyl search: type, format, the criteria's pairs, per_page and page.
std::string search_query(const SearchCriteria& criteria);

// 64-bit FNV-1a of the bytes as 16 lower-case hexadecimal digits.
std::string fnv1a_hex(std::string_view bytes);

// Cache keys: "discogs/releases/{id}", "discogs/search/{digest of query}",
// "discogs/images/{digest of address}".
std::string release_cache_key(std::uint64_t id);
std::string search_cache_key(std::string_view query);
std::string image_cache_key(std::string_view url);

// The hit as identification keeps it: year only when whole and not 0, country and catalogue
// number trimmed ("none" dropped), repeated labels removed.
SearchResult search_result_from_raw(RawSearchResult raw);

}  // namespace sondrel
