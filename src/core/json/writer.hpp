#pragma once
// The few pieces of JSON text the program writes by hand (progress messages, the saved-cuts file),
// where the exact bytes matter.

#include <string>
#include <string_view>

namespace sondrel {

// Appends `text` as a JSON string literal: quotes, the short escapes, other control characters as
// \u00XX; everything else, UTF-8 included, as it stands.
void append_json_string(std::string& out, std::string_view text);

}  // namespace sondrel
