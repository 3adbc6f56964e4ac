#pragma once
// Whole files as text, for tests that lay down a file and read back what was written.

#include <filesystem>
#include <string>
#include <string_view>

namespace sondrel::test {

// The file's bytes; empty when it can't be read.
std::string read_file(const std::filesystem::path& path);
// Replaces the file with `bytes`.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sondrel::test
