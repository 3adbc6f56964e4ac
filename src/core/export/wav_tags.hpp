#pragma once
// The tag chunks a WAV track carries after its audio: "ID3 " (an ID3v2.4 tag) and "LIST"/"INFO".

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/export/picture.hpp"
#include "core/export/tag_list.hpp"

namespace sondrel {

inline constexpr std::size_t kId3PaddingBytes = 1024;

// The "ID3 " chunk then the "LIST" chunk, each left out when it would be empty; or an error text.
std::expected<std::vector<std::vector<std::uint8_t>>, std::string> write_wav_tags(
    const TagList& tags, const CoverPicture* picture);

}  // namespace sondrel
