/*
 * Pins the settings the shell starts with and the content types the page's files are served under.
 * The context is built from the embedded page files once, and once from no files at all, which
 * must throw. The content types are checked as a table of paths.
 */
#include "app/window/shell_context.hpp"

#include <gtest/gtest.h>

#include "app/window/content_type.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

TEST(ShellContext, HoldsThePolicyAndTheFourShellCalls) {
    ShellContext context = build_shell_context(embedded_page_files());
    EXPECT_EQ(context.content_security_policy,
              "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; img-src 'self' "
              "data:; style-src 'self' 'unsafe-inline'");
    // The literal above is joined from two pieces; the length, 20 + 46 + 22 + 32 characters for
    // the four directives, catches a space lost or doubled at the join in both texts.
    EXPECT_EQ(context.content_security_policy.size(), 120u);
    // Vectors compare in order, so rearranging the allowed calls fails this just as adding one
    // does.
    EXPECT_EQ(
        context.allowed_shell_calls,
        (std::vector<std::string_view>{"plugin:dialog|open", "plugin:opener|open_url",
                                       "plugin:webview|set_webview_zoom", "plugin:event|listen"}));
    EXPECT_EQ(context.window.label, "main");
    EXPECT_EQ(context.window.url, "index.html");
    EXPECT_FALSE(context.window.visible);
    EXPECT_EQ(context.window.min_width, 900);
    EXPECT_EQ(context.window.min_height, 600);
}

TEST(ShellContext, AssertsThatThePageHasAnIndex) {
    EXPECT_THROW(build_shell_context({}), InternalAssertion);
}

TEST(ContentType, FollowsTheExtension) {
    struct Row {
        const char* path;
        const char* type;
    };
    // Only the last extension counts, so .tar.gz is judged as .gz, and a dot in a folder name is
    // no extension. Unknown types fall back to plain bytes.
    const Row rows[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/main.js", "text/javascript; charset=utf-8"},
        {"/styles.css", "text/css; charset=utf-8"},
        {"/THIRD-PARTY-LICENSES-JS.txt", "text/plain; charset=utf-8"},
        {"/icon.png", "image/png"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/no-extension", "application/octet-stream"},
        {"/dotted.folder/file", "application/octet-stream"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(content_type_of(row.path), row.type);
    }
}

}  // namespace
}  // namespace sondrel
