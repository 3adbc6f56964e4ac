/*
 * Builds saved-cuts errors of three kinds and checks that kind() and message() fit together. An
 * I/O error also keeps the system's error code, which error() has to return.
 */
#include "core/review/saved_cuts_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace sondrel {
namespace {

TEST(SavedCutsError, ShowsItsTexts) {
    // The expected text is taken from this same code instead of being written out, because system
    // messages differ between platforms.
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    struct Case {
        SavedCutsError error;
        SavedCutsError::Kind kind;
        std::string text;
    };
    for (const Case& c :
         {Case{SavedCutsError::io(denied), SavedCutsError::Kind::Io, denied.message()},
          Case{SavedCutsError::short_read(), SavedCutsError::Kind::ShortRead,
               "failed to fill whole buffer"},
          Case{SavedCutsError::path_not_utf8(), SavedCutsError::Kind::PathNotUtf8,
               "path contains invalid UTF-8 characters"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.text);
    }
    EXPECT_EQ(SavedCutsError::io(denied).error(), denied);
}

}  // namespace
}  // namespace sondrel
