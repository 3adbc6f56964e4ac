/*
 * Holds the JSON reader to exact values and to exact error texts with their line and column. Two
 * helpers fold a value or its error into one string, so a table can mix good and bad input. Later
 * tests skip or load whole values, or step through containers by hand: begin, then next_key or
 * next_element ahead of each value, until next_element gives false at the closing bracket. The
 * last test feeds randomly damaged documents to skipping, loading and release parsing.
 */
#include "core/json/reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "core/discogs/records.hpp"

namespace sondrel {
namespace {

// The "error: " prefix keeps a failure apart from a decoded string in the tables.
std::string string_or_error(std::string_view json) {
    JsonReader reader(json);
    auto text = reader.read_string();
    if (!text) return "error: " + text.error().message();
    return *text;
}

TEST(JsonReader, DecodesStringEscapesAndSurrogatePairs) {
    struct Row {
        std::string json;
        std::string result;
    };
    const Row rows[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("q\"b\\s\/")", "q\"b\\s/"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83c\udfb5 note")", "\xF0\x9F\x8E\xB5 note"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("abc)", "error: EOF while parsing a string at line 1 column 4"},
        {R"("a\)", "error: EOF while parsing a string at line 1 column 3"},
        {R"("\u12)", "error: EOF while parsing a string at line 1 column 5"},
        {R"("\x")", "error: invalid escape at line 1 column 3"},
        {R"("\u12G4")", "error: invalid escape at line 1 column 6"},
        {R"("\ud83c")", "error: lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud83c\u0041")", "error: lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\udfb5")", "error: invalid unicode code point at line 1 column 7"},
        {"\"a\nb\"",
         "error: control character (\\u0000-\\u001F) found while parsing a string at line 2 column "
         "0"},
        {"\"\xFF\"", "error: invalid unicode code point at line 1 column 3"},
        {"\"\xC3\"", "error: invalid unicode code point at line 1 column 3"},
        {"7", "error: invalid type: integer `7`, expected a string at line 1 column 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(string_or_error(row.json), row.result);
    }
}

std::string number_or_error(std::string_view json) {
    JsonReader reader(json);
    auto number = reader.read_number();
    if (!number) return "error: " + number.error().message();
    switch (number->type) {
        case JsonNumber::Type::Unsigned:
            return "u " + std::to_string(number->u);
        case JsonNumber::Type::Signed:
            return "i " + std::to_string(number->i);
        case JsonNumber::Type::Float:
            break;
    }
    std::ostringstream out;
    // 17 significant digits are enough to tell any two doubles apart.
    out.precision(17);
    out << "f " << number->f;
    return out.str();
}

TEST(JsonReader, ClassifiesNumbersByTheirText) {
    struct Row {
        std::string json;
        std::string result;
    };
    // Whole numbers stay exact as long as they fit: unsigned up to 2^64 - 1, signed down to -2^63.
    // One step beyond either end turns them into floats. A fraction or exponent makes a float even
    // when the value is whole. Too small a number becomes 0, but too large a one is an error. Text
    // that stops early reports EOF, while a wrong character reports an invalid number.
    const Row rows[] = {
        {"0", "u 0"},
        {"18446744073709551615", "u 18446744073709551615"},
        {"18446744073709551616", "f 1.8446744073709552e+19"},
        {"-1", "i -1"},
        {"-9223372036854775808", "i -9223372036854775808"},
        {"-9223372036854775809", "f -9.2233720368547758e+18"},
        {"1.0", "f 1"},
        {"2e3", "f 2000"},
        {"-2.5E-1", "f -0.25"},
        {"1e-400", "f 0"},
        {"1e400", "error: number out of range at line 1 column 5"},
        {"-", "error: EOF while parsing a value at line 1 column 1"},
        {"-x", "error: invalid number at line 1 column 2"},
        {"01", "error: invalid number at line 1 column 2"},
        {"1.", "error: EOF while parsing a value at line 1 column 2"},
        {"1.e5", "error: invalid number at line 1 column 3"},
        {"1e+", "error: EOF while parsing a value at line 1 column 3"},
        {"true", "error: invalid type: boolean `true`, expected a number at line 1 column 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(number_or_error(row.json), row.result);
    }
}

TEST(JsonReader, NamesTheValueFoundInTypeErrors) {
    struct Row {
        std::string json;
        std::string problem;
    };
    const Row rows[] = {
        {"null", "invalid type: null, expected u64"},
        {"false", "invalid type: boolean `false`, expected u64"},
        {"-12", "invalid value: integer `-12`, expected u64"},
        {"0.5", "invalid type: floating point `0.5`, expected u64"},
        {R"("say \"hi\"\\\n\u0001")",
         "invalid type: string \"say \\\"hi\\\"\\\\\\n\\u{1}\", expected u64"},
        {R"("caf\u00e9\u0085\u009f\u00a0")",
         "invalid type: string \"caf\u00e9\\u{85}\\u{9f}\u00a0\", expected u64"},
        {"[1]", "invalid type: sequence, expected u64"},
        {"{}", "invalid type: map, expected u64"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        JsonReader reader(row.json);
        auto value = reader.read_u64();
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().problem, row.problem);
    }
}

TEST(JsonReader, SkipsAnyWellFormedValueWithoutRecursion) {
    // A million levels would exhaust the stack if each bracket cost a function call.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    JsonReader reader(deep);
    ASSERT_TRUE(reader.skip_value());
    EXPECT_TRUE(reader.finish());

    struct Row {
        std::string json;
        std::string result;
    };
    // Skipping checks as strictly as reading: bad escapes, numbers and literals inside the skipped
    // value still fail. The run of "{" stops at column 2, because a key must come next, whereas
    // the run of "[" is valid until the input ends at column 300000.
    const Row rows[] = {
        {R"({"a":[1,-2.5e3,"x\"y",true,false,null,{},[]],"b":{"c":{}}})", "ok"},
        {std::string(300'000, '{'), "key must be a string at line 1 column 2"},
        {std::string(300'000, '['), "EOF while parsing a list at line 1 column 300000"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":1,"b" 2})", "expected `:` at line 1 column 12"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
        {R"({"a":})", "expected value at line 1 column 6"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"[\"\\q\"]", "invalid escape at line 1 column 4"},
        {"[1.]", "invalid number at line 1 column 4"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
    };
    for (const Row& row : rows) {
        // Cut short so that a failure doesn't print 300,000 brackets.
        SCOPED_TRACE(row.json.substr(0, 40));
        JsonReader each(row.json);
        auto skipped = each.skip_value();
        EXPECT_EQ(skipped ? "ok" : skipped.error().message(), row.result);
    }
}

TEST(JsonReader, JsonValuesKeepTheirNumberKinds) {
    JsonReader reader(R"({"u": 3, "i": -3, "f": 3.0, "s": "t", "n": null, "a": [true]})");
    auto value = reader.read_json_value();
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_TRUE((*value)["u"].is_number_unsigned());
    // is_number_integer is also true for unsigned values, so the second check is what proves the
    // signed kind.
    EXPECT_TRUE((*value)["i"].is_number_integer() && !(*value)["i"].is_number_unsigned());
    EXPECT_TRUE((*value)["f"].is_number_float());
    // The dump keeps the members in input order and writes 3.0, not 3.
    EXPECT_EQ(value->dump(), R"({"u":3,"i":-3,"f":3.0,"s":"t","n":null,"a":[true]})");
}

TEST(JsonReader, ReportsLinesAndColumnsWhereTheReadingStood) {
    JsonReader reader("{\r\n\t\"a\": 1,\n\n   \"b\" 2}");
    ASSERT_TRUE(reader.begin_object());
    ASSERT_TRUE(reader.next_key());
    ASSERT_TRUE(reader.read_u64());
    // next_key reads the colon as well as the name, so the missing colon fails here and not at the
    // value.
    auto key = reader.next_key();
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), (JsonError{"expected `:`", 4, 8}));
    EXPECT_EQ(key.error().message(), "expected `:` at line 4 column 8");
}

TEST(JsonReader, BudgetCountsOpenContainersAndIsGivenBack) {
    // With a budget of 3, two nested containers fit, a third does not; closing gives levels back.
    JsonReader reader("[[1],[2],[[3]]]", 3);
    ASSERT_TRUE(reader.begin_array());
    // If closing gave nothing back, the outer array and the first inner one would leave one level,
    // and the second round would already fail.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(*reader.next_element());
        ASSERT_TRUE(reader.begin_array());
        ASSERT_TRUE(*reader.next_element());
        ASSERT_TRUE(reader.read_u64());
        // This call takes the closing bracket, which frees the level before the next round.
        ASSERT_FALSE(*reader.next_element());
    }
    ASSERT_TRUE(*reader.next_element());
    ASSERT_TRUE(reader.begin_array());
    ASSERT_TRUE(*reader.next_element());
    auto third = reader.begin_array();
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().message(), "recursion limit exceeded at line 1 column 11");
}

// A short randomized pass: mutated documents must give a value or an error, never a crash or an
// out-of-bounds read (the sanitizers watch). The fuzz target in tests/fuzz runs the long version.
TEST(JsonReader, SurvivesMutatedInput) {
    const std::string seed = R"({"id": 12, "title": "T\u00e9 \ud83c\udfb5", "year": 1999,
        "tracklist": [{"position": "A1", "type_": "track", "sub_tracks": [[], ["B2"]]}],
        "labels": [["L", "C"]], "x": [1.5e3, -0, {"k": [null, true, false]}]})";
    const std::string alphabet = "{}[]\":,\\u0123456789.eE+-ntrfals \n\x80\xFF";
    // With a fixed seed and plain remainders instead of library distributions, the same texts come
    // up in every run and on every platform, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        // Erasing can empty the text, and the remainder by its size would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0:
                    text[at] = c;
                    break;
                case 1:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                default:
                    // Up to eight bytes go; erase stops at the end of the text by itself.
                    text.erase(at, 1 + random() % 8);
                    break;
            }
        }
        // Each way of reading starts afresh on the same text. The results are dropped, since a
        // damaged document may still be valid.
        JsonReader skipper(text);
        auto skipped = skipper.skip_value();
        if (skipped) (void)skipper.finish();
        JsonReader valuer(text);
        (void)valuer.read_json_value();
        (void)parse_release_json(text);
    }
}

}  // namespace
}  // namespace sondrel
