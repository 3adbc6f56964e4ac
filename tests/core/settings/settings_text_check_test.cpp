// The check that keeps settings text the TOML reader would misread away from it, through the real
// load path: in the sanitized test build the reader's undefined behaviour would stop the test.

#include "core/settings/settings_text_check.hpp"

#include <gtest/gtest.h>

#include "core/settings/config.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Follows the quoted character in the message for non-ASCII text outside strings and comments.
const std::string kNotInAString = "is only allowed inside a quoted string or a comment";
// Ends each message the check is expected to give, after the line and column.
const std::string kFixAdvice = "\nfix or delete the file, then try again";

// One text that must be refused, with the part of the message that differs from row to row.
struct CheckedText {
    const char* name;
    std::string text;
    std::string message;  // between "is not valid config: " and the advice
};

// Goes through a real file, so the check and the reader run in the order a normal load uses. Each
// call replaces the file's content.
std::expected<Config, ConfigError> parse_settings_text(const fs::path& file,
                                                       std::string_view text) {
    test::write_file(file, text);
    return Config::parse(file);
}

// Compares whole messages, so a wrong column fails the row. ASSERT_FALSE returns from this
// function only, which is why it must return void, and it also skips the remaining rows.
void expect_check_refuses(const std::vector<CheckedText>& rows) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    for (const CheckedText& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = parse_settings_text(file, row.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind(), ConfigError::Kind::Invalid);
        EXPECT_EQ(parsed.error().message(),
                  file.string() + " is not valid config: " + row.message + kFixAdvice);
    }
}

// Nests text in arrays: depth 2 around 1 gives [[1]].
std::string in_brackets(std::size_t depth, std::string_view inside) {
    return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
}

// If the check lost track of where a string begins or ends, it would take an accent outside for
// one inside, or report the wrong place.
TEST(SettingsTextCheck, KeepsItsPlaceAfterKeysStartingWithADigitOrASignOrQuoted) {
    // Columns count from 1: in 1=" a" the closing quote is column 6, so the character after it is
    // column 7. Rows that report a plain syntax fault also have an accent at or after it, because
    // other faults are left to the reader. Three quotes at the start of a key are an empty quoted
    // key and a stray quote, hence column 3. Of four closing quotes the first belongs to the
    // string, so the accent at column 13 is outside it. With 256 brackets after "x = ", the inner
    // quote is column 261.
    const std::vector<CheckedText> rows = {
        {"the reported file: a digit key, a string with a blank, then U+FEEF",
         "1=\" a\"\xEF\xBB\xAF\n", "'\uFEEF' " + kNotInAString + " (line 1, column 7)"},
        {"the same without the blank", "1=\"a\"\xEF\xBB\xAF\n",
         "'\uFEEF' " + kNotInAString + " (line 1, column 6)"},
        {"a key that starts with a minus", "-1 = \" a\" \u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 11)"},
        {"a key that looks like a date", "1979-05-27 = \" a\"\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 18)"},
        {"a dotted key that looks like a float", "1.5 = \" a\"\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 11)"},
        {"a digit key in an inline table", "x = {1=\" a\"}\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 13)"},
        {"a digit key after a comma", "x = {a = 1, 2=\" a\"}\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 20)"},
        {"a table header of digits", "[1.\" a\"]\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 9)"},
        {"a quoted key holding '=' and a quote of the other kind", "'a\"=' = \" a\"\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 13)"},
        {"a quoted key holding '#'", "\"#\" = 1 \u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 9)"},
        {"a plus cannot start a key", "+1 = \"\u00e9\"\n",
         "expected a key, a table header or a comment, saw '+' (line 1, column 1)"},
        {"three quotes are no key", "\"\"\"a\"\"\" = \"\u00e9\"\n",
         "expected '=' or '.', saw '\"' (line 1, column 3)"},
        {"a multi-line string closed by four quotes", "x = \"\"\"a\"\"\"\"\u00e9\"\"\"\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 13)"},
        {"a number run on into a quote", "x = 1\"\u00e9\"\n",
         "expected a comment or the end of the line, saw '\"' (line 1, column 6)"},
        {"a date run on into a blank and a digit", "x = 1979-05-27 0\u00e9\n",
         "'\u00e9' " + kNotInAString + " (line 1, column 17)"},
        {"a signed word", "x = -in\u00e9\n", "'\u00e9' " + kNotInAString + " (line 1, column 8)"},
        {"a trailing comma in an inline table", "x = {a = 1,}\ny = \"\u00e9\"\n",
         "expected a key, saw '}' (line 1, column 12)"},
        {"a line break in an inline table", "x = {a = 1\n} # \u00e9\n",
         "expected ',' or '}', saw the end of the line (line 1, column 11)"},
        {"a string that runs to the line's end", "x = \"a\n\u00e9 = 1\n",
         "expected text, an escape or the closing quote, saw the end of the line (line 1, "
         "column 7)"},
        {"an accent after a backslash in a single-line string", "x = \"a\\\u00e9\"\n",
         "'\u00e9' cannot follow a backslash (line 1, column 8)"},
        {"a value nested too deeply", "x = " + in_brackets(256, "\"\u00e9\""),
         "expected a value nested less deeply, saw '\"' (line 1, column 261)"},
    };
    expect_check_refuses(rows);
}

// The counterpart to the refusals: valid text with accents must pass both the check and the
// reader, so the check may not be stricter than the reader on these forms.
TEST(SettingsTextCheck, AcceptsEveryKindOfKeyAndValueWithAccentsInStringsAndComments) {
    // The expected result for every row: a default Config apart from the format. The extra keys
    // must leave no trace in it.
    Config wav;
    wav.format = OutputFormat::Wav;
    // Multi-line strings here end in five quotes, two of them content and three closing. In a
    // single-quoted string a backslash is an ordinary character, so the quote after it closes the
    // string. 255 brackets around a string are accepted, one fewer than the refused row above.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"keys of digits and signs", "1 = \" a\"\n-1 = '\u00e9'\n1979-05-27 = \"\u00e9\"\n"},
        {"dotted and quoted keys", "a . \"b\u00e9\" . 'c' = 1 # \u00e9\n\"\" = '\u00e9'\n"},
        {"table headers", "[1.\"\u00e9\"]\nk = \"\u00e9\"\n[[ t . 'x\u00e9' ]]\n[\"\u00e9\"]\n"},
        {"numbers",
         "a = [+1, -0, 0xff, 0xDEAD_beef, 0o17, 0b1_0, 1_000, 3.14, -0.5e-3, 1E+2, 0e0]"
         " # \u00e9\nb = [inf, +inf, -nan, true, false] # \u00e9\n"},
        {"dates and times",
         "a = [1979-05-27, 1979-05-27T07:32:00Z, 1979-05-27 07:32:00.999-07:00,"
         " 1979-05-27t07:32:00z, 07:32:00, 00:32:00.5] # \u00e9\nb = 1979-05-27 # \u00e9\n"},
        {"strings of the four kinds",
         "a = \"\u00e9\\t\\u00e9\\U0001F600\\\"\"\nb = '\u00e9\\'\n"
         "c = \"\"\"\n\u00e9\"\"\u00e9\\\n   \\\"\u00e9\"\"\"\"\"\nd = '''\u00e9''\u00e9\n'''''\n"},
        {"arrays over lines with comments",
         "a = [ # \u00e9\n  1, # \u00e9\n\n  [\"\u00e9\"],\n]\n"},
        {"inline tables", "a = {} # \u00e9\nb = { c = {d = '\u00e9'}, 'e' = [\"\u00e9\"] }\n"},
        {"values nested to the reader's limit", "x = " + in_brackets(255, "\"\u00e9\"") + "\n"},
        {"carriage returns before line feeds",
         "# \u00e9\r\na = \"\"\"\u00e9\\\r\n  x\"\"\"\r\n[t]\r\n"},
    };
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        // The format line goes first because after a table header it would belong to that table.
        // Finding wav in the result also proves the file was read and not passed over for the
        // defaults.
        auto parsed = parse_settings_text(file, "format = \"wav\"\n" + text);
        ASSERT_TRUE(parsed) << parsed.error().message();
        EXPECT_EQ(*parsed, wav);
    }
}

// The check only steps in when non-ASCII text stands at or after a fault. Otherwise it lets the
// text through, and the reader must refuse it with its own message.
TEST(SettingsTextCheck, LeavesFaultsWithOnlyAsciiAfterThemToTheReader) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    for (std::string_view text : {"# \u00e9\n1=\" a\"x\n", "a = '\u00e9'\n+1 = 2\n", "x = 1\"a\"\n",
                                  "x = {a = 1,}\n", "x = \"\"\"a\\ b\n\"\"\"\n"}) {
        SCOPED_TRACE(text);
        // Calls the check directly, since a refusal by Config::parse alone would not tell which of
        // the two stages made it.
        EXPECT_FALSE(unsafe_settings_text(text));
        auto parsed = parse_settings_text(file, text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind(), ConfigError::Kind::Invalid);
        // This phrase is in none of the check's messages expected above, so finding it shows that
        // the refusal came from the reader.
        EXPECT_NE(parsed.error().detail().find("Error while parsing"), std::string::npos)
            << parsed.error().detail();
    }
}

}  // namespace
}  // namespace sondrel
