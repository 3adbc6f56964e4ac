// Decoding the page's argument records: what is accepted, and the whole error text of each refusal.

#include <gtest/gtest.h>

#include <string>

#include "app/page_schema.hpp"
#include "app/records/argument_record.hpp"
#include "app/records/settings_record.hpp"
#include "app/records/source_dto.hpp"
#include "app/records/write_options.hpp"

namespace sondrel {
namespace {

// One refused input and its expected error. The source table holds the whole message in `text`,
// while the options and settings tables hold only what follows their shared prefix.
struct Refusal {
    const char* args;
    const char* text;
};

TEST(SourceDtoDecoding, AcceptsKindWithOrWithoutTextAndIgnoresOtherMembers) {
    // The spaces around the title must survive, since decoding doesn't trim text.
    auto full = decode_record_arg<SourceDto>(
        "find_release", "source", R"({"source":{"kind":"search","text":" Artist - Title "}})");
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(*full, (SourceDto{"search", " Artist - Title "}));

    // Unknown members are ignored at both levels: `progress` beside the argument and `extra`
    // inside it. The absent `text` becomes an empty string.
    auto bare = decode_record_arg<SourceDto>(
        "find_release", "source", R"({"progress":"x","source":{"kind":"guess","extra":[1,{}]}})");
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ(*bare, (SourceDto{"guess", ""}));

    // Any kind text passes here; the kinds are matched later.
    auto odd =
        decode_record_arg<SourceDto>("find_release", "source", R"({"source":{"kind":"Release"}})");
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->kind, "Release");

    // A record may also come as an array, filled by position. One element gives `kind` and leaves
    // `text` empty.
    auto array = decode_record_arg<SourceDto>("find_release", "source", R"({"source":["catno"]})");
    ASSERT_TRUE(array.has_value()) << array.error();
    EXPECT_EQ(*array, (SourceDto{"catno", ""}));
}

TEST(SourceDtoDecoding, RefusesWithTheWholeArgumentText) {
    // A top level that is not an object, such as `[1,2]`, is reported like a missing key. For the
    // array form, zero elements fail because `kind` has no value, and three fail because the
    // record has two fields. A repeated `kind` is refused rather than letting one of the values
    // win.
    const Refusal cases[] = {
        {R"({})",
         "invalid args `source` for command `find_release`: command find_release missing required "
         "key source"},
        {R"([1,2])",
         "invalid args `source` for command `find_release`: command find_release missing required "
         "key source"},
        {R"({"source":{"text":"x"}})",
         "invalid args `source` for command `find_release`: missing field `kind`"},
        {R"({"source":{"kind":"search","text":123}})",
         "invalid args `source` for command `find_release`: invalid type: integer `123`, expected "
         "a string"},
        {R"({"source":"search"})",
         "invalid args `source` for command `find_release`: invalid type: string \"search\", "
         "expected struct SourceDto"},
        {R"({"source":null})",
         "invalid args `source` for command `find_release`: invalid type: null, expected struct "
         "SourceDto"},
        // Members are looked at by name, so `kind` is reported before `text`.
        {R"({"source":{"text":1,"kind":2}})",
         "invalid args `source` for command `find_release`: invalid type: integer `2`, expected a "
         "string"},
        {R"({"source":{"kind":"a","kind":"b"}})",
         "invalid args `source` for command `find_release`: duplicate field `kind`"},
        {R"({"source":[]})",
         "invalid args `source` for command `find_release`: invalid length 0, expected struct "
         "SourceDto with 2 elements"},
        {R"({"source":["release","1","x"]})",
         "invalid args `source` for command `find_release`: invalid length 3, expected fewer "
         "elements in array"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args);
        auto decoded = decode_record_arg<SourceDto>("find_release", "source", c.args);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.text);
    }
}

TEST(WriteOptionsDecoding, AcceptsAllSixOrAllButTheFolder) {
    // The unknown `colour` is dropped, and the folder keeps its surrounding spaces.
    auto full = decode_record_arg<WriteOptions>(
        "write_tracks", "options",
        R"({"options":{"flac":false,"normalize":true,"true_peak":true,"to_24_bit":false,)"
        R"("out_dir":" /music ","overwrite":true,"colour":"red"}})");
    ASSERT_TRUE(full.has_value()) << full.error();
    // The braces fill the fields by position, with the folder fifth and `overwrite` last.
    // Reordering the struct changes what this line means, and four of the neighbouring fields are
    // bools, so the compiler would not notice.
    EXPECT_EQ(*full, (WriteOptions{false, true, true, false, " /music ", true}));

    // Only `out_dir` is missing here. It becomes an empty string, while a missing `overwrite` is
    // an error in the refusal test below.
    auto no_folder = decode_record_arg<WriteOptions>(
        "write_tracks", "options",
        R"({"options":{"flac":true,"normalize":false,"true_peak":false,"to_24_bit":false,)"
        R"("overwrite":false}})");
    ASSERT_TRUE(no_folder.has_value()) << no_folder.error();
    EXPECT_EQ(no_folder->out_dir, "");

    // In the array form the folder has to be given, even if empty, to reach `overwrite` in sixth
    // place.
    auto array = decode_record_arg<WriteOptions>("write_tracks", "options",
                                                 R"({"options":[true,false,false,false,"",true]})");
    ASSERT_TRUE(array.has_value()) << array.error();
    EXPECT_EQ(*array, (WriteOptions{true, false, false, false, "", true}));
}

TEST(WriteOptionsDecoding, RefusesWithTheWholeArgumentText) {
    const char* prefix = "invalid args `options` for command `write_tracks`: ";
    // The array lengths name the position where decoding stopped, not always the number of
    // elements sent. Three elements stop at `to_24_bit` and give 3. Four elements pass it, the
    // absent fifth, `out_dir`, is filled in, and the stop at `overwrite` gives 5.
    const Refusal cases[] = {
        {R"({"options":{"flac":true,"normalize":false,"true_peak":false,"to_24_bit":false}})",
         "missing field `overwrite`"},
        {R"({"options":{}})", "missing field `flac`"},
        {R"({"options":{"flac":"true","normalize":false,"true_peak":false,"to_24_bit":false,)"
         R"("overwrite":false}})",
         "invalid type: string \"true\", expected a boolean"},
        // A type error comes before any missing field.
        {R"({"options":{"overwrite":null}})", "invalid type: null, expected a boolean"},
        {R"({"options":{"flac":true,"normalize":false,"true_peak":false,"to_24_bit":false,)"
         R"("overwrite":false,"out_dir":5}})",
         "invalid type: integer `5`, expected a string"},
        {R"({"options":7})", "invalid type: integer `7`, expected struct WriteOptions"},
        {R"({"options":[true,false,false]})",
         "invalid length 3, expected struct WriteOptions with 6 elements"},
        // out_dir may be left off an array, overwrite may not.
        {R"({"options":[true,false,false,false]})",
         "invalid length 5, expected struct WriteOptions with 6 elements"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args);
        auto decoded = decode_record_arg<WriteOptions>("write_tracks", "options", c.args);
        ASSERT_FALSE(decoded.has_value());
        // The prefix is made a std::string first, because two character pointers cannot be added.
        EXPECT_EQ(decoded.error(), std::string(prefix) + c.text);
    }
}

// A full set of the fifteen default fields. Each text has its own letter, so a value that lands in
// the wrong field can be told apart: `record_dir` is the fourteenth and holds "n".
constexpr const char* kDefaultsJson =
    R"({"output_dir":"a","output_template":"b","format":"c","normalize":"d","true_peak":"e",)"
    R"("to_24_bit":"f","cache_ttl_hours":"g","snap_window_secs":"h","min_confidence":"i",)"
    R"("cut_lead_secs":"j","input_device":"k","record_rate":"l","record_bits":"m",)"
    R"("record_dir":"n","record_rates":[44100,48000]})";

// Builds the argument with the eight required texts, all empty, and puts `members` just before the
// closing braces. `members` must therefore be empty or start with a comma, and must not repeat one
// of the eight, since a repeated field may be refused as a duplicate.
std::string settings_args(const std::string& members) {
    return R"({"settings":{"discogs_token":"","output_dir":"","output_template":"","format":"",)"
           R"("cache_ttl_hours":"","snap_window_secs":"","min_confidence":"","cut_lead_secs":"")" +
           members + "}}";
}

TEST(SettingsDecoding, AcceptsTheRequiredFieldsAloneAndAWholeForm) {
    auto bare = decode_record_arg<Settings>("save_settings", "settings", settings_args(""));
    ASSERT_TRUE(bare.has_value()) << bare.error();
    // The required texts are empty and every other field is absent, so equality shows that absent
    // fields take the values of a default Settings.
    EXPECT_EQ(*bare, Settings{});

    // `unknown` is null here and still passes, because the value of an unrecognised member is not
    // checked.
    auto whole = decode_record_arg<Settings>(
        "save_settings", "settings",
        settings_args(R"(,"token_set":true,"token_hint":"****","token_from_env":true,)"
                      R"("clear_token":true,"normalize":"on","record_dir":"/r","unknown":null,)"
                      R"("defaults":)" +
                      std::string(kDefaultsJson)));
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_TRUE(whole->clear_token);
    EXPECT_EQ(whole->normalize, "on");
    EXPECT_EQ(whole->record_dir, "/r");
    // Both levels have a `record_dir`. The outer one is "/r" and the nested one "n", so a mix-up
    // between them would show.
    EXPECT_EQ(whole->defaults.record_dir, "n");
    EXPECT_EQ(whole->defaults.record_rates, (std::vector<std::uint32_t>{44100, 48000}));

    // Fourteen elements fill the texts and stop short of `record_rates`, the one field of this
    // record that may be left off the end of the array.
    auto no_rates =
        decode_record<Defaults>(R"(["a","b","c","d","e","f","g","h","i","j","k","l","m","n"])");
    ASSERT_TRUE(no_rates.has_value()) << no_rates.error();
    EXPECT_TRUE(no_rates->record_rates.empty());
}

TEST(SettingsDecoding, RefusesWithTheWholeArgumentText) {
    const char* prefix = "invalid args `settings` for command `save_settings`: ";
    // Missing fields are named in the order of the record, so an empty object reports
    // `discogs_token`. A bad value met during the walk wins over them: `token_set` as "yes" is
    // reported although the required texts are absent too. With `defaults` as an empty object, the
    // missing `output_dir` is the nested one, as the outer is present. For u32, -1 and 4294967296
    // are out of range, while 1.5 is the wrong type.
    const Refusal cases[] = {
        {R"({"settings":{}})", "missing field `discogs_token`"},
        {R"({"settings":{"discogs_token":"","output_template":"","format":"",)"
         R"("cache_ttl_hours":"","snap_window_secs":"","min_confidence":"","cut_lead_secs":""}})",
         "missing field `output_dir`"},
        {R"({"settings":{"discogs_token":"","output_dir":"","output_template":"","format":"",)"
         R"("cache_ttl_hours":6,"snap_window_secs":"","min_confidence":"","cut_lead_secs":""}})",
         "invalid type: integer `6`, expected a string"},
        {R"({"settings":{"discogs_token":"","output_dir":"","output_template":"","format":"",)"
         R"("cache_ttl_hours":"6","snap_window_secs":"","min_confidence":"","cut_lead_secs":"",)"
         R"("defaults":null}})",
         "invalid type: null, expected struct Defaults"},
        {R"({"settings":{"discogs_token":"","output_dir":"","output_template":"","format":"",)"
         R"("cache_ttl_hours":"6","snap_window_secs":"","min_confidence":"","cut_lead_secs":"",)"
         R"("defaults":{}}})",
         "missing field `output_dir`"},
        // The nested record is decoded when the walk reaches it, before the outer missing fields.
        {R"({"settings":{"defaults":{"record_rates":[-1]}}})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"settings":{"defaults":{"record_rates":[4294967296]}}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"settings":{"defaults":{"record_rates":[1.5]}}})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"({"settings":{"defaults":{"record_rates":"44100"}}})",
         "invalid type: string \"44100\", expected a sequence"},
        {R"({"settings":{"token_set":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"settings":true})", "invalid type: boolean `true`, expected struct Settings"},
        {R"({"settings":["",false,"",false,false]})",
         "invalid length 5, expected struct Settings with 20 elements"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args);
        auto decoded = decode_record_arg<Settings>("save_settings", "settings", c.args);
        // Stops at the first input that is wrongly accepted, since only a refusal has an error to
        // compare.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), std::string(prefix) + c.text);
    }
}

TEST(SettingsDecoding, DefaultsArrayShortOfTheRequiredTextsNamesItsLength) {
    // Two elements leave the third text without a value, so the length is given as 2. The 15 in
    // the message counts `record_rates` as well, although fourteen elements are enough.
    auto decoded = decode_record<Defaults>(R"(["a","b"])");
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "invalid length 2, expected struct Defaults with 15 elements");
}

}  // namespace
}  // namespace sondrel
