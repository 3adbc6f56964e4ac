/*
 * Reads and writes whole files in binary mode, so the bytes pass through without any newline
 * translation.
 */
#include "support/text_file.hpp"

#include <fstream>
#include <iterator>

namespace sondrel::test {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are flushed before the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace sondrel::test
