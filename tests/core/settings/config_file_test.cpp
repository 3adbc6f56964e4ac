/*
 * Checks the settings file from text to record and back. Serializing writes the set keys as TOML;
 * parsing reads a file, refuses text or values it cannot accept with an exact message, and keeps
 * faults in the content apart from failures to access the file. Saving goes through a temporary
 * file beside the target, so the tests also look at leftovers, file permissions and what remains
 * after a failed save. Each test works in a temporary folder of its own.
 */
#include "core/settings/config_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "core/settings/config.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Ends the message of each Invalid error; Access errors do not carry it, as the exact texts
// expected further down show.
const std::string kAdvice = "\nfix or delete the file, then try again";

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    // A failed stat gives 0, which cannot match the 0600 the tests expect, so a missing file fails
    // the check. The mask drops the file type bits and keeps the permission bits.
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The values are picked to be hard to write and read back: quotes, a backslash, control characters
// and an accent in the token, single quotes in the folder, and a float that needs 17 digits. A new
// key belongs here too, or the round trips do not cover it.
Config every_key_set() {
    Config c;
    c.discogs_token = "tok \"quoted\" back\\slash\ttab\nline \u00e9\x7f\x01";
    c.output_template = "{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}";
    c.output_dir = "/music/Out 'here'";
    c.format = OutputFormat::Flac;
    c.normalize = true;
    c.true_peak = false;
    c.to_24_bit = true;
    // Above the 6 hours that Config::set allows; a file may hold it, so it must survive the round
    // trip.
    c.cache_ttl_hours = 100;
    c.snap_window_secs = 10.0;
    c.min_confidence = 0.1;
    c.cut_lead_secs = 0.30000000000000004;
    c.input_device = "Scarlett 2i2 USB";
    c.record_rate = 192000;
    c.record_bits = 24;
    c.record_dir = "/music/rec";
    return c;
}

struct RefusedText {
    std::string text;
    std::string message;  // between "is not valid config: " and the advice
};

// Each text, as the settings file, is refused as not valid with its message.
void expect_invalid(const std::vector<RefusedText>& rows) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    // The rows share one path, and each write replaces the text of the row before, so the expected
    // message differs only in the part the row gives.
    for (const RefusedText& row : rows) {
        SCOPED_TRACE(row.text);
        write_file(file, row.text);
        auto parsed = Config::parse(file);
        // The ASSERT stops at the first text that is accepted, since there would be no error to
        // read.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind(), ConfigError::Kind::Invalid);
        EXPECT_EQ(parsed.error().message(),
                  file.string() + " is not valid config: " + row.message + kAdvice);
    }
}

TEST(ConfigFile, WritesSetKeysInDeclarationOrderWithShortestFloats) {
    Config c;
    // The fields are set out of order on purpose: record_dir comes first here and last in the
    // output, so the text follows the order of the keys and not that of the assignments.
    c.record_dir = "/rec";
    c.min_confidence = 0.1;
    c.snap_window_secs = 10.0;
    c.format = OutputFormat::Wav;
    c.discogs_token = "a\"b\\c\n";
    c.record_bits = 16;
    // False is still a set value and must be written; only an empty optional is left out.
    c.normalize = false;
    EXPECT_EQ(serialize_config(c),
              "discogs-token = \"a\\\"b\\\\c\\n\"\n"
              "format = \"wav\"\n"
              "normalize = false\n"
              "snap-window-secs = 10.0\n"
              "min-confidence = 0.1\n"
              "record-bits = 16\n"
              "record-dir = \"/rec\"\n");
    // With nothing set the file is empty, with no header or placeholder.
    EXPECT_EQ(serialize_config(Config{}), "");
}

TEST(ConfigFile, WritesFloatsOfAnySizeAsTextTheReaderTakesBack) {
    struct Row {
        double value;
        const char* text;
    };
    // TOML reads a number with neither a point nor an exponent as an integer, so 5.0 keeps its
    // ".0" while 2.5e+17 needs none.
    const Row rows[] = {{1e-300, "1e-300"},  {0.1, "0.1"},       {5.0, "5.0"},
                        {-0.0, "-0.0"},      {1e-5, "1e-05"},    {123456.5, "123456.5"},
                        {2.5e17, "2.5e+17"}, {4.9e-7, "4.9e-07"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Config config;
        config.min_confidence = row.value;
        EXPECT_EQ(serialize_config(config), fmt::format("min-confidence = {}\n", row.text));
        // Several rows lie outside 0 to 1 and are still taken back: deserialize_config does not
        // apply the range rule that Config::parse enforces in a later test.
        auto again = deserialize_config(serialize_config(config));
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->min_confidence, row.value);
        // -0.0 == 0.0 holds, so the comparison above would miss a lost minus sign.
        EXPECT_EQ(std::signbit(*again->min_confidence), std::signbit(row.value));
    }
}

TEST(ConfigFile, ParsesValidFiles) {
    Config snap_ten;
    snap_ten.snap_window_secs = 10.0;
    Config ttl;
    ttl.cache_ttl_hours = 100;
    Config edges;
    edges.min_confidence = 0.0;
    edges.cut_lead_secs = 5.0;
    edges.record_bits = 16;
    edges.format = OutputFormat::Wav;
    // Set but empty, which is not the same as unset. Config::set refuses an empty template, while
    // a file may hold one.
    edges.output_template = "";
    // Characters outside ASCII stay welcome in quoted strings and in comments.
    Config folder;
    folder.output_dir = "/music/\u00c9mile Caf\u00e9";
    Config device;
    device.input_device = "P\u00e9riph\u00e9rique \u00e9";
    // In a basic multi-line string a backslash at the end of a line swallows the newline and the
    // indent after it, so the two halves join. The literal string takes everything as it stands,
    // so the path keeps its newline.
    Config multi_line;
    multi_line.output_template = "{album}/\u00e9{title}";
    multi_line.record_dir = "/m/\u00fc\n";
    Config wav;
    wav.format = OutputFormat::Wav;
    struct Row {
        const char* name;
        std::string text;
        Config expected;
    };
    // Unknown names are skipped, and keys below [colours] belong to that table: the format = 1 and
    // the window of 0 there would be refused at the top level. The byte-order mark is a literal of
    // its own because a hex escape runs on through hex digits, and the "f" of "format" is one.
    const std::vector<Row> rows = {
        {"empty", "", Config{}},
        {"only comments", "# nothing here\n\n", Config{}},
        {"unknown key", "colour = 3\n", Config{}},
        {"unknown table", "[colours]\nformat = 1\nsnap-window-secs = 0\n", Config{}},
        {"integer float", "snap-window-secs = 10\n", snap_ten},
        {"unchecked ttl", "cache-ttl-hours = 100\n", ttl},
        {"edges",
         "min-confidence = 0\ncut-lead-secs = 5.0\nrecord-bits = 16\nformat = 'wav'\n"
         "output-template = \"\"\n",
         edges},
        {"written", serialize_config(every_key_set()), every_key_set()},
        {"accents in a string and a comment",
         "output-dir = \"/music/\u00c9mile Caf\u00e9\" # d\u00e9j\u00e0 vu\n", folder},
        {"accents in a literal string",
         "# \u00e9t\u00e9\ninput-device = 'P\u00e9riph\u00e9rique \u00e9'\n", device},
        {"accents in multi-line strings",
         "output-template = \"\"\"{album}/\u00e9\\\n  {title}\"\"\"\n"
         "record-dir = '''/m/\u00fc\n'''\n",
         multi_line},
        {"accents in a quoted key", "\"cl\u00e9\" = 1\nformat = \"wav\"\n", wav},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "format = \"wav\"\n",
         wav},
    };
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(file, row.text);
        auto parsed = Config::parse(file);
        ASSERT_TRUE(parsed) << parsed.error().message();
        // The whole record is compared, so a text that sets a key it should not touch fails as
        // well.
        EXPECT_EQ(*parsed, row.expected);
    }
}

TEST(ConfigFile, RefusesInvalidFilesWithTheFirstFault) {
    const std::string rates = "44100, 48000, 88200, 96000, 176400, 192000";
    // Value checks go in key order, not file order: record-rate = 12345 stands before the window
    // of 500, yet the window is reported. A value of the wrong type or too large for its field
    // carries its line and column; one that breaks a range or a list of choices does not. For
    // example, 70000 does not fit in 16 bits and has a place, while 20 fits, is not offered and
    // has none.
    const std::vector<RefusedText> rows = {
        {"snap-window-secs = 0.5\n",
         "snap-window-secs: snap window must be 1\u2013120 seconds, got 0.5"},
        {"min-confidence = nan\n",
         "min-confidence: min confidence must be between 0 and 1, got NaN"},
        {"min-confidence = -nan\n",
         "min-confidence: min confidence must be between 0 and 1, got NaN"},
        {"snap-window-secs = inf\n",
         "snap-window-secs: snap window must be 1\u2013120 seconds, got inf"},
        {"cut-lead-secs = -inf\n", "cut-lead-secs: cut lead must be 0\u20135 seconds, got -inf"},
        {"cut-lead-secs = 5.000001\n",
         "cut-lead-secs: cut lead must be 0\u20135 seconds, got 5.000001"},
        {"record-rate = 12345\nsnap-window-secs = 500\n",
         "snap-window-secs: snap window must be 1\u2013120 seconds, got 500"},
        {"record-bits = 20\nrecord-rate = 44000\n",
         "record-rate: 44000 Hz isn't offered; use one of " + rates},
        {"record-bits = 20\n", "record-bits: 20-bit isn't offered; use 16 or 24"},
        {"record-bits = 24.0\n",
         "record-bits: expected a whole number, found a float (line 1, column 15)"},
        {"record-bits = -16\n",
         "record-bits: -16 is out of range (0 to 65535) (line 1, column 15)"},
        {"record-bits = 70000\n",
         "record-bits: 70000 is out of range (0 to 65535) (line 1, column 15)"},
        {"\nnormalize = \"on\"\n",
         "normalize: expected a boolean, found a string (line 2, column 13)"},
        {"format = \"FLAC\"\n", "format: expected \"wav\" or \"flac\" (line 1, column 10)"},
        {"format = 1\n",
         "format: expected \"wav\" or \"flac\", found an integer (line 1, column 10)"},
        {"output-dir = 3\n", "output-dir: expected a string, found an integer (line 1, column 14)"},
        {"snap-window-secs = \"10\"\n",
         "snap-window-secs: expected a number, found a string (line 1, column 20)"},
        {"discogs-token.x = 1\n",
         "discogs-token: expected a string, found a table (line 1, column 1)"},
    };
    expect_invalid(rows);
}

TEST(ConfigFile, RefusesTextOutsideAsciiWhereTheTomlReaderWouldMisreadIt) {
    const std::string outside = "is only allowed inside a quoted string or a comment";
    const std::vector<RefusedText> rows = {
        {"\u00e9 = 1\n", "'\u00e9' " + outside + " (line 1, column 1)"},
        {"output-dir = \u00e9\n", "'\u00e9' " + outside + " (line 1, column 14)"},
        {"format = \"wav\" \u00e9\n", "'\u00e9' " + outside + " (line 1, column 16)"},
        {"# d\u00e9j\u00e0\n[t\u00e5ble]\n", "'\u00e5' " + outside + " (line 2, column 3)"},
        {"format\u3000= \"wav\"\n", "'\u3000' " + outside + " (line 1, column 7)"},
        {"normalize = true\n\xEF\xBB\xBF", "'\uFEFF' " + outside + " (line 2, column 1)"},
        // The reader reads a number or a date on through a quote after it: the text is refused
        // where it leaves the grammar, since a character outside ASCII follows.
        {"cache-ttl-hours = 1\"\u00e9\"\n",
         "expected a comment or the end of the line, saw '\"' (line 1, column 20)"},
        {"x = [1, -2'\u00e9']\n", "expected ',' or ']', saw \"'\" (line 1, column 11)"},
        {"output-dir = \"\"\"a\\\u00e9\"\"\"\n",
         "'\u00e9' cannot follow a backslash (line 1, column 19)"},
        {"output-dir = \"\"\"a\\ \u00a0\n\"\"\"\n",
         "'\u00a0' cannot follow a backslash (line 1, column 20)"},
        {"output-dir = \"\"\"a\\\n\n   \u00e9\"\"\"\n",
         "'\u00e9' cannot start a line after a line-ending backslash (line 3, column 4)"},
    };
    expect_invalid(rows);
}

TEST(ConfigFile, ReportsTomlSyntaxErrorsWithTheirPlace) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    // A missing value, a key given twice, and 2^63, which is one more than a signed 64-bit integer
    // holds.
    for (std::string_view text : {"format = \n", "format = \"wav\"\nformat = \"flac\"\n",
                                  "cache-ttl-hours = 9223372036854775808\n"}) {
        SCOPED_TRACE(text);
        write_file(file, text);
        auto parsed = Config::parse(file);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind(), ConfigError::Kind::Invalid);
        // Only the presence of a place is checked here, so the wording of the syntax error itself
        // may change.
        EXPECT_NE(parsed.error().detail().find("(line "), std::string::npos)
            << parsed.error().detail();
        EXPECT_TRUE(parsed.error().message().ends_with(kAdvice));
    }
}

TEST(ConfigFile, MissingFileIsEmptyButUnreadableOnesAreAccessErrors) {
    test::TempDir dir;
    // Not even the parent folder exists. A first run without settings must look like an empty
    // file, not like an error.
    auto missing = Config::parse(dir / "none" / "config.toml");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Config{});

    const fs::path folder = dir / "folder.toml";
    // A folder exists at the path, so it must not pass for a missing file and give an empty
    // record.
    fs::create_directory(folder);
    auto from_folder = Config::parse(folder);
    ASSERT_FALSE(from_folder);
    EXPECT_EQ(from_folder.error().message(),
              "could not access " + folder.string() + ": Is a directory");

    const fs::path latin1 = dir / "latin1.toml";
    // The byte E9 opens a three-byte UTF-8 sequence, but a quote follows. This is reported as an
    // Access error with the system's text, without the advice and without a line.
    write_file(latin1, "input-device = \"Caf\xe9\"\n");
    auto not_utf8 = Config::parse(latin1);
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().kind(), ConfigError::Kind::Access);
    EXPECT_EQ(not_utf8.error().message(),
              "could not access " + latin1.string() +
                  ": Invalid or incomplete multibyte or wide character");
}

TEST(ConfigSave, RoundTripsEveryKeyIntoAnOwnerOnlyFile) {
    test::TempDir dir;
    const fs::path file = dir / "new" / "folders" / "config.toml";
    // Neither "new" nor "folders" exists yet, so save has to create both.
    ASSERT_TRUE(every_key_set().save(file));
    EXPECT_EQ(mode_of(file), 0600u);
    auto parsed = Config::parse(file);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(*parsed, every_key_set());
    // After a successful save the temporary name must be gone.
    EXPECT_FALSE(fs::exists(dir / "new" / "folders" / "config.toml.tmp"));

    // Saving what was loaded drops unknown keys and writes nothing for unset ones.
    write_file(file, "colour = 3\n");
    ::chmod(file.c_str(), 0644);
    auto loaded = Config::parse(file);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->save(file));
    EXPECT_EQ(read_file(file), "");
    // The file was 0644 before the save, so the mode is set anew and not taken over from the old
    // file.
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST(ConfigSave, RemovesAStaleTemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    // Stands for what an interrupted save leaves behind. It must neither block the next save nor
    // leak into its result.
    write_file(dir / "config.toml.tmp", "half a file");
    Config config;
    config.record_bits = 24;
    ASSERT_TRUE(config.save(file));
    EXPECT_EQ(read_file(file), "record-bits = 24\n");
    EXPECT_FALSE(fs::exists(dir / "config.toml.tmp"));
}

TEST(ConfigSave, FailureLeavesTheOldFileWhole) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    write_file(file, "record-bits = 16\n");
    Config config;
    // The old file says 16 and the new record 24, so the content shows at once whether a failed
    // save touched the file.
    config.record_bits = 24;

    // The temporary name is taken by a folder that cannot be deleted as a file.
    fs::create_directories(dir / "config.toml.tmp" / "inside");
    auto blocked = config.save(file);
    ASSERT_FALSE(blocked);
    // The message names the settings file, not the temporary one that was in the way.
    EXPECT_EQ(blocked.error().message(), "could not access " + file.string() + ": File exists");
    EXPECT_EQ(read_file(file), "record-bits = 16\n");
    fs::remove_all(dir / "config.toml.tmp");

    // A non-empty folder where the file should go: the rename fails and the folder stays.
    const fs::path taken = dir / "taken" / "config.toml";
    fs::create_directories(taken / "inside");
    auto renamed = config.save(taken);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().kind(), ConfigError::Kind::Access);
    EXPECT_EQ(renamed.error().path(), taken);
    EXPECT_TRUE(fs::is_directory(taken / "inside"));

    // A file where the folder should be.
    auto no_folder = config.save(file / "config.toml");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().kind(), ConfigError::Kind::Access);
    EXPECT_EQ(read_file(file), "record-bits = 16\n");
}

}  // namespace
}  // namespace sondrel
