#pragma once
// A track's tags: Vorbis-comment names (upper case) and values, in the order they were added. The
// same list is encoded for FLAC and for WAV.

#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

struct Tag {
    std::string name;
    std::string value;
    bool operator==(const Tag&) const = default;
};

using TagList = std::vector<Tag>;

// Adds (name, value) with the value trimmed; an empty value or an exact repeat is not added.
void add_tag(TagList& tags, std::string_view name, std::string_view value);

// Every value of `name`, in order.
std::vector<std::string> tag_values(const TagList& tags, std::string_view name);

}  // namespace sondrel
