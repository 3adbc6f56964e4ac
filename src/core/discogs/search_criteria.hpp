#pragma once
// What a Discogs search looks for.

#include <string>

namespace sondrel {

enum class SearchKind { Text, Barcode, CatNo };

struct SearchCriteria {
    SearchKind kind = SearchKind::Text;
    std::string value;  // sent as it stands

    bool operator==(const SearchCriteria&) const = default;
};

}  // namespace sondrel
