/*
 * Moves single JSON values from a reader into the caller's variables. Each function reads first
 * and assigns only after success, so a failed read leaves `out` as it was and passes the reader's
 * error on. The optional variants ask for a null before reading; a null clears `out`.
 */
#include "core/json/record.hpp"

namespace sondrel {

JsonResult<void> read_text_into(JsonReader& reader, std::string& out) {
    auto text = reader.read_string();
    if (!text) return std::unexpected(std::move(text).error());
    out = std::move(*text);
    return {};
}

JsonResult<void> read_optional_text_into(JsonReader& reader, std::optional<std::string>& out) {
    auto is_null = reader.skip_null();
    if (!is_null) return std::unexpected(std::move(is_null).error());
    if (*is_null) {
        out.reset();
        return {};
    }
    // Reading on from here works because skip_null consumes no part of a value that is not null.
    auto text = reader.read_string();
    if (!text) return std::unexpected(std::move(text).error());
    out = std::move(*text);
    return {};
}

JsonResult<void> read_text_list_into(JsonReader& reader, std::vector<std::string>& out) {
    // Elements gather in a local list, so an error halfway through leaves `out` whole, and success
    // replaces its old contents instead of adding to them. An empty array gives an empty list.
    std::vector<std::string> list;
    auto read = read_list(reader, [&]() -> JsonResult<void> {
        auto text = reader.read_string();
        if (!text) return std::unexpected(std::move(text).error());
        list.push_back(std::move(*text));
        return {};
    });
    if (!read) return read;
    out = std::move(list);
    return {};
}

JsonResult<void> read_u64_into(JsonReader& reader, std::uint64_t& out) {
    auto value = reader.read_u64();
    if (!value) return std::unexpected(std::move(value).error());
    out = *value;
    return {};
}

JsonResult<void> read_optional_u64_into(JsonReader& reader, std::optional<std::uint64_t>& out) {
    auto is_null = reader.skip_null();
    if (!is_null) return std::unexpected(std::move(is_null).error());
    if (*is_null) {
        out.reset();
        return {};
    }
    auto value = reader.read_u64();
    if (!value) return std::unexpected(std::move(value).error());
    out = *value;
    return {};
}

JsonResult<void> read_optional_u32_into(JsonReader& reader, std::optional<std::uint32_t>& out) {
    auto is_null = reader.skip_null();
    if (!is_null) return std::unexpected(std::move(is_null).error());
    if (*is_null) {
        out.reset();
        return {};
    }
    auto value = reader.read_u32();
    if (!value) return std::unexpected(std::move(value).error());
    out = *value;
    return {};
}

}  // namespace sondrel
