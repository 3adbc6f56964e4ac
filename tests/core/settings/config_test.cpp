/*
 * Checks the settings record as the user works it by key: set parses and stores a text, get shows
 * it, unset clears it and take copies one key from another record. A refused call must leave the
 * whole record as it was, so the tests compare it with an earlier copy. The last tests cover
 * choices made from stored values, such as the recording folder and the cache time, and the small
 * value rules behind set.
 */
#include "core/settings/config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/settings/config_values.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace config_test {

namespace fs = std::filesystem;

// These lists are written out and not built from the code under test, so a key, rate or token that
// is added, dropped or moved shows up as a changed message.
const std::string kRates = "44100, 48000, 88200, 96000, 176400, 192000";
const std::string kKeys =
    "discogs-token, output-template, output-dir, format, normalize, true-peak, to-24-bit, "
    "cache-ttl-hours, snap-window-secs, min-confidence, cut-lead-secs, input-device, record-rate, "
    "record-bits, record-dir";
const std::string kTokens =
    "{albumartist} {artist} {album} {year} {disc} {discprefix} {track} {title} {side} {position} "
    "{label} {catno} {ext}";

// Every key set, so a refusal that touched any field would show.
Config fully_set(const fs::path& folder) {
    Config c;
    c.discogs_token = "token";
    c.output_template = "{album}/{title}.{ext}";
    c.output_dir = folder;
    c.format = OutputFormat::Wav;
    c.normalize = true;
    c.true_peak = false;
    c.to_24_bit = true;
    // Lies within the 6-hour limit and differs from it, so it cannot be mistaken for the limit
    // itself.
    c.cache_ttl_hours = 3;
    c.snap_window_secs = 12.5;
    c.min_confidence = 0.25;
    c.cut_lead_secs = 1.0;
    c.input_device = "USB Audio";
    c.record_rate = 44100;
    c.record_bits = 16;
    c.record_dir = folder;
    return c;
}

TEST(ConfigSet, RefusesBadValuesAndLeavesTheRecordUnchanged) {
    test::TempDir dir;
    // One path that is never created and one that is a regular file: the folder keys must refuse
    // both.
    const std::string missing = (dir / "missing").string();
    const std::string file = (dir / "file").string();
    { std::ofstream(file) << "x"; }

    struct Row {
        std::string key;
        std::string value;
        std::string message;
    };
    // Keys must match exactly, in case and spacing. Values are trimmed before they are judged and
    // quoted, so " MP3 " is reported as 'MP3' with its case kept. Numbers fail in two ways: 32
    // bits parses and is not offered, while 70000 does not fit in 16 bits and gets the message for
    // text that is no number. 4294967296 is 2^32, and 18446744073709551616 is 2^64, each one past
    // its unsigned type. 1e400 is too large for a double and counts as not a number.
    const std::vector<Row> rows = {
        {"Format", "flac", "unknown config key 'Format' (known keys: " + kKeys + ")"},
        {" format", "flac", "unknown config key ' format' (known keys: " + kKeys + ")"},
        {"", "x", "unknown config key '' (known keys: " + kKeys + ")"},
        {"format", "mp3", "invalid value for format: expected flac or wav, got 'mp3'"},
        {"format", " MP3 ", "invalid value for format: expected flac or wav, got 'MP3'"},
        {"normalize", "1", "invalid value for normalize: expected on or off, got '1'"},
        {"true-peak", "", "invalid value for true-peak: expected on or off, got ''"},
        {"to-24-bit", " \t", "invalid value for to-24-bit: expected on or off, got ''"},
        {"record-rate", "22050",
         "invalid value for record-rate: 22050 Hz isn't offered; use one of " + kRates},
        {"record-rate", "48 000",
         "invalid value for record-rate: expected a rate in Hz, one of " + kRates},
        {"record-rate", "-48000",
         "invalid value for record-rate: expected a rate in Hz, one of " + kRates},
        {"record-rate", "4294967296",
         "invalid value for record-rate: expected a rate in Hz, one of " + kRates},
        {"record-bits", "32", "invalid value for record-bits: 32-bit isn't offered; use 16 or 24"},
        {"record-bits", "0", "invalid value for record-bits: 0-bit isn't offered; use 16 or 24"},
        {"record-bits", "-16", "invalid value for record-bits: expected 16 or 24"},
        {"record-bits", "24.0", "invalid value for record-bits: expected 16 or 24"},
        {"record-bits", "70000", "invalid value for record-bits: expected 16 or 24"},
        {"record-bits", "+", "invalid value for record-bits: expected 16 or 24"},
        {"input-device", "   ", "invalid value for input-device: device name is empty"},
        {"discogs-token", "", "invalid value for discogs-token: token is empty"},
        {"cut-lead-secs", "abc", "invalid value for cut-lead-secs: 'abc' is not a number"},
        {"cut-lead-secs", "nan", "invalid value for cut-lead-secs: 'nan' is not a number"},
        {"cut-lead-secs", "5.5",
         "invalid value for cut-lead-secs: cut lead must be 0\u20135 seconds, got 5.5"},
        {"cut-lead-secs", "-0.1",
         "invalid value for cut-lead-secs: cut lead must be 0\u20135 seconds, got -0.1"},
        {"min-confidence", "1.5",
         "invalid value for min-confidence: min confidence must be between 0 and 1, got 1.5"},
        {"min-confidence", "-Infinity",
         "invalid value for min-confidence: '-Infinity' is not a number"},
        {"min-confidence", "1e400", "invalid value for min-confidence: '1e400' is not a number"},
        {"snap-window-secs", "inf", "invalid value for snap-window-secs: 'inf' is not a number"},
        {"snap-window-secs", "0",
         "invalid value for snap-window-secs: snap window must be 1\u2013120 seconds, got 0"},
        {"snap-window-secs", "120.5",
         "invalid value for snap-window-secs: snap window must be 1\u2013120 seconds, got 120.5"},
        {"snap-window-secs", "+-5", "invalid value for snap-window-secs: '+-5' is not a number"},
        {"snap-window-secs", "1e", "invalid value for snap-window-secs: '1e' is not a number"},
        {"snap-window-secs", "0x10", "invalid value for snap-window-secs: '0x10' is not a number"},
        {"snap-window-secs", "10 s", "invalid value for snap-window-secs: '10 s' is not a number"},
        {"cache-ttl-hours", "7",
         "invalid value for cache-ttl-hours: at most 6 hours: the Discogs API terms limit how old "
         "shown data can be"},
        {"cache-ttl-hours", "1.5",
         "invalid value for cache-ttl-hours: expected a whole number of hours"},
        {"cache-ttl-hours", "-0",
         "invalid value for cache-ttl-hours: expected a whole number of hours"},
        {"cache-ttl-hours", "18446744073709551616",
         "invalid value for cache-ttl-hours: expected a whole number of hours"},
        {"output-template", "/{album}",
         "invalid value for output-template: template must be a relative path inside the output "
         "folder"},
        {"output-template", "{Title}",
         "invalid value for output-template: unknown token {Title}; valid tokens: " + kTokens},
        {"output-template", " \t ", "invalid value for output-template: template is empty"},
        {"output-dir", "", "invalid value for output-dir: cannot make an empty path absolute"},
        {"output-dir", missing,
         "invalid value for output-dir: " + missing + " is not an existing folder"},
        {"record-dir", file,
         "invalid value for record-dir: " + file + " is not an existing folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key + " = '" + row.value + "'");
        // A fresh record for each row, so one row's damage cannot hide or cause a failure in the
        // next.
        Config config = fully_set(dir.path());
        const Config before = config;
        auto result = config.set(row.key, row.value);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), row.message);
        // Compares every field, so a refusal that clears or half-writes even another key is
        // caught.
        EXPECT_EQ(config, before);
    }
}

TEST(ConfigSet, RefusesTextThatIsNotUtf8) {
    test::TempDir dir;
    const fs::path latin1 = dir / "caf\xe9";
    // The folders do exist, so the refusal of output-dir and record-dir can only come from the
    // encoding of their names. The file system must allow such a name for this test to run.
    fs::create_directories(latin1 / "sub");

    struct Row {
        std::string key;
        std::string value;
        std::string message;
    };
    const std::string not_utf8 = ": the value is not valid UTF-8";
    // The bytes break UTF-8 in different ways: FF never occurs in it, C3 lacks its second byte,
    // and ED A0 80 encodes a surrogate. The key is checked before the value, so the last row
    // reports the key. Some literals are split because the letter after the escape is a hex digit
    // and would be read as part of it.
    const std::vector<Row> rows = {
        {"discogs-token",
         "tok\xff"
         "en",
         "invalid value for discogs-token" + not_utf8},
        {"output-template", "{album}/\xc3({title}.{ext}",
         "invalid value for output-template" + not_utf8},
        {"input-device", "USB \xed\xa0\x80 Audio", "invalid value for input-device" + not_utf8},
        {"output-dir", latin1.string(), "invalid value for output-dir" + not_utf8},
        {"record-dir", (latin1 / "sub").string(), "invalid value for record-dir" + not_utf8},
        {"format",
         "fl\xe1"
         "c",
         "invalid value for format" + not_utf8},
        {"Format",
         "fl\xe1"
         "c",
         "unknown config key 'Format' (known keys: " + kKeys + ")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        Config config = fully_set(dir.path());
        const Config before = config;
        auto result = config.set(row.key, row.value);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), row.message);
        EXPECT_EQ(config, before);
        // The settings file has to be UTF-8 to be read back, so a record that refused such text
        // must still save.
        EXPECT_TRUE(config.save(dir / "config.toml"));
    }
}

TEST(ConfigSet, RefusesARelativeFolderBelowOneNamedInAnotherEncoding) {
    test::TempDir dir;
    const fs::path latin1 = dir / "caf\xe9";
    fs::create_directories(latin1 / "sub");
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. It is restored before the result is
    // checked, since an ASSERT that fails returns at once and would leave later tests in a folder
    // about to be removed.
    ASSERT_EQ(::chdir(latin1.c_str()), 0);
    Config config;
    // "sub" itself is plain ASCII; the bad byte enters only when the path is made absolute, so the
    // check has to look at the finished path too.
    auto result = config.set("output-dir", "sub");
    ASSERT_EQ(::chdir(before.c_str()), 0);

    ASSERT_FALSE(result);
    // The message must itself be valid text, so the byte E9 is shown as the replacement character
    // U+FFFD.
    EXPECT_EQ(result.error().message(),
              "invalid value for output-dir: " + (dir / "caf\uFFFD" / "sub").string() +
                  " is not valid UTF-8");
    EXPECT_FALSE(config.output_dir);
    EXPECT_TRUE(config.save(dir / "config.toml"));
}

TEST(ConfigSet, StoresTrimmedValuesThatGetGivesBack) {
    struct Row {
        std::string key;
        std::string value;
        std::string shown;
    };
    // The third column is the form get returns, not the text typed: case, a plus sign, leading
    // zeros and exponents are gone. Trimming covers Unicode spaces such as U+00A0 and U+3000.
    // 1e-400 is too small for a double and is taken as 0, unlike 1e400, which is refused. The ends
    // of a range, such as 120 seconds and 6 hours, are allowed.
    const std::vector<Row> rows = {
        {"format", "  FLAC ", "flac"},
        {"format", "Wav", "wav"},
        {"normalize", "Yes", "on"},
        {"normalize", "OFF", "off"},
        {"true-peak", "true", "on"},
        {"to-24-bit", "no", "off"},
        {"record-rate", "+48000", "48000"},
        {"record-rate", "0044100", "44100"},
        {"record-bits", "+24", "24"},
        {"record-bits", "16", "16"},
        {"snap-window-secs", "1e2", "100"},
        {"snap-window-secs", "+10", "10"},
        {"snap-window-secs", "\u00a02.5\u3000", "2.5"},
        {"snap-window-secs", "120", "120"},
        {"min-confidence", "0.3", "0.3"},
        {"min-confidence", "1", "1"},
        {"min-confidence", "1e-400", "0"},
        {"cut-lead-secs", ".5", "0.5"},
        {"cut-lead-secs", "5.", "5"},
        {"cache-ttl-hours", "0", "0"},
        {"cache-ttl-hours", "6", "6"},
        {"input-device", "  USB Audio  ", "USB Audio"},
        {"discogs-token", " abc ", "abc"},
        {"output-template", "  {album}/{title}.{ext} ", "{album}/{title}.{ext}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key + " = '" + row.value + "'");
        // Starts empty, so the text read back can only come from this set.
        Config config;
        ASSERT_TRUE(config.set(row.key, row.value));
        auto shown = config.get(row.key);
        ASSERT_TRUE(shown);
        // The fallback makes an unset value show up as a readable mismatch.
        EXPECT_EQ(shown->value_or("<unset>"), row.shown);
    }
}

TEST(ConfigSet, StoresFoldersAsNormalisedAbsolutePaths) {
    test::TempDir dir;
    fs::create_directories(dir / "sub" / "x");
    const fs::path before = fs::current_path();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Read back after the change of directory, because the path of the temporary folder may run
    // through symbolic links while current_path gives the resolved one.
    const fs::path here = fs::current_path();

    Config config;
    // Both calls must run while the working directory is the temporary folder, as relative paths
    // are resolved when they are set and not when they are used.
    auto relative = config.set("output-dir", "sub/./x/");
    auto dotted = config.set("record-dir", "./sub//x");
    ASSERT_EQ(::chdir(before.c_str()), 0);

    ASSERT_TRUE(relative) << relative.error().message();
    ASSERT_TRUE(dotted) << dotted.error().message();
    // A trailing slash counts as an extra empty element when paths are compared, so "x/" would not
    // equal "x".
    EXPECT_EQ(config.output_dir, here / "sub" / "x");
    EXPECT_EQ(config.record_dir, here / "sub" / "x");
}

TEST(ConfigGet, ShowsEveryKeyAndNothingForUnsetOnes) {
    Config config = fully_set("/music/out");
    // Shown as "10" here, while the settings file has "10.0": get writes for a reader and need not
    // keep the TOML type.
    config.snap_window_secs = 10.0;
    config.min_confidence = 0.1;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"discogs-token", "token"},   {"output-template", "{album}/{title}.{ext}"},
        {"output-dir", "/music/out"}, {"format", "wav"},
        {"normalize", "on"},          {"true-peak", "off"},
        {"to-24-bit", "on"},          {"cache-ttl-hours", "3"},
        {"snap-window-secs", "10"},   {"min-confidence", "0.1"},
        {"cut-lead-secs", "1"},       {"input-device", "USB Audio"},
        {"record-rate", "44100"},     {"record-bits", "16"},
        {"record-dir", "/music/out"},
    };
    for (const auto& [key, text] : expected) {
        SCOPED_TRACE(key);
        auto shown = config.get(key);
        // The result has two layers: it fails for an unknown key and holds an empty optional for a
        // known key that is unset.
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->value_or("<unset>"), text);
        ASSERT_TRUE(Config{}.get(key));
        EXPECT_EQ(*Config{}.get(key), std::nullopt);
    }
    // A loaded file may hold more than set would take; get shows it as stored.
    config.cache_ttl_hours = 100;
    // Effective use is capped elsewhere, at 6 hours; get must not hide what is stored.
    EXPECT_EQ(config.get("cache-ttl-hours")->value_or(""), "100");
}

TEST(ConfigUnset, ClearsOnlyTheNamedKey) {
    Config config = fully_set("/music");
    ASSERT_TRUE(config.unset("record-rate"));
    EXPECT_EQ(config.record_rate, std::nullopt);
    Config expected = fully_set("/music");
    expected.record_rate.reset();
    EXPECT_EQ(config, expected);

    ASSERT_TRUE(config.unset("record-rate"));  // already unset: nothing changes
    EXPECT_EQ(config, expected);

    // A key missing from CONFIG_KEYS would keep its value from fully_set, so the comparison with
    // an empty record also checks that the list is complete.
    for (std::string_view key : CONFIG_KEYS) ASSERT_TRUE(config.unset(key));
    EXPECT_EQ(config, Config{});
}

TEST(ConfigTake, CopiesOnlyTheNamedKeySetOrUnset) {
    const Config full = fully_set("/music");
    for (std::string_view key : CONFIG_KEYS) {
        SCOPED_TRACE(key);
        // Dereferenced without a check, which holds because the key comes from CONFIG_KEYS itself.
        const ConfigKey index = *config_key_index(key);
        Config set_one;
        // Taking into an empty record shows that just the named key arrives; the loop then looks
        // at all keys to catch a copy that brings others along.
        set_one.take(index, full);
        for (std::string_view other : CONFIG_KEYS)
            EXPECT_EQ(set_one.get(other).value(),
                      other == key ? full.get(key).value() : std::nullopt);

        Config unset_one = full;
        // An unset source clears the key: take copies the absence too and does not skip it, so the
        // result equals that of unset.
        unset_one.take(index, Config{});
        Config expected = full;
        ASSERT_TRUE(expected.unset(key));
        EXPECT_EQ(unset_one, expected);
    }
}

TEST(ConfigKeys, UnknownKeysFailInGetAndUnsetToo) {
    Config config = fully_set("/music");
    const Config before = config;
    const std::string message = "unknown config key 'Format' (known keys: " + kKeys + ")";
    auto got = config.get("Format");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), message);
    auto unset = config.unset("Format");
    ASSERT_FALSE(unset);
    // The error of unset is turned into text by a free function here, and by message() for get;
    // both must give the same words.
    EXPECT_EQ(config_error_display(unset.error()), message);
    EXPECT_EQ(config, before);
}

TEST(ConfigRecordFolder, PrefersRecordDirThenOutputDirThenFallback) {
    struct Row {
        const char* name;
        std::optional<fs::path> record_dir;
        std::optional<fs::path> output_dir;
        std::optional<fs::path> fallback;
        std::optional<fs::path> expected;
    };
    // A path that is set but empty counts as unset and passes the choice on, so an empty record
    // dir with output dir "/out" gives "/out". If nothing is left the result is empty, not an
    // empty path.
    const std::vector<Row> rows = {
        {"record dir", "/rec", "/out", "/music", "/rec"},
        {"empty record dir", fs::path(), "/out", "/music", "/out"},
        {"output dir", std::nullopt, "/out", "/music", "/out"},
        {"both empty", fs::path(), fs::path(), "/music", "/music"},
        {"fallback", std::nullopt, std::nullopt, "/music", "/music"},
        {"nothing", std::nullopt, fs::path(), std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config;
        config.record_dir = row.record_dir;
        config.output_dir = row.output_dir;
        EXPECT_EQ(config.record_folder(row.fallback), row.expected);
    }
}

TEST(ConfigInputDevice, NamesOnlyANonBlankDeviceUnchanged) {
    Config config;
    EXPECT_EQ(config.input_device_name(), std::nullopt);
    // A no-break space is blank too, so this counts as no device at all.
    config.input_device = " \u00a0 ";
    EXPECT_EQ(config.input_device_name(), std::nullopt);
    config.input_device = " USB ";
    // Blankness is judged on the trimmed name, but the stored one is returned with its spaces.
    // Only set trims; a name loaded from a file may still have them.
    EXPECT_EQ(config.input_device_name(), " USB ");
}

TEST(ConfigValues, SharedRulesGiveTheirTexts) {
    EXPECT_EQ(rates_text(), kRates);
    EXPECT_EQ(on_off_text(true), "on");
    EXPECT_EQ(on_off_text(false), "off");
    EXPECT_EQ(parse_on_off("TRUE"), true);
    EXPECT_EQ(parse_on_off("No"), false);
    EXPECT_EQ(parse_on_off("onn").error(), "expected on or off, got 'onn'");
    EXPECT_EQ(check_record_rate(192000), 192000u);
    EXPECT_EQ(check_record_bits(20).error(), "20-bit isn't offered; use 16 or 24");
    // Unset gives the limit of 6 hours, a stored 100 is lowered to 6, and 2 stays as it is, so a
    // file that asks for more cannot exceed the limit.
    EXPECT_EQ(effective_cache_ttl_hours(Config{}), 6u);
    Config stored;
    stored.cache_ttl_hours = 100;
    EXPECT_EQ(effective_cache_ttl_hours(stored), 6u);
    stored.cache_ttl_hours = 2;
    EXPECT_EQ(effective_cache_ttl_hours(stored), 2u);
}

}  // namespace config_test
}  // namespace sondrel
