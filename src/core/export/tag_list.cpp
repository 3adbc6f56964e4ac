/*
 * Appends to a tag list while dropping blank values and exact repeats, so one name may hold
 * several different values, which the lookup then collects by exact, case-sensitive name in the
 * order they were added.
 */
#include "core/export/tag_list.hpp"

#include <algorithm>

#include "core/util/text.hpp"

namespace sondrel {

void add_tag(TagList& tags, std::string_view name, std::string_view value) {
    std::string_view trimmed = trim_unicode(value);
    if (trimmed.empty()) return;
    Tag tag{std::string(name), std::string(trimmed)};
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
    tags.push_back(std::move(tag));
}

std::vector<std::string> tag_values(const TagList& tags, std::string_view name) {
    std::vector<std::string> values;
    for (const Tag& tag : tags) {
        if (tag.name == name) values.push_back(tag.value);
    }
    return values;
}

}  // namespace sondrel
