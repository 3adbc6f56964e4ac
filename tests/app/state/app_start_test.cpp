/*
 * Checks what the App does before anything is loaded: how it starts with a broken or absent
 * settings file, what it tells about itself, and how it answers calls that need recordings or a
 * review. The first two tests call App::from_config directly to control the settings file, while
 * the others take the fixture's App without calling load_album. The last one covers cancel flags,
 * which need no album.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "app/state/app.hpp"
#include "app_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

TEST(AppStart, AnInvalidSettingsFileStopsTheStartWithItsAdvice) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    // The array is never closed, so the file can't be parsed as TOML.
    test::write_file(file, "format = [\n");
    auto app = App::from_config({file, dir / "cache"},
                                test::fake_seams(std::make_shared<test::FakeClock>()));
    ASSERT_FALSE(app);
    const std::string line = startup_failure_line(app.error());
    EXPECT_TRUE(line.starts_with("Sondrel can't start: ")) << line;
    EXPECT_TRUE(line.ends_with("\nfix or delete the file, then try again\n")) << line;
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
}

TEST(AppStart, NoSettingsFileStartsWithEverySettingUnsetAndWritesNothing) {
    test::TempDir dir;
    const fs::path file = dir / "config.toml";
    auto app = App::from_config({file, dir / "cache"},
                                test::fake_seams(std::make_shared<test::FakeClock>()));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->config(), Config{});
    // Starting must not create a settings file with defaults in it.
    EXPECT_FALSE(fs::exists(file));
}

TEST(AppStart, InfoNamesTheVersionWithItsCommitTheFoldersAndTheNotice) {
    test::AppFixture fixture;
    const AppInfo info = fixture.app().info();
    // "0.4.0 (" takes 7 characters, the commit 7 and the closing bracket 1, which makes 15; the
    // loop below therefore reads 7 characters from position 7.
    ASSERT_EQ(info.version.size(), 15u) << info.version;
    EXPECT_TRUE(info.version.starts_with("0.4.0 (") && info.version.ends_with(")")) << info.version;
    for (char c : info.version.substr(7, 7)) {
        // isxdigit is undefined for negative values, hence the cast; isupper is reached only for a
        // hex digit and so needs none.
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c))
            << info.version;
    }
    EXPECT_EQ(info.config_file, (fixture.dir() / "config" / "config.toml").string());
    EXPECT_EQ(info.cache_dir, (fixture.dir() / "cache").string());
    // Counted in bytes: the text has 141 characters, and each of its three curly quotes takes 3
    // bytes in UTF-8, so 141 + 3 * 2 = 147.
    EXPECT_EQ(info.notice.size(), 147u);
    const std::string json = app_info_json(info);
    EXPECT_TRUE(json.starts_with("{\"version\":\"0.4.0 (")) << json;
    EXPECT_NE(json.find("\",\"config_file\":\""), std::string::npos);
    EXPECT_TRUE(json.ends_with(
        "\"notice\":\"This application uses Discogs\u2019 API but is not affiliated with, "
        "sponsored or endorsed by Discogs. \u2018Discogs\u2019 is a trademark of Zink Media, "
        "LLC.\"}"))
        << json;
}

TEST(AppStart, AFreshAppAnswersTheRefusalsOfAnEmptyState) {
    test::AppFixture fixture;
    App& app = fixture.app();
    EXPECT_EQ(app.open_review(false).error(), "read the recordings first");
    EXPECT_EQ(app.review_state().error(), "no review is open");
    EXPECT_EQ(app.apply_review_action(ReviewAction::Next{}).error(), "no review is open");
    EXPECT_EQ(app.review_waveform(10).error(), "no review is open");
    EXPECT_EQ(app.review_playhead(), std::nullopt);
    // With no review open and no job running, both calls must do nothing, and the cancel must not
    // carry over to the flag made next.
    app.close_review();
    app.cancel();
    EXPECT_FALSE(app.new_cancel_flag()->load());
}

TEST(AppStart, CancelReachesEveryRunningJobsFlagButNoLaterOne) {
    test::AppFixture fixture;
    App& app = fixture.app();
    // Both flags are held at once, so making the second must not detach the first from cancel.
    const CancelFlag first = app.new_cancel_flag();
    const CancelFlag second = app.new_cancel_flag();
    app.cancel();
    EXPECT_TRUE(first->load()) << "a job the page no longer waits for ends too";
    EXPECT_TRUE(second->load());
    EXPECT_FALSE(app.new_cancel_flag()->load());
}

}  // namespace
}  // namespace sondrel
