#pragma once
// Text helpers: Unicode-aware trimming and the lossy display of bytes that are not valid UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace sondrel {

// Removes characters with the Unicode White_Space property at both ends. Invalid UTF-8 is kept.
std::string_view trim_unicode(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Every letter lower-cased by the Unicode simple case mapping; invalid UTF-8 is kept as it is.
std::string lower_unicode(std::string_view text);

// How a path is shown to the user: its bytes, invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The path's last component as it is shown ("a/b/" names "b"), invalid UTF-8 as U+FFFD; "" when
// there is none ("/", "a/..").
std::string file_name_text(const std::filesystem::path& path);

}  // namespace sondrel
