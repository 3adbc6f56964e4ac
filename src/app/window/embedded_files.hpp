#pragma once
// The page's files as the executable carries them: one whole-file Brotli stream each, in a table
// sorted by path. The table itself is generated at build time from the page's build output.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sondrel {

struct EmbeddedFile {
    std::string_view path;  // "/index.html"
    std::span<const std::uint8_t> brotli;
    std::size_t size_bytes = 0;  // once decoded
};

// Defined by the generated source linked into each program.
std::span<const EmbeddedFile> embedded_page_files();

// The entry of exactly `path`, or none.
std::optional<EmbeddedFile> find_embedded_file(std::span<const EmbeddedFile> files,
                                               std::string_view path);

// The file's bytes; an error text when the stream is damaged or not of the recorded size.
std::expected<std::string, std::string> decode_embedded_file(const EmbeddedFile& file);

}  // namespace sondrel
