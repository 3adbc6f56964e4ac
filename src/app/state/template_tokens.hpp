#pragma once
// The placeholders a template text uses, for the write screen's check of a typed template.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

// The template's error text, or the names found in braces in the raw text, in a fixed order.
std::expected<std::vector<std::string>, std::string> validate_template_text(std::string_view text);

}  // namespace sondrel
