/*
 * Compares the page files embedded in the program with the folder they were made from, and checks
 * how they are looked up and unpacked. Lookup takes the exact path with its leading slash;
 * decoding returns the original bytes, or an error when the stream or the stated size doesn't fit.
 */
#include "app/window/embedded_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/text_file.hpp"

namespace sondrel {
namespace {

// app_tests embeds the stand-in page of tests/app/window/page. Its absolute path comes from the
// build, since a compiler cache may hand __FILE__ over relative to the build folder.
const std::filesystem::path kPageFolder = SONDREL_WINDOW_TEST_PAGE;

TEST(EmbeddedFiles, DecodeByteIdenticalToThePageFolder) {
    auto files = embedded_page_files();
    std::size_t on_disk = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kPageFolder)) {
        if (!entry.is_regular_file()) continue;
        ++on_disk;
        std::string path =
            "/" + std::filesystem::relative(entry.path(), kPageFolder).generic_string();
        SCOPED_TRACE(path);
        auto file = find_embedded_file(files, path);
        ASSERT_TRUE(file.has_value());
        // Holds for every page file, so adding one too small or too dense for brotli to shrink
        // fails here.
        EXPECT_LT(file->brotli.size(), file->size_bytes);
        auto decoded = decode_embedded_file(*file);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, test::read_file(entry.path()));
    }
    // The loop finds each file of the folder among the embedded ones; equal counts then show that
    // nothing else is embedded.
    EXPECT_EQ(files.size(), on_disk);
}

TEST(EmbeddedFiles, AreSortedAndFoundByExactPath) {
    auto files = embedded_page_files();
    // Strictly less, so a path embedded twice fails too.
    for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].path, files[i].path);
    // Capital letters sort before small ones in byte order, which puts this file ahead of
    // /index.html.
    EXPECT_EQ(files.front().path, "/THIRD-PARTY-LICENSES-JS.txt");
    for (const char* missing :
         {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(find_embedded_file(files, missing).has_value());
    }
}

TEST(EmbeddedFiles, RefuseADamagedStream) {
    auto file = *find_embedded_file(embedded_page_files(), "/index.html");
    std::vector<std::uint8_t> cut(file.brotli.begin(), file.brotli.end() - 1);
    EmbeddedFile damaged{file.path, cut, file.size_bytes};
    EXPECT_EQ(decode_embedded_file(damaged).error(), "the embedded file /index.html is damaged");
    // The stream itself is whole here, but it unpacks to one byte less than stated, so the decoder
    // has to compare the length too.
    EmbeddedFile wrong_size{file.path, file.brotli, file.size_bytes + 1};
    EXPECT_EQ(decode_embedded_file(wrong_size).error(), "the embedded file /index.html is damaged");
}

}  // namespace
}  // namespace sondrel
