/*
 * Collects bytes in a single vector through chained calls, then hands them out by reference, as a
 * string copy or as a file.
 */
#pragma once
// A small byte builder for files made in tests: little- and big-endian integers, raw text, padding.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel::test {

class Bytes {
public:
    Bytes& text(std::string_view s);
    Bytes& u8(std::uint8_t v);
    Bytes& le16(std::uint16_t v);
    Bytes& le24(std::uint32_t v);
    Bytes& le32(std::uint32_t v);
    Bytes& be16(std::uint16_t v);
    Bytes& be24(std::uint32_t v);
    Bytes& be32(std::uint32_t v);
    Bytes& be64(std::uint64_t v);
    Bytes& zeros(std::size_t count);
    Bytes& append(const Bytes& other);
    Bytes& append(const std::vector<std::uint8_t>& other);

    // Refers to the builder's own storage: a later append may invalidate pointers and iterators
    // taken from it.
    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::size_t size() const { return m_data.size(); }
    // Built from a range, not a C string, so zero bytes are kept.
    std::string str() const { return std::string(m_data.begin(), m_data.end()); }
    void write_to(const std::filesystem::path& path) const;

private:
    std::vector<std::uint8_t> m_data;
};

}  // namespace sondrel::test
