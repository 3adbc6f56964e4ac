#pragma once
// The RIFF "LIST" chunk of form "INFO" that WAV players read titles from.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace sondrel {

struct InfoEntry {
    std::string id;    // four characters, e.g. "INAM"
    std::string text;  // UTF-8
};

// "LIST", size, "INFO", then per entry: id, size (text + NUL), text, NUL, a pad byte when the size
// is odd. No entries give no bytes. Fails only for a chunk over 4 GB.
std::expected<std::vector<std::uint8_t>, std::string> riff_info_chunk(
    const std::vector<InfoEntry>& entries);

}  // namespace sondrel
