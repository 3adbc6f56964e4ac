#include <fmt/format.h>
#include <gtest/gtest.h>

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
    test::write_file(folder / "config" / "config.toml", "format = [\n");
    test::RunResult result = start_sondrel(folder);
    EXPECT_EQ(result.exit_code, 1);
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
    EXPECT_FALSE(std::filesystem::exists(folder / "config" / "config.toml"));
}

}  // namespace
}  // namespace sondrel
