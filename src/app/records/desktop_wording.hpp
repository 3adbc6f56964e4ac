#pragma once
// Error texts of the core name command-line options; the window names its own controls instead.

#include <string>
#include <string_view>

namespace sondrel {

// The text with each command-line wording replaced by the window's, every occurrence, row by row
// in a fixed order; any other text comes back unchanged.
std::string desktop_error_text(std::string_view text);

}  // namespace sondrel
