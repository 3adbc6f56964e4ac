#pragma once
// ID3v2.4 frames as a WAV track carries them: UTF-8 text frames, TXXX user text, the year timestamp
// and the APIC picture, encoded without the tag header and without padding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

inline constexpr std::size_t kMaxId3Size = 268'435'455;  // 28-bit synchsafe sizes

struct Id3Frame {
    std::string id;           // four characters
    std::string description;  // what tells TXXX frames apart; empty for the others
    std::vector<std::uint8_t> body;
};

// A text frame: encoding byte 3 (UTF-8), then the text; several values are separated by NUL.
Id3Frame id3_text_frame(std::string_view id, std::string_view text);
// TXXX: UTF-8, the description, NUL, the text.
Id3Frame id3_user_text_frame(std::string_view description, std::string_view text);
// APIC: UTF-8, the MIME type and NUL, the picture type, an empty description (NUL), the image.
Id3Frame id3_picture_frame(std::string_view mime_type, std::uint8_t picture_type,
                           std::span<const std::uint8_t> image);

// The frames of one tag in the order first added; adding a frame with the id (and, for TXXX, the
// description) of one already there replaces it in place.
class Id3Frames {
public:
    void add(Id3Frame frame);
    bool empty() const { return m_frames.empty(); }
    // Each frame: id, synchsafe size, two zero flag bytes, body. Fails for a frame over 256 MB.
    std::expected<std::vector<std::uint8_t>, std::string> encode() const;

private:
    std::vector<Id3Frame> m_frames;
};

}  // namespace sondrel
