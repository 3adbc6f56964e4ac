// The settings form: what it shows of the settings, and edits applied all or nothing.

#include "app/records/settings_view.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/fake_environment.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::FakeEnvironment;

// Checks the way between a Config and the settings form. settings_view turns a Config into texts,
// apply_settings_view puts edited texts back, and save_settings_form also brings the file up to
// date. Many tests take a form from settings_view, edit a few texts and hand it back. A save works
// with two configs, the one in memory and on_file, the file's content as last known, and finds its
// changes by comparing with the latter. kNoHome is the shared environment for tests that need
// neither a token variable nor a music folder.
const FakeEnvironment kNoHome;

// Binary mode keeps the bytes as they are, so comparing two reads shows any rewrite of the file. A
// file that cannot be opened reads as an empty text.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TokenHint, HidesShortTokensAndShowsFourCharactersOfLongOnes) {
    struct Case {
        const char* token;
        const char* hint;
    };
    // Above eight characters the last four are shown, so abcdefghi gives ****fghi, and the emoji
    // counts as one character. Blanks are not trimmed: three spaces still give ****, while the
    // empty token gives no hint.
    const Case cases[] = {
        {"", ""},
        {"   ", "****"},
        {"abcdefgh", "****"},
        {"abcdefghi", "****fghi"},
        {"äöüßäöüß", "****"},  // 8 characters, 16 bytes
        {"äöüßäöüßé", "****öüßé"},
        {"1234567😀x", "****67😀x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(token_hint(c.token), c.hint);
    }
}

TEST(SettingsView, ShowsNoTokenButWhetherOneIsStoredOrGivenByTheEnvironment) {
    Config config;
    Settings empty = settings_view(config, kNoHome);
    EXPECT_EQ(empty.discogs_token, "");
    EXPECT_FALSE(empty.token_set);
    EXPECT_EQ(empty.token_hint, "");
    EXPECT_FALSE(empty.token_from_env);

    const FakeEnvironment with_env(
        std::map<std::string, std::string>{{"SONDREL_DISCOGS_TOKEN", " envtoken "}});
    // A token from the environment shows in its own flag alone; token_set and the hint describe
    // the stored one.
    Settings from_env = settings_view(config, with_env);
    EXPECT_TRUE(from_env.token_from_env);
    EXPECT_FALSE(from_env.token_set);
    EXPECT_EQ(from_env.token_hint, "");

    config.discogs_token = "secret-token-1234";
    Settings stored = settings_view(config, kNoHome);
    EXPECT_EQ(stored.discogs_token, "");
    EXPECT_TRUE(stored.token_set);
    EXPECT_EQ(stored.token_hint, "****1234");
    EXPECT_FALSE(stored.clear_token);
    // Searches the written reply and not just the token field, so the token would be noticed in
    // any other field too.
    EXPECT_EQ(settings_reply(stored).find("secret"), std::string::npos);
}

TEST(SettingsView, ShowsStoredTextsAndTheDefaultsThatApply) {
    Config config;
    const Settings unset = settings_view(config, kNoHome);
    EXPECT_EQ(unset.cache_ttl_hours, "");
    EXPECT_EQ(unset.snap_window_secs, "");
    EXPECT_EQ(unset.defaults.cache_ttl_hours, "6");
    EXPECT_EQ(unset.defaults.snap_window_secs, "10");
    EXPECT_EQ(unset.defaults.min_confidence, "0.3");
    EXPECT_EQ(unset.defaults.cut_lead_secs, "0");
    EXPECT_EQ(unset.defaults.format, "flac");
    EXPECT_EQ(unset.defaults.record_dir, "none: choose one");

    config.cache_ttl_hours = 3;
    EXPECT_EQ(settings_view(config, kNoHome).cache_ttl_hours, "3");
    // A stored value also replaces the built-in 6 among the defaults, so both places read 3.
    EXPECT_EQ(settings_view(config, kNoHome).defaults.cache_ttl_hours, "3");
    // A value the file allowed but the form would refuse is shown as stored, not capped.
    config.cache_ttl_hours = 10;
    EXPECT_EQ(settings_view(config, kNoHome).cache_ttl_hours, "10");
    // The two now differ: the field shows the stored 10, while the defaults name the 6 that
    // applies.
    EXPECT_EQ(settings_view(config, kNoHome).defaults.cache_ttl_hours, "6");

    config.snap_window_secs = 12.5;
    config.format = OutputFormat::Wav;
    config.record_rate = 48000;
    config.record_bits = 16;
    const Settings set = settings_view(config, kNoHome);
    EXPECT_EQ(set.snap_window_secs, "12.5");
    EXPECT_EQ(set.defaults.snap_window_secs, "12.5");
    EXPECT_EQ(set.format, "wav");
    EXPECT_EQ(set.defaults.format, "wav");
    EXPECT_EQ(set.record_rate, "48000");
    // Unlike the snap window and the format, the rate and bits defaults do not follow the stored
    // values: they stay 96000 and 24 although 48000 and 16 are set.
    EXPECT_EQ(set.defaults.record_rate, "96000");
    EXPECT_EQ(set.defaults.record_bits, "24");
}

TEST(SettingsView, RecordFolderDefaultIgnoresRecordDir) {
    test::TempDir home;
    fs::create_directories(home / ".config");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // settings_view reads it. $HOME in it stands for the folder handed to the environment below.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    const FakeEnvironment with_music({}, home.path());

    Config config;
    EXPECT_EQ(settings_view(config, with_music).defaults.record_dir, (home / "Music").string());
    config.record_dir = "/records";
    // A stored record_dir has no say in its own default, so without a home folder the text still
    // asks for a choice.
    EXPECT_EQ(settings_view(config, kNoHome).defaults.record_dir, "none: choose one");
    config.output_dir = "/out";
    // output_dir comes before the music folder, which this environment also offers.
    EXPECT_EQ(settings_view(config, with_music).defaults.record_dir, "/out");
    EXPECT_EQ(settings_view(config, with_music).record_dir, "/records");
}

TEST(SettingsView, WritesTheReplyInFieldOrder) {
    Config config;
    // Shows as "on" in its own field while the defaults keep "off", so this default does not
    // follow the stored value.
    config.normalize = true;
    const std::string reply = settings_reply(settings_view(config, kNoHome));
    EXPECT_EQ(
        reply,
        R"({"discogs_token":"","token_set":false,"token_hint":"","token_from_env":false,)"
        R"("clear_token":false,"output_dir":"","output_template":"","format":"",)"
        R"("normalize":"on","true_peak":"","to_24_bit":"","cache_ttl_hours":"",)"
        R"("snap_window_secs":"","min_confidence":"","cut_lead_secs":"","input_device":"",)"
        R"("record_rate":"","record_bits":"","record_dir":"","defaults":{)"
        R"("output_dir":"next to the recording",)"
        R"("output_template":"{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}",)"
        R"("format":"flac","normalize":"off","true_peak":"off","to_24_bit":"off",)"
        R"("cache_ttl_hours":"6","snap_window_secs":"10","min_confidence":"0.3",)"
        R"("cut_lead_secs":"0","input_device":"the system default","record_rate":"96000",)"
        R"("record_bits":"24","record_dir":"none: choose one",)"
        R"("record_rates":[44100,48000,88200,96000,176400,192000]}})");
}

TEST(ApplySettingsView, SendingAReplyBackChangesNothing) {
    test::TempDir folder;
    Config config;
    config.discogs_token = "stored";
    config.output_dir = folder.path();
    config.snap_window_secs = 25;
    config.format = OutputFormat::Wav;
    const Config before = config;
    // The view leaves the stored token out, so the form comes back with an empty one. Applying it
    // has to keep the token, or a save without edits would erase it.
    auto applied = apply_settings_view(config, settings_view(config, kNoHome));
    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(config, before);
}

TEST(ApplySettingsView, SetsTrimmedTextsAndUnsetsBlankOnes) {
    Config config;
    config.min_confidence = 0.5;
    config.input_device = "old";
    Settings form = settings_view(config, kNoHome);
    form.format = " WAV ";
    // Spaces around a text and its letter case are ignored here. A text of nothing but spaces
    // means unset, so min_confidence below ends up without a value and not as 0.
    form.min_confidence = "  ";
    form.input_device = "";
    form.cut_lead_secs = "0.25";
    form.discogs_token = "  new-token  ";
    auto applied = apply_settings_view(config, form);
    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(config.format, OutputFormat::Wav);
    EXPECT_FALSE(config.min_confidence.has_value());
    EXPECT_FALSE(config.input_device.has_value());
    EXPECT_EQ(config.cut_lead_secs, 0.25);
    EXPECT_EQ(config.discogs_token, "new-token");
    // The view is built from the parsed format and not from the typed text, so " WAV " comes back
    // as wav.
    EXPECT_EQ(settings_view(config, kNoHome).format, "wav");
}

TEST(ApplySettingsView, TokenIsClearedKeptOrReplaced) {
    Config config;
    config.discogs_token = "stored";
    Settings form = settings_view(config, kNoHome);
    // Blank unsets other fields, but for the token it means that nothing was typed and keeps the
    // stored one.
    form.discogs_token = "   ";
    ASSERT_TRUE(apply_settings_view(config, form).has_value());
    EXPECT_EQ(config.discogs_token, "stored");

    // The request to clear wins over a typed token when both arrive in one form.
    form.discogs_token = "typed";
    form.clear_token = true;
    ASSERT_TRUE(apply_settings_view(config, form).has_value());
    EXPECT_FALSE(config.discogs_token.has_value());
}

TEST(ApplySettingsView, FirstRefusalChangesNothingInMemoryOrOnDisk) {
    test::TempDir dir;
    fs::create_directories(dir / "music");
    const fs::path file = dir / "config.toml";
    Config config;
    config.output_template = "{title}.{ext}";
    ASSERT_TRUE(config.save(file).has_value());
    // The file's bytes and the config are recorded once, before the loop. Each case has to leave
    // both unchanged, which is also what lets the next case start from the same state.
    const std::string on_disk = file_text(file);
    const Config before = config;

    struct Case {
        const char* what;
        // A plain function pointer is enough because the edits capture nothing; the folder comes
        // in as an argument.
        void (*edit)(Settings&, const fs::path&);
        const char* text;
    };
    const Case cases[] = {
        {"valid folder, bad snap window",
         [](Settings& s, const fs::path& d) {
             // This edit is acceptable by itself. Comparing with the earlier config shows that it
             // is dropped along with the bad snap window and not applied on the way to the error.
             s.output_dir = (d / "music").string();
             s.snap_window_secs = "soon";
         },
         "snap-window-secs: invalid value for snap-window-secs: 'soon' is not a number"},
        {"two refusals: the earlier key is named",
         [](Settings& s, const fs::path&) {
             // Not one of the two refusals. The first is min-confidence, which is reported;
             // cut-lead-secs is bad as well but goes unmentioned.
             s.output_template = "{artist}";
             s.min_confidence = "lots";
             s.cut_lead_secs = "x";
         },
         "min-confidence: invalid value for min-confidence: 'lots' is not a number"},
        {"a format that is neither", [](Settings& s, const fs::path&) { s.format = "mp3"; },
         "format: invalid value for format: expected flac or wav, got 'mp3'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so no edit carries over into the next.
        Settings form = settings_view(config, kNoHome);
        c.edit(form, dir.path());
        auto applied = apply_settings_view(config, form);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error(), c.text);
        EXPECT_EQ(config, before);
        EXPECT_EQ(file_text(file), on_disk);
    }
}

TEST(ApplySettingsView, StoredValueTheFormWouldRefuseFailsEverySave) {
    Config config;
    config.cache_ttl_hours = 10;
    // Nothing was edited, yet the form brings back 10, which the check turns down. As edits apply
    // all or nothing, other changes in the same form would be held back with it.
    auto applied = apply_settings_view(config, settings_view(config, kNoHome));
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().rfind("cache-ttl-hours: invalid value for cache-ttl-hours: ", 0), 0u)
        << applied.error();
    EXPECT_EQ(config.cache_ttl_hours, 10u);
}

TEST(SaveSettingsForm, RefusedKeyLeavesMemoryAndFileAsTheyWere) {
    test::TempDir dir;
    fs::create_directories(dir / "music");
    const fs::path file = dir / "config.toml";
    Config config;
    config.min_confidence = 0.5;
    ASSERT_TRUE(config.save(file).has_value());
    const std::string on_disk = file_text(file);
    const Config before = config;

    Settings form = settings_view(config, kNoHome);
    form.output_dir = (dir / "music").string();
    // A valid number, so it gets past parsing and fails on the range of 1 to 120. The acceptable
    // output_dir above must still reach neither the config nor the file.
    form.snap_window_secs = "0.5";
    Config on_file = config;
    auto saved = save_settings_form(config, on_file, form, file, kNoHome);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(),
              "snap-window-secs: invalid value for snap-window-secs: snap window must be "
              "1\u2013120 seconds, got 0.5");
    EXPECT_EQ(config, before);
    EXPECT_EQ(file_text(file), on_disk);
}

TEST(SaveSettingsForm, WritesTheFileAndAnswersTheNewForm) {
    test::TempDir dir;
    fs::create_directories(dir / "music");
    // No file exists at this path yet, so the save has to create it.
    const fs::path file = dir / "config.toml";
    Config config;
    Settings form = settings_view(config, kNoHome);
    form.output_dir = (dir / "music").string();
    form.discogs_token = "abcdefghij";
    Config on_file = config;
    auto saved = save_settings_form(config, on_file, form, file, kNoHome);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(saved->output_dir, (dir / "music").string());
    EXPECT_EQ(saved->token_hint, "****ghij");
    EXPECT_EQ(saved->discogs_token, "");
    // Reads the file back through the parser, which shows that the stored text stands for the same
    // values as the config in memory.
    auto reread = Config::parse(file);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, config);
}

TEST(SaveSettingsForm, FailedWriteKeepsTheNewValuesInMemoryOnly) {
    test::TempDir dir;
    // A regular file stands where the path needs a folder, so config.toml cannot be created below
    // it.
    std::ofstream(dir / "not-a-folder") << "x";
    const fs::path file = dir / "not-a-folder" / "config.toml";
    Config config;
    Settings form = settings_view(config, kNoHome);
    form.normalize = "on";
    Config on_file = config;
    auto saved = save_settings_form(config, on_file, form, file, kNoHome);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().rfind("could not access " + file.string() + ": ", 0), 0u)
        << saved.error();
    // The edit stays in force in memory although the save reported an error. A refused value, by
    // contrast, changes nothing at all.
    EXPECT_EQ(config.normalize, true);
}

TEST(SaveSettingsForm, WritesOverTheFileOnlyWhatTheFormChanged) {
    test::TempDir dir;
    fs::create_directories(dir / "records");
    const fs::path file = dir / "config.toml";
    Config start;
    start.input_device = "USB mic";
    start.min_confidence = 0.4;
    ASSERT_TRUE(start.save(file).has_value());

    // Another program saves a token, a recording folder and a rate after this form was opened.
    Config config = start;
    // Three states part ways here: config is memory, on_file is the file as this form last knew
    // it, and elsewhere becomes what the file really holds. Only what the form changed against
    // on_file may overwrite the file.
    Config on_file = start;
    Config elsewhere = start;
    elsewhere.discogs_token = "pasted-elsewhere";
    elsewhere.record_dir = dir / "records";
    elsewhere.record_rate = 48000;
    elsewhere.min_confidence = 0.6;
    ASSERT_TRUE(elsewhere.save(file).has_value());

    Settings form = settings_view(config, kNoHome);
    form.format = "wav";
    form.min_confidence = " 0.5 ";
    form.input_device = "";
    auto saved = save_settings_form(config, on_file, form, file, kNoHome);
    ASSERT_TRUE(saved.has_value()) << saved.error();

    // Starts from the other program's file, so its token, folder and rate must come through, and
    // lays the form's three changes over it. min_confidence went from 0.4 to 0.6 there and to 0.5
    // here, and 0.5 stands.
    Config expected = elsewhere;
    expected.format = OutputFormat::Wav;  // changed here
    expected.min_confidence = 0.5;        // changed in both: this save comes last
    expected.input_device.reset();        // cleared here
    EXPECT_EQ(Config::parse(file).value(), expected);
    EXPECT_EQ(config, expected);
    // on_file has to move along with the file. Left at its old state, it would make the next save
    // take the other program's values for changes made in this form.
    EXPECT_EQ(on_file, expected);
    EXPECT_TRUE(saved->token_set);
    // The answer shows the rate taken in from the file, although the form that was sent had none.
    EXPECT_EQ(saved->record_rate, "48000");

    // Only a typed token or the request to forget it touches the token.
    form = *saved;
    // The returned form has an empty token, which alone would keep the stored one, so the flag is
    // needed to remove it.
    form.clear_token = true;
    ASSERT_TRUE(save_settings_form(config, on_file, form, file, kNoHome).has_value());
    expected.discogs_token.reset();
    EXPECT_EQ(Config::parse(file).value(), expected);
}

TEST(SaveSettingsForm, LeavesAFileItCannotReadAgainAndWritesTheChangesOnceItCan) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    Config config;
    config.record_bits = 16;
    ASSERT_TRUE(config.save(file).has_value());
    Config on_file = config;
    const Config before = config;
    // The syntax is fine but 0.5 is out of range, and that is enough for the whole file to be
    // refused.
    std::ofstream(file, std::ios::trunc) << "snap-window-secs = 0.5\nrecord-bits = 24\n";
    const std::string unreadable = file_text(file);

    Settings form = settings_view(config, kNoHome);
    form.normalize = "on";
    auto refused = save_settings_form(config, on_file, form, file, kNoHome);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), file.string() +
                                   " is not valid config: snap-window-secs: snap window must be "
                                   "1\u2013120 seconds, got 0.5\nfix or delete the file, then try "
                                   "again");
    // The refused file keeps its bytes, so whoever repairs it still finds the other settings in
    // it.
    EXPECT_EQ(file_text(file), unreadable);
    EXPECT_EQ(config.normalize, true);
    // Memory has taken the edit but on_file has not, and that gap keeps the edit waiting. Had
    // on_file taken normalize too, the next save would see no change and leave it out of the file.
    EXPECT_EQ(on_file, before);

    std::ofstream(file, std::ios::trunc) << "record-bits = 24\n";
    // The same form goes in again. Its normalize still differs from on_file and is written. Its
    // record_bits of 16 equals on_file, so it counts as untouched and the 24 now in the file wins,
    // in memory as well.
    ASSERT_TRUE(save_settings_form(config, on_file, form, file, kNoHome).has_value());
    Config expected;
    expected.record_bits = 24;
    expected.normalize = true;
    EXPECT_EQ(Config::parse(file).value(), expected);
    EXPECT_EQ(config, expected);
}

}  // namespace
}  // namespace sondrel
