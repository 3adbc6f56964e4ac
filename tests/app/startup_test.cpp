/*
 * Runs the built program as a separate process without a display, to see what start-up does before
 * it needs a window. Each test has its own temporary folder, whose config and cache folders reach
 * the program through environment variables. The exit code is 1 in these tests, so it is the
 * output that tells how far start-up got. The last test first leaves an album half replaced by a
 * killed export, then checks that the next start restores it.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/export/export_driver.hpp"
#include "core/settings/config_keys.hpp"
#include "core/settings/folders.hpp"
#include "support/export_fixture.hpp"
#include "support/kill_switch.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

// The shipped program, started without a display: start-up must stop before any window is needed.
test::RunResult start_sondrel(const test::TempDir& folder) {
    // GTK keeps what it allocates until the process ends; only our own faults matter here.
    return test::run({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                      "ASAN_OPTIONS=detect_leaks=0",
                      "SONDREL_CONFIG_DIR=" + (folder / "config").string(),
                      "SONDREL_CACHE_DIR=" + (folder / "cache").string(), SONDREL_BINARY});
}

TEST(Startup, BadSettingsStopBeforeAnyWindow) {
    test::TempDir folder;
    std::filesystem::create_directories(folder / "config");
    // An array that is never closed, so the file can't be parsed as TOML.
    test::write_file(folder / "config" / "config.toml", "format = [\n");
    test::RunResult result = start_sondrel(folder);
    EXPECT_EQ(result.exit_code, 1);
    // The start and the end of the message are pinned, but not the parser's own words between
    // them.
    EXPECT_TRUE(result.out.starts_with(fmt::format("Sondrel can't start: {} is not valid config: ",
                                                   (folder / "config" / "config.toml").string())))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\nfix or delete the file, then try again\n")) << result.out;
}

TEST(Startup, WithoutSettingsGoesOnToTheWindow) {
    test::TempDir folder;
    test::RunResult result = start_sondrel(folder);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "error while running Sondrel: cannot open the display\n");
    // Missing settings are no error, and starting up must not write a default file either.
    EXPECT_FALSE(std::filesystem::exists(folder / "config" / "config.toml"));
}

TEST(Startup, PutsBackAnAlbumAnExportDiedInBeforeItReadsTheSettings) {
    namespace fs = std::filesystem;
    test::TempDir folder;
    const fs::path album = folder / "out" / "Artist" / "1979 - Album";
    // These must be the names the default template gives the fixture's tracks. With other names
    // the export would write beside these files, and olds() would stay at four.
    const std::vector<std::string> names = {"01 Title.flac", "02 Second.flac", "03 Third.flac",
                                            "04 Fourth.flac"};
    // The same two folders that start_sondrel passes on, so the program looks for journals where
    // the export below leaves them.
    const ConfigPaths paths{folder / "config" / "config.toml", folder / "cache"};
    const fs::path journals = export_journal_folder(paths);
    const Release release = test::two_side_release();
    const Analysis analysis = test::two_side_analysis(folder.path());
    ExportSettings settings{folder / "out", *Template::parse(kDefaultOutputTemplate),
                            std::nullopt,   true,
                            false,          false,
                            false,          true,
                            journals};
    // Four means no track was replaced yet and zero means each one was; one to three is the mixed
    // state the test is after.
    auto olds = [&] {
        std::size_t count = 0;
        for (const auto& name : names) count += test::read_file(album / name) == "old " + name;
        return count;
    };

    // The first step at which the killed export leaves some tracks new and some old.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        // The export killed in the previous round leaves files and a journal behind, so each step
        // starts again from four old tracks and no journal.
        fs::remove_all(folder / "out");
        fs::remove_all(journals);
        fs::create_directories(album);
        for (const auto& name : names) test::write_file(album / name, "old " + name);
        // The loop has no limit of its own. It ends at the break below, or here when the call
        // reports that the export did not die.
        ASSERT_TRUE(test::dies_at_file_step(step, [&] {
            test::RecordingSink sink;
            (void)export_tracks(analysis, release, settings, sink);
        }));
        if (olds() != 0 && olds() != names.size()) break;
    }
    // Broken settings stop the program early, so an album that is whole again proves the recovery
    // ran before they were read.
    test::write_file(paths.config_file, "format = [\n");

    test::RunResult result = start_sondrel(folder);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.starts_with("Sondrel can't start: ")) << result.out;
    EXPECT_EQ(olds(), names.size()) << test::tree_listing(folder / "out");
    // No name starting with a dot may be left, so the recovery has to clear away hidden leftovers
    // as well as restore the tracks.
    for (const auto& entry : fs::recursive_directory_iterator(folder / "out"))
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << test::tree_listing(folder / "out");
    // is_empty throws on a missing path, so the journal folder itself must still exist, with
    // nothing in it.
    EXPECT_TRUE(fs::is_empty(journals));
}

}  // namespace
}  // namespace sondrel
