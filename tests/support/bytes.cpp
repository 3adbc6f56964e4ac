/*
 * Appends integers, text and zero runs to one growing vector and can write the result to disk. The
 * wider integer writers call the narrower ones down to `u8`, so byte order comes from shifts and
 * call order, not from the host's memory layout. Every appender returns the object itself, so a
 * chain of calls reads in the order the bytes will lie.
 */
#include "support/bytes.hpp"

#include <fstream>
#include <stdexcept>

namespace sondrel::test {

Bytes& Bytes::text(std::string_view s) {
    m_data.insert(m_data.end(), s.begin(), s.end());
    return *this;
}
Bytes& Bytes::u8(std::uint8_t v) {
    m_data.push_back(v);
    return *this;
}
Bytes& Bytes::le16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v & 0xFF)).u8(static_cast<std::uint8_t>(v >> 8)); }
// The top byte of `v` is dropped: 0x01020304 is stored as 04 03 02.
Bytes& Bytes::le24(std::uint32_t v) {
    return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF);
}
Bytes& Bytes::le32(std::uint32_t v) {
    return le16(v & 0xFFFF).le16(static_cast<std::uint16_t>(v >> 16));
}
Bytes& Bytes::be16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v & 0xFF)); }
Bytes& Bytes::be24(std::uint32_t v) {
    return u8((v >> 16) & 0xFF).u8((v >> 8) & 0xFF).u8(v & 0xFF);
}
Bytes& Bytes::be32(std::uint32_t v) {
    return be16(static_cast<std::uint16_t>(v >> 16)).be16(v & 0xFFFF);
}
Bytes& Bytes::be64(std::uint64_t v) {
    return be32(static_cast<std::uint32_t>(v >> 32)).be32(v & 0xFFFFFFFF);
}
Bytes& Bytes::zeros(std::size_t count) {
    m_data.insert(m_data.end(), count, 0);
    return *this;
}
Bytes& Bytes::append(const Bytes& other) { return append(other.m_data); }
Bytes& Bytes::append(const std::vector<std::uint8_t>& other) {
    m_data.insert(m_data.end(), other.begin(), other.end());
    return *this;
}

void Bytes::write_to(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_data.data()), static_cast<std::streamsize>(m_data.size()));
    // A failed open leaves the stream in a failed state, so this one check also covers a path that
    // cannot be opened.
    if (!out) throw std::runtime_error("could not write test file " + path.string());
}

}  // namespace sondrel::test
