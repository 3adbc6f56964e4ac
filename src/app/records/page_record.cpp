#include "app/records/page_record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sondrel::page_record_detail {

// A level is measured in single precision, so its shortest single-precision text is all it holds
// (-6.0206 rather than -6.020599842071533).
OrderedJson single_level_json(double level) {
    const auto narrow = static_cast<float>(level);
    if (!std::isfinite(narrow)) return nullptr;
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text - 1, narrow);
    if (error != std::errc{}) return json_number(level);
    *end = '\0';
    return json_number(std::strtod(text, nullptr));
}

bool is_listed(std::span<const std::string_view> texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace sondrel::page_record_detail
