/*
 * Holds the shared rules for putting numbers, paths and error messages into replies, and for
 * turning a finished JSON value into text.
 */
#include "app/records/json_reply.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/util/text.hpp"

namespace sondrel {

std::string compact_json(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

OrderedJson json_number(double value) {
    // JSON has no notation for NaN or infinity, so null stands in for them.
    if (!std::isfinite(value)) return nullptr;
    return value;
}

std::expected<std::string, std::string> strict_path_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (!is_valid_utf8(bytes)) {
        return std::unexpected(std::string("path contains invalid UTF-8 characters"));
    }
    return bytes;
}

std::string json_error_text(std::string_view message) {
    return fmt::format("JSON error: {}", message);
}

}  // namespace sondrel
