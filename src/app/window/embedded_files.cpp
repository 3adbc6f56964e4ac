/*
 * Finds a page file by binary search and unpacks it in one call.
 */
#include "app/window/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace sondrel {

std::optional<EmbeddedFile> find_embedded_file(std::span<const EmbeddedFile> files,
                                               std::string_view path) {
    // Gives the first entry not before the path, hence the equality check below; in an unsorted
    // table existing files could be missed.
    auto found = std::ranges::lower_bound(files, path, {}, &EmbeddedFile::path);
    if (found == files.end() || found->path != path) return std::nullopt;
    return *found;
}

std::expected<std::string, std::string> decode_embedded_file(const EmbeddedFile& file) {
    std::string out(file.size_bytes, '\0');
    // Holds the buffer's capacity going in and the decoded length coming out. A longer stream
    // fails to decode, and a shorter one is caught by the size comparison.
    std::size_t size = out.size();
    BrotliDecoderResult result = BrotliDecoderDecompress(
        file.brotli.size(), file.brotli.data(), &size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size_bytes) {
        return std::unexpected("the embedded file " + std::string(file.path) + " is damaged");
    }
    return out;
}

}  // namespace sondrel
