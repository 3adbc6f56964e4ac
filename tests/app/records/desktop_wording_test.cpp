// Command-line advice in error texts becomes the window's wording.

#include "app/records/desktop_wording.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

TEST(DesktopErrorText, RewritesEveryCommandLineWording) {
    struct Case {
        const char* text;
        const char* desktop;
    };
    // The two token rows need different endings: "Set a valid one with" becomes "Set a valid one
    // in Settings", but "and set it with" becomes "and add it in Settings". Replacing the command
    // alone would not give both. The row with x and y holds the same advice twice, so a rewrite
    // that stops after the first match fails. The last two rows hold no advice and must come back
    // unchanged, including the empty text.
    const Case cases[] = {
        {"Discogs refused the token (401). Set a valid one with `sondrel config set "
         "discogs-token <token>`",
         "Discogs refused the token (401). Set a valid one in Settings (Ctrl+,)"},
        {"a search needs a Discogs token: create one at "
         "https://www.discogs.com/settings/developers "
         "and set it with `sondrel config set discogs-token <token>`",
         "a search needs a Discogs token: create one at "
         "https://www.discogs.com/settings/developers "
         "and add it in Settings (Ctrl+,)"},
        {"2 files already exist (use --overwrite to replace them)",
         "2 files already exist (turn on Overwrite to replace them)"},
        {"nothing to search for: use --search \"Artist - Title\", --barcode, --catno or --release",
         "nothing to search for: enter a search, barcode, cat# or release above"},
        {"no release found. Try --search \"Artist - Title\", --barcode, or --release with the "
         "release ID.",
         "no release found. Try a search, the barcode, or the release ID."},
        {"x (use --overwrite to replace them) y (use --overwrite to replace them)",
         "x (turn on Overwrite to replace them) y (turn on Overwrite to replace them)"},
        {"cancelled; nothing written", "cancelled; nothing written"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Names the input in a failure, as the rows share one check.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(desktop_error_text(c.text), c.desktop);
    }
}

}  // namespace
}  // namespace sondrel
