/*
 * Checks how settings are found from environment variables, a home folder and files on disk. The
 * lookups mostly take a FakeEnvironment, built from a map of variables and an optional home, so
 * those cases do not depend on the process environment; two tests read the real one, and
 * ScopedVariables restores shared names such as HOME afterwards. Larger sets of cases are rows of
 * a local table, traced by name, where an empty optional stands for a value that must not be
 * found. ConfigPaths::resolve also writes: it can copy an older tamsel config.toml to the sondrel
 * folder, so files must be in place before it is called.
 */
#include "core/settings/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "support/fake_environment.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace folders_test {

namespace fs = std::filesystem;
using test::FakeEnvironment;
using test::read_file;

// Makes the parent folders first, so a test can name a nested path in a fresh temp folder. The
// inner call must stay qualified with test::, or this function would call itself.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    test::write_file(path, bytes);
}

// Pins the order in which each folder is chosen: the SONDREL_ variable, its TAMSEL_ twin, the XDG
// folder, then the home folder. Config and cache are decided separately, and resolving fails if
// either one ends up without a place.
TEST(ConfigPaths, ResolvesFromHomeXdgAndOverrides) {
    test::TempDir dir;
    const fs::path home = dir / "home";
    const std::string xdg_config = (dir / "xdg-config").string();
    const std::string xdg_cache = (dir / "xdg-cache").string();
    const std::string mine = (dir / "mine").string();
    const std::string older = (dir / "older").string();
    const std::string cache = (dir / "cache").string();
    // The fallback places, used by each row with a home whose variables do not decide that folder.
    const fs::path home_config = home / ".config" / "sondrel" / "config.toml";
    const fs::path home_cache = home / ".cache" / "sondrel";

    struct Row {
        const char* name;
        std::map<std::string, std::string> variables;
        // False hands the environment no home at all, which differs from a home that does not
        // exist on disk, as here.
        bool has_home;
        std::optional<ConfigPaths> expected;  // none: NoHome
    };
    // An XDG folder gets a sondrel subfolder added, while a SONDREL_ or TAMSEL_ folder is used as
    // it stands: mine gives mine/config.toml, not mine/sondrel/config.toml. Empty counts as unset
    // but a single blank does not, so " " beats the older variable. Without a home, one variable
    // is not enough, because the other folder still has no place, and a relative XDG value is
    // ignored just as it is with a home.
    const std::vector<Row> rows = {
        {"home only", {}, true, ConfigPaths{home_config, home_cache}},
        {"xdg folders",
         {{"XDG_CONFIG_HOME", xdg_config}, {"XDG_CACHE_HOME", xdg_cache}},
         true,
         ConfigPaths{fs::path(xdg_config) / "sondrel" / "config.toml",
                     fs::path(xdg_cache) / "sondrel"}},
        {"relative or empty xdg ignored",
         {{"XDG_CONFIG_HOME", "relative/config"}, {"XDG_CACHE_HOME", ""}},
         true,
         ConfigPaths{home_config, home_cache}},
        {"config variable",
         {{"SONDREL_CONFIG_DIR", mine}, {"TAMSEL_CONFIG_DIR", older}},
         true,
         ConfigPaths{fs::path(mine) / "config.toml", home_cache}},
        {"empty variable lets the older one through",
         {{"SONDREL_CONFIG_DIR", ""}, {"TAMSEL_CONFIG_DIR", older}},
         true,
         ConfigPaths{fs::path(older) / "config.toml", home_cache}},
        {"blank variable is a value",
         {{"SONDREL_CONFIG_DIR", " "}, {"TAMSEL_CONFIG_DIR", older}},
         true,
         ConfigPaths{fs::path(" ") / "config.toml", home_cache}},
        {"variable used unchanged",
         {{"SONDREL_CONFIG_DIR", "rel/./dir"}},
         true,
         ConfigPaths{fs::path("rel/./dir") / "config.toml", home_cache}},
        {"cache variables",
         {{"SONDREL_CACHE_DIR", cache}, {"TAMSEL_CACHE_DIR", older}, {"XDG_CACHE_HOME", xdg_cache}},
         true,
         ConfigPaths{home_config, cache}},
        {"older cache variable",
         {{"TAMSEL_CACHE_DIR", older}},
         true,
         ConfigPaths{home_config, older}},
        {"no home, both variables",
         {{"SONDREL_CONFIG_DIR", mine}, {"SONDREL_CACHE_DIR", cache}},
         false,
         ConfigPaths{fs::path(mine) / "config.toml", cache}},
        {"no home, both older variables",
         {{"TAMSEL_CONFIG_DIR", older}, {"TAMSEL_CACHE_DIR", cache}},
         false,
         ConfigPaths{fs::path(older) / "config.toml", cache}},
        {"no home, config variable only", {{"SONDREL_CONFIG_DIR", mine}}, false, std::nullopt},
        {"no home, cache variable only", {{"SONDREL_CACHE_DIR", cache}}, false, std::nullopt},
        {"no home, nothing", {}, false, std::nullopt},
        {"no home, relative xdg",
         {{"XDG_CONFIG_HOME", "x"}, {"XDG_CACHE_HOME", "y"}},
         false,
         std::nullopt},
        {"no home, absolute xdg",
         {{"XDG_CONFIG_HOME", xdg_config}, {"XDG_CACHE_HOME", xdg_cache}},
         false,
         ConfigPaths{fs::path(xdg_config) / "sondrel" / "config.toml",
                     fs::path(xdg_cache) / "sondrel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeEnvironment environment(row.variables,
                                    row.has_home ? std::optional(home) : std::nullopt);
        auto paths = ConfigPaths::resolve(environment);
        if (row.expected) {
            // The assertion must come before paths is dereferenced. It leaves the whole test on
            // failure, so later rows do not run.
            ASSERT_TRUE(paths) << paths.error().message();
            EXPECT_EQ(*paths, *row.expected);
        } else {
            ASSERT_FALSE(paths);
            EXPECT_EQ(paths.error().message(),
                      "could not determine a home directory for config and cache files");
        }
    }
    // Resolving creates no folder when there is nothing to copy.
    EXPECT_FALSE(fs::exists(home));
    // The test makes neither folder itself, so if one exists here, resolving created it.
    EXPECT_FALSE(fs::exists(xdg_config));
}

// Looks at what resolve does on disk rather than at the paths it returns: the older file is
// copied, not moved, and only while there is no new one.
TEST(ConfigPaths, CopiesTheOlderSettingsOnceAndKeepsThem) {
    test::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path old_file = home / ".config" / "tamsel" / "config.toml";
    const fs::path new_file = home / ".config" / "sondrel" / "config.toml";
    write_file(old_file, "record-bits = 16\n");
    FakeEnvironment environment({}, home);

    ASSERT_TRUE(ConfigPaths::resolve(environment));
    EXPECT_EQ(read_file(new_file), "record-bits = 16\n");
    EXPECT_EQ(read_file(old_file), "record-bits = 16\n");
    // The struct keyword is needed because stat is also the name of the function called on the
    // next line.
    struct stat info {};
    ASSERT_EQ(::stat(new_file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. Only the owner may read and
    // write the copy; a file created with the common mode 0644 would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file may stay beside the finished copy.
    EXPECT_FALSE(fs::exists(new_file.parent_path() / "config.toml.tmp"));

    // The second start finds the new file and copies nothing.
    write_file(old_file, "record-bits = 24\n");
    // The older file now says 24 and the new one 16, so a second copy would show up as 24 in the
    // next check.
    ASSERT_TRUE(ConfigPaths::resolve(environment));
    EXPECT_EQ(read_file(new_file), "record-bits = 16\n");
}

// With XDG_CONFIG_HOME set, the older file is looked for in the tamsel folder beside the new
// sondrel one, not under a home. No home is given, so the cache variable has to be set as well or
// resolve would fail.
TEST(ConfigPaths, OlderSettingsFollowTheXdgFolder) {
    test::TempDir dir;
    const fs::path xdg = dir / "xdg";
    write_file(xdg / "tamsel" / "config.toml", "format = \"wav\"\n");
    FakeEnvironment environment(
        {{"XDG_CONFIG_HOME", xdg.string()}, {"XDG_CACHE_HOME", (dir / "c").string()}},
        std::nullopt);
    auto paths = ConfigPaths::resolve(environment);
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->config_file, xdg / "sondrel" / "config.toml");
    EXPECT_EQ(read_file(paths->config_file), "format = \"wav\"\n");
}

// Whatever already occupies the new file's place must survive, and resolve must still succeed.
// Each row puts something there, then checks it after an older file was available to copy.
TEST(ConfigPaths, NeverCopiesOverOrThroughWhatIsThere) {
    struct Row {
        const char* name;
        // Runs after the older file is written and before resolve.
        std::function<void(const fs::path& new_file, const fs::path& outside)> prepare;
        std::function<void(const fs::path& new_file, const fs::path& outside)> check;
    };
    const std::vector<Row> rows = {
        {"existing file",
         [](const fs::path& new_file, const fs::path&) { write_file(new_file, "mine\n"); },
         [](const fs::path& new_file, const fs::path&) {
             EXPECT_EQ(read_file(new_file), "mine\n");
         }},
        {"dangling link",
         [](const fs::path& new_file, const fs::path& outside) {
             // create_symlink does not make parent folders, so the sondrel folder has to exist
             // first.
             fs::create_directories(new_file.parent_path());
             fs::create_symlink(outside, new_file);
         },
         [](const fs::path& new_file, const fs::path& outside) {
             // fs::exists follows links and reports false for a dangling one, so a copy guarded by
             // that test alone could write through the link and create the outside file. Both the
             // link and the absence of its target are therefore checked.
             EXPECT_TRUE(fs::is_symlink(new_file));
             EXPECT_FALSE(fs::exists(outside));
         }},
        {"link to a file",
         [](const fs::path& new_file, const fs::path& outside) {
             write_file(outside, "outside\n");
             fs::create_directories(new_file.parent_path());
             fs::create_symlink(outside, new_file);
         },
         [](const fs::path&, const fs::path& outside) {
             // A copy written through the link would leave "old" here instead of "outside".
             EXPECT_EQ(read_file(outside), "outside\n");
         }},
        {"folder",
         [](const fs::path& new_file, const fs::path&) { fs::create_directories(new_file / "x"); },
         [](const fs::path& new_file, const fs::path&) {
             // The entry inside shows that the folder was neither replaced nor emptied.
             EXPECT_TRUE(fs::is_directory(new_file / "x"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row keeps one row's links and files out of the next.
        test::TempDir dir;
        const fs::path home = dir / "home";
        const fs::path new_file = home / ".config" / "sondrel" / "config.toml";
        // Lies outside the home folder, so only a write through the link could create or change
        // it.
        const fs::path outside = dir / "outside.toml";
        write_file(home / ".config" / "tamsel" / "config.toml", "old\n");
        row.prepare(new_file, outside);
        ASSERT_TRUE(ConfigPaths::resolve(FakeEnvironment({}, home)));
        row.check(new_file, outside);
        EXPECT_FALSE(fs::exists(new_file.parent_path() / "config.toml.tmp"));
    }
}

// Covers two reasons not to copy: the config folder was named by a variable, or the older
// config.toml is not a regular file.
TEST(ConfigPaths, CopiesNothingWhenTheFolderIsGivenOrTheOldFileIsNoFile) {
    test::TempDir dir;
    const fs::path home = dir / "home";
    write_file(home / ".config" / "tamsel" / "config.toml", "old\n");
    FakeEnvironment given({{"SONDREL_CONFIG_DIR", (dir / "given").string()}}, home);
    ASSERT_TRUE(ConfigPaths::resolve(given));
    // Resolving neither creates the named folder nor falls back to filling the default one.
    EXPECT_FALSE(fs::exists(dir / "given"));
    EXPECT_FALSE(fs::exists(home / ".config" / "sondrel"));

    test::TempDir other;
    const fs::path other_home = other / "home";
    // Makes config.toml itself a folder, since create_directories creates the last part of the
    // path too.
    fs::create_directories(other_home / ".config" / "tamsel" / "config.toml");
    ASSERT_TRUE(ConfigPaths::resolve(FakeEnvironment({}, other_home)));
    // Not even the parent folder of the new file may be left behind when nothing is copied.
    EXPECT_FALSE(fs::exists(other_home / ".config" / "sondrel"));
}

// The older name comes from swapping the SONDREL_ prefix for TAMSEL_, so SONDREL_DISCOGS_URL falls
// back to TAMSEL_DISCOGS_URL.
TEST(EnvVar, FallsBackToTheOlderNameOnlyWhenUnsetOrEmpty) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string asked;
        std::optional<std::string> expected;
    };
    // Values come back unchanged, with blanks and invalid UTF-8 kept; cleaning them is left to the
    // caller. If both names are empty the result is no value, not an empty string. Names without
    // the exact upper-case prefix have no twin: HOME does not find TAMSEL_HOME, and sondrel_X does
    // not find TAMSEL_X.
    const std::vector<Row> rows = {
        {"set",
         {{"SONDREL_DISCOGS_URL", "http://x"}, {"TAMSEL_DISCOGS_URL", "http://y"}},
         "SONDREL_DISCOGS_URL",
         "http://x"},
        {"unset", {{"TAMSEL_DISCOGS_URL", "http://y"}}, "SONDREL_DISCOGS_URL", "http://y"},
        {"empty",
         {{"SONDREL_DISCOGS_URL", ""}, {"TAMSEL_DISCOGS_URL", "http://y"}},
         "SONDREL_DISCOGS_URL",
         "http://y"},
        {"both empty",
         {{"SONDREL_DISCOGS_URL", ""}, {"TAMSEL_DISCOGS_URL", ""}},
         "SONDREL_DISCOGS_URL",
         std::nullopt},
        {"blank kept untrimmed", {{"SONDREL_X", " a "}}, "SONDREL_X", " a "},
        {"not utf-8", {{"SONDREL_X", "\xff"}}, "SONDREL_X", "\xff"},
        {"no prefix, no twin", {{"TAMSEL_HOME", "/t"}}, "HOME", std::nullopt},
        {"prefix is case-sensitive", {{"TAMSEL_X", "/t"}}, "sondrel_X", std::nullopt},
        {"older name asked directly", {{"TAMSEL_X", "/t"}}, "TAMSEL_X", "/t"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(env_var(row.asked, FakeEnvironment(row.variables, std::nullopt)), row.expected);
    }
}

// Without a second argument env_var reads the real process environment, under the same rule that
// an empty value lets the older name through.
TEST(EnvVar, ReadsTheProcessEnvironment) {
    ::setenv("SONDREL_SETTINGS_TEST", "", 1);
    ::setenv("TAMSEL_SETTINGS_TEST", "older", 1);
    // EXPECT carries on after a mismatch, so the variables are still removed below; ASSERT would
    // leave them set for later tests.
    EXPECT_EQ(env_var("SONDREL_SETTINGS_TEST"), "older");
    ::unsetenv("SONDREL_SETTINGS_TEST");
    ::unsetenv("TAMSEL_SETTINGS_TEST");
    EXPECT_EQ(env_var("SONDREL_SETTINGS_TEST"), std::nullopt);
}

// Sets variables for one test and puts the previous values back.
class ScopedVariables {
public:
    // Records each old value before changing it. The value is copied into a string because the
    // pointer from getenv may stop being valid once setenv runs.
    explicit ScopedVariables(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name.c_str());
            // A null pointer means the variable was unset and is kept as nullopt, apart from a
            // variable that was set but empty.
            m_saved.emplace(name, before ? std::optional<std::string>(before) : std::nullopt);
            apply(name, value);
        }
    }
    // Also runs when a failed ASSERT leaves the test early, so later tests see the previous
    // environment.
    ~ScopedVariables() {
        for (const auto& [name, value] : m_saved) apply(name, value);
    }
    // A copy would restore the same values a second time, perhaps over later changes.
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

private:
    // No value removes the variable, while an empty string sets it to empty. The constructor and
    // the destructor both rely on this difference.
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // Value of each changed variable before the change, nullopt where it was unset.
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(ConfigPaths, ProcessEnvironmentTakesHomeFromHOME) {
    test::TempDir dir;
    // Variables that would win over HOME are cleared, so the settings of whoever runs the test
    // cannot interfere. TAMSEL_CACHE_DIR can stay, because the non-empty SONDREL_CACHE_DIR goes
    // first. Being declared after dir, this object is destroyed before it, so HOME is restored
    // first.
    ScopedVariables variables({{"HOME", dir.path().string()},
                               {"XDG_CONFIG_HOME", std::nullopt},
                               {"XDG_CACHE_HOME", std::nullopt},
                               {"SONDREL_CONFIG_DIR", std::nullopt},
                               {"TAMSEL_CONFIG_DIR", std::nullopt},
                               {"SONDREL_CACHE_DIR", (dir / "cache").string()}});
    EXPECT_EQ(process_environment().home_folder(), dir.path());
    auto paths = ConfigPaths::resolve();
    ASSERT_TRUE(paths);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(*paths, (ConfigPaths{dir / ".config" / "sondrel" / "config.toml", dir / "cache"}));
}

// The variable is chosen first and trimmed afterwards, and the order matters. Three blanks are not
// empty, so they win over the older token and then trim to nothing, giving no token; an empty
// value does let the older one through.
TEST(DiscogsToken, ComesTrimmedFromTheEnvironment) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> variables;
        std::optional<std::string> expected;
    };
    // Trimming covers the no-break space U+00A0 as well as ASCII blanks. A token that is not valid
    // UTF-8 is dropped, although env_var itself would return such bytes.
    const std::vector<Row> rows = {
        {"trimmed", {{"SONDREL_DISCOGS_TOKEN", " \tabc\u00a0\n"}}, "abc"},
        {"blank hides the older one",
         {{"SONDREL_DISCOGS_TOKEN", "   "}, {"TAMSEL_DISCOGS_TOKEN", "old"}},
         std::nullopt},
        {"empty lets the older one through",
         {{"SONDREL_DISCOGS_TOKEN", ""}, {"TAMSEL_DISCOGS_TOKEN", " old "}},
         "old"},
        {"not utf-8", {{"SONDREL_DISCOGS_TOKEN", "ab\xff"}}, std::nullopt},
        {"unset", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(effective_discogs_token(FakeEnvironment(row.variables, std::nullopt)),
                  row.expected);
    }
}

// The default record folder is read from the XDG_MUSIC_DIR entry of user-dirs.dirs, which lies
// directly in the config folder.
TEST(MusicFolder, ComesFromTheUserDirsFile) {
    test::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path user_dirs = home / ".config" / "user-dirs.dirs";
    struct Row {
        const char* name;
        std::optional<std::string> file;
        std::optional<fs::path> expected;
    };
    // A value must be quoted and be absolute or start with $HOME. Blanks around the name and the
    // value and a carriage return are tolerated, escaped quotes are unescaped, and the last entry
    // wins. "$HOME/" names the home folder itself and counts as no music folder.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, std::nullopt},
        {"usual",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
         home / "Music"},
        {"absolute", "XDG_MUSIC_DIR=\"/srv/music\"\n", fs::path("/srv/music")},
        {"escaped", "  XDG_MUSIC_DIR = \"$HOME/My \\\"Best\\\" Music\"  \r\n",
         home / "My \"Best\" Music"},
        {"switched off", "XDG_MUSIC_DIR=\"$HOME/\"\n", std::nullopt},
        {"unquoted", "XDG_MUSIC_DIR=$HOME/Music\n", std::nullopt},
        {"relative", "XDG_MUSIC_DIR=\"Music\"\n", std::nullopt},
        {"later wins", "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n", home / "B"},
        {"commented", "#XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
        {"other entries only", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's file, so a row without one really has none. Removing a path
        // that does not exist is no error.
        fs::remove(user_dirs);
        if (row.file) write_file(user_dirs, *row.file);
        EXPECT_EQ(default_record_folder(FakeEnvironment({}, home)), row.expected);
    }

    write_file(user_dirs, "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    // Without a home or an XDG folder there is nowhere to look for the file.
    EXPECT_EQ(default_record_folder(FakeEnvironment({}, std::nullopt)), std::nullopt);
    const fs::path xdg = dir / "xdg";
    write_file(xdg / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    // The file under home still says Music, so Tunes shows that the XDG folder's file was read.
    // $HOME inside it still means the home folder.
    EXPECT_EQ(default_record_folder(FakeEnvironment({{"XDG_CONFIG_HOME", xdg.string()}}, home)),
              home / "Tunes");
}

}  // namespace folders_test
}  // namespace sondrel
