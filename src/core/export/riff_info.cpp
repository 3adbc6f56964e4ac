/*
 * Serialises the entries in two passes: the first adds up the body size, because the LIST header
 * states it ahead of the entries, and the second appends the bytes in the same order.
 */
#include "core/export/riff_info.hpp"

#include <cstdint>
#include <limits>

#include "core/export/byte_order.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

std::expected<std::vector<std::uint8_t>, std::string> riff_info_chunk(
    const std::vector<InfoEntry>& entries) {
    if (entries.empty()) return std::vector<std::uint8_t>{};
    std::uint64_t body_bytes = 4;
    for (const InfoEntry& entry : entries) {
        SONDREL_ASSERT(entry.id.size() == 4, "valid frame ID");
        // The NUL counts in the stored size, the pad byte does not. "Song" has size 5 and takes 8
        // + 5 + 1 = 14 bytes, so alone it makes a body of 18.
        std::uint64_t size = entry.text.size() + 1;
        body_bytes += 8 + size + (size & 1);
    }
    if (body_bytes > std::numeric_limits<std::uint32_t>::max() - 8u) {
        return std::unexpected("the INFO chunk is over its 4 GB limit");
    }
    bytes::Buffer out;
    out.reserve(8 + body_bytes);
    bytes::put_text(out, "LIST");
    bytes::put_le32(out, static_cast<std::uint32_t>(body_bytes));
    bytes::put_text(out, "INFO");
    for (const InfoEntry& entry : entries) {
        auto size = static_cast<std::uint32_t>(entry.text.size() + 1);
        bytes::put_text(out, entry.id);
        bytes::put_le32(out, size);
        bytes::put_text(out, entry.text);
        out.push_back(0);
        if (size & 1) out.push_back(0);
    }
    return out;
}

}  // namespace sondrel
