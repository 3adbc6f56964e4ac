#pragma once
// A strict pull reader over JSON text held in memory. It reads values one at a time straight into
// the caller's records, builds no tree, and reports every problem with the line and column where it
// stood. Unknown values are skipped without recursion, so any nesting depth is safe to skip; values
// the caller reads (objects, arrays, JSON values) draw on a nesting budget instead.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_error.hpp"

namespace sondrel {

// What the next value is, judged by its first character.
enum class JsonKind { Null, Bool, Number, String, Array, Object };

// A JSON number as its text gives it: a whole number that fits 64 bits is unsigned when not
// negative and signed otherwise; anything with a fraction or an exponent, or too large, is floating
// point.
struct JsonNumber {
    enum class Type { Unsigned, Signed, Float };
    Type type = Type::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
};

enum class RecordForm { Object, Array };

template <class T>
using JsonResult = std::expected<T, JsonError>;

class JsonReader {
public:
    static constexpr std::uint32_t kDefaultDepthBudget = 128;

    // `text` must outlive the reader; string views handed out stay valid until the next call.
    explicit JsonReader(std::string_view text, std::uint32_t depth_budget = kDefaultDepthBudget);

    // Skips whitespace and tells the kind of the next value without consuming it. At the end of the
    // text: "EOF while parsing a value"; at a character no value starts with: "expected value".
    JsonResult<JsonKind> peek_kind();

    // --- Objects: begin_object(), then next_key() until it gives nullopt (the `}` is consumed).
    // `expected` names what the caller wanted when the value is not an object ("invalid type").
    JsonResult<void> begin_object(std::string_view expected = "a map");
    // The next key (after its `:`), or nullopt at the closing `}`. The view lives until the next
    // call.
    JsonResult<std::optional<std::string_view>> next_key();

    // --- Arrays: begin_array(), then next_element() until it gives false (the `]` is consumed).
    JsonResult<void> begin_array(std::string_view expected = "a sequence");
    JsonResult<bool> next_element();
    // After the last wanted element of an array read as a record: the `]` must follow. A further
    // element gives "trailing characters", a comma before the `]` "trailing comma".
    JsonResult<void> end_array_exactly();

    // An object or an array, whichever comes; anything else fails "invalid type: {}, expected {}".
    JsonResult<RecordForm> begin_record(std::string_view expected);

    // --- Scalars. Each fails with "invalid type: {found}, expected {expected}" on another type.
    JsonResult<std::string> read_string(std::string_view expected = "a string");
    JsonResult<std::uint64_t> read_u64(std::string_view expected = "u64");
    JsonResult<std::uint32_t> read_u32(std::string_view expected = "u32");
    JsonResult<std::int64_t> read_i64(std::string_view expected = "i64");
    JsonResult<double> read_f64(std::string_view expected = "f64");
    JsonResult<bool> read_bool(std::string_view expected = "a boolean");
    JsonResult<JsonNumber> read_number(std::string_view expected = "a number");
    // Consumes a `null` and gives true when one comes next; otherwise consumes nothing.
    JsonResult<bool> skip_null();

    // Any well-formed value, held as it was read; nested arrays and objects use the budget.
    JsonResult<nlohmann::ordered_json> read_json_value();

    // Skips one well-formed value of any depth without using the budget.
    JsonResult<void> skip_value();

    // Only whitespace may remain; anything else gives "trailing characters".
    JsonResult<void> finish();

    // --- Errors built at the reader's position, for the records' own rules.
    JsonError error_here(std::string problem) const;
    JsonError missing_field(std::string_view key) const;
    JsonError duplicate_field(std::string_view key) const;
    JsonError invalid_length(std::size_t held, std::string_view expected) const;
    // Describes the value at the reader's position ("null", "integer `5`", "string \"x\"", "map",
    // ...) and gives the invalid-type error for it.
    JsonError invalid_type(std::string_view expected);

    std::size_t offset() const { return m_pos; }

private:
    JsonResult<void> enter(std::string_view expected, char open);
    void leave();
    JsonError error_at(std::size_t pos, std::string problem) const;
    JsonError eof_error(std::string problem) const;
    bool skip_whitespace();  // false at the end of the text
    JsonResult<std::string_view> parse_string_body(std::string& scratch, bool validate_utf8);
    JsonResult<void> skip_string();
    JsonResult<void> skip_key();         // the key of an object member and the colon after it
    JsonResult<void> colon_after_key();  // the white space and the colon after a member's key
    JsonError eof_in_string();           // also moves to the end of the text
    JsonResult<char32_t> parse_hex4(std::size_t& pos);
    JsonResult<JsonNumber> parse_number();
    JsonResult<void> skip_number();
    JsonResult<void> parse_literal(std::string_view rest);
    JsonResult<nlohmann::ordered_json> read_json_value_inner();
    // The steps of skip_value over the brackets of the containers it is in (`open`). A value is
    // due: skips it whole, or enters its container (an object's first key skipped) and gives true.
    JsonResult<bool> skip_or_enter_value(std::string& open);
    // A value is complete: closes containers until one wants another member (its comma, and an
    // object's key, consumed) and gives true; false once every container is closed.
    JsonResult<bool> close_skipped_containers(std::string& open);

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::uint32_t m_remaining_depth;
    // Per open container read through next_key/next_element: whether its first member is still due.
    std::string m_first_flags;
    std::string m_scratch;
};

// The text in double quotes, with quotation marks, backslashes and control characters (C1 ones
// included) escaped by a backslash: "a\"b\u{85}".
std::string quoted_text(std::string_view text);

// The text of a JSON string as "invalid type" shows it: string "a\"b".
std::string describe_string_value(std::string_view text);

}  // namespace sondrel
