/*
 * Compares the text of export errors with complete literals, so a change of wording shows up here.
 * The errors come from their factory functions with invented paths, and no file is touched.
 */
#include "core/export/export_error.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

TEST(ExportError, BuildsEveryText) {
    struct Row {
        ExportError error;
        std::string text;
    };
    // A system failure contributes the platform's own text for its error code, while an own
    // failure is shown word for word. Lists put each path on a new line, indented by two spaces.
    const Row rows[] = {
        {ExportError::audio(AudioError::damaged("/r/side.wav", "the file ends early")),
         "/r/side.wav: damaged audio file: the file ends early"},
        {ExportError::exists({"/m/a.flac", "/m/b.flac"}),
         "these files already exist (use --overwrite to replace them):\n  /m/a.flac\n  /m/b.flac"},
        {ExportError::collision("/m/x.flac"),
         "two tracks would be written to /m/x.flac; add {track} or {title} to the output template"},
        {ExportError::write("/m/x.flac", WriteFailure::system(
                                             std::make_error_code(std::errc::no_space_on_device))),
         "could not write /m/x.flac: No space left on device"},
        {ExportError::write("/m/x.flac", WriteFailure::own("FLAC encoder: oops")),
         "could not write /m/x.flac: FLAC encoder: oops"},
        {ExportError::encode("/m/x.wav", "the track is empty"),
         "could not encode /m/x.wav: the track is empty"},
        {ExportError::tag("/m/x.flac", "a tag block is over FLAC's 16 MB limit"),
         "could not tag /m/x.flac: a tag block is over FLAC's 16 MB limit"},
        {ExportError::verify("/m/x.flac", "decoded audio differs from the source"),
         "verification failed for /m/x.flac: decoded audio differs from the source"},
        {ExportError::cancelled(), "cancelled; nothing written"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(fmt_export_error(row.error), row.text);
    }
}

// A Linux path may hold any bytes, and 0xFF is never valid in UTF-8. The message shows the
// replacement character U+FFFD, bytes EF BF BD, in its place.
TEST(ExportError, ShowsPathsAsUtf8) {
    EXPECT_EQ(
        ExportError::exists({"/m/\xFF.wav"}).message(),
        "these files already exist (use --overwrite to replace them):\n  /m/\xEF\xBF\xBD.wav");
}

}  // namespace
}  // namespace sondrel
