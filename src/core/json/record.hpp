#pragma once
// Reading a record with known keys: objects by key, arrays by field order. Unknown keys are skipped
// (and may repeat), a known key twice fails, required keys must be present.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.hpp"

namespace sondrel {

struct RecordShape {
    std::string_view expected;  // "struct RawLabel": what a value of another type is refused for
    std::string_view
        array_form;  // "struct RawLabel with 2 elements": what a short array is refused for
    std::span<const std::string_view> keys;  // in field order; at most 32
    std::uint32_t required_mask = 0;         // bit i set: keys[i] is required
};

// Reads one record; `read_field(i)` reads the value of field i at the reader's position. Fields
// that never come keep whatever the caller initialised them with.
template <class ReadField>
JsonResult<void> read_record(JsonReader& reader, const RecordShape& shape, ReadField&& read_field) {
    auto form = reader.begin_record(shape.expected);
    if (!form) return std::unexpected(std::move(form).error());
    const std::size_t field_count = shape.keys.size();
    if (*form == RecordForm::Array) {
        for (std::size_t i = 0; i < field_count; ++i) {
            auto more = reader.next_element();
            if (!more) return std::unexpected(std::move(more).error());
            if (!*more) {
                if ((shape.required_mask >> i) != 0) {
                    return std::unexpected(reader.invalid_length(i, shape.array_form));
                }
                return {};
            }
            auto field = read_field(i);
            if (!field) return field;
        }
        return reader.end_array_exactly();
    }
    std::uint32_t seen = 0;
    while (true) {
        auto key = reader.next_key();
        if (!key) return std::unexpected(std::move(key).error());
        if (!*key) break;
        std::size_t index = field_count;
        for (std::size_t i = 0; i < field_count; ++i) {
            if (shape.keys[i] == **key) {
                index = i;
                break;
            }
        }
        if (index == field_count) {
            auto skipped = reader.skip_value();
            if (!skipped) return skipped;
            continue;
        }
        const std::uint32_t bit = std::uint32_t{1} << index;
        if (seen & bit) return std::unexpected(reader.duplicate_field(shape.keys[index]));
        seen |= bit;
        auto field = read_field(index);
        if (!field) return field;
    }
    const std::uint32_t missing = shape.required_mask & ~seen;
    for (std::size_t i = 0; i < field_count; ++i) {
        if ((missing >> i) & 1U) return std::unexpected(reader.missing_field(shape.keys[i]));
    }
    return {};
}

// A JSON array whose every element `read_element()` reads.
template <class ReadElement>
JsonResult<void> read_list(JsonReader& reader, ReadElement&& read_element) {
    auto begun = reader.begin_array();
    if (!begun) return begun;
    while (true) {
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) return {};
        auto element = read_element();
        if (!element) return element;
    }
}

// The small field readers every record uses; each stores into `out` on success.
JsonResult<void> read_text_into(JsonReader& reader, std::string& out);
JsonResult<void> read_optional_text_into(JsonReader& reader, std::optional<std::string>& out);
JsonResult<void> read_text_list_into(JsonReader& reader, std::vector<std::string>& out);
JsonResult<void> read_u64_into(JsonReader& reader, std::uint64_t& out);
JsonResult<void> read_optional_u64_into(JsonReader& reader, std::optional<std::uint64_t>& out);
JsonResult<void> read_optional_u32_into(JsonReader& reader, std::optional<std::uint32_t>& out);

}  // namespace sondrel
