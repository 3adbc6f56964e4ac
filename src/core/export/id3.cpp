/*
 * Builds ID3v2 frames in memory and joins them into one run of bytes. The id3_*_frame functions
 * lay out a frame's body, starting with its text encoding; Id3Frames::add collects frames, at most
 * one for each pair of ID and description, and encode puts a ten-byte header before each body. The
 * result holds frames only, with no tag header in front.
 */
#include "core/export/id3.hpp"

#include <algorithm>

#include "core/export/byte_order.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// The encoding byte that tells a reader the frame's text is UTF-8.
constexpr std::uint8_t kUtf8 = 3;

bool valid_frame_id(std::string_view id) {
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

}  // namespace

Id3Frame id3_text_frame(std::string_view id, std::string_view text) {
    SONDREL_ASSERT(valid_frame_id(id), "valid frame ID");
    Id3Frame frame{std::string(id), {}, {}};
    frame.body.reserve(1 + text.size());
    frame.body.push_back(kUtf8);
    bytes::put_text(frame.body, text);
    return frame;
}

// The description goes both into the body, ended by a zero byte, and into the frame's own field,
// by which add tells user text frames apart.
Id3Frame id3_user_text_frame(std::string_view description, std::string_view text) {
    Id3Frame frame{"TXXX", std::string(description), {}};
    frame.body.reserve(2 + description.size() + text.size());
    frame.body.push_back(kUtf8);
    bytes::put_text(frame.body, description);
    frame.body.push_back(0);
    bytes::put_text(frame.body, text);
    return frame;
}

// The description stays empty, so add lets a second picture replace the first even if its picture
// type differs.
Id3Frame id3_picture_frame(std::string_view mime_type, std::uint8_t picture_type,
                           std::span<const std::uint8_t> image) {
    Id3Frame frame{"APIC", {}, {}};
    // The 4 covers the encoding, the picture type and the two zero bytes that end the MIME type
    // and the description.
    frame.body.reserve(4 + mime_type.size() + image.size());
    frame.body.push_back(kUtf8);
    bytes::put_text(frame.body, mime_type);
    frame.body.push_back(0);
    frame.body.push_back(picture_type);
    frame.body.push_back(0);  // empty description
    frame.body.insert(frame.body.end(), image.begin(), image.end());
    return frame;
}

// A replacement takes the old frame's place in the order; a new pair of ID and description goes to
// the end.
void Id3Frames::add(Id3Frame frame) {
    auto same = std::find_if(m_frames.begin(), m_frames.end(), [&](const Id3Frame& f) {
        return f.id == frame.id && f.description == frame.description;
    });
    if (same != m_frames.end()) {
        *same = std::move(frame);
    } else {
        m_frames.push_back(std::move(frame));
    }
}

std::expected<std::vector<std::uint8_t>, std::string> Id3Frames::encode() const {
    // The first pass checks every size before any output is made, so the narrowing to 32 bits
    // below loses nothing, and adds up the exact space needed.
    std::size_t total = 0;
    for (const Id3Frame& frame : m_frames) {
        if (frame.body.size() > kMaxId3Size)
            return std::unexpected("an ID3 frame is over its 256 MB limit");
        total += 10 + frame.body.size();
    }
    bytes::Buffer out;
    out.reserve(total);
    for (const Id3Frame& frame : m_frames) {
        bytes::put_text(out, frame.id);
        // Synchsafe numbers carry seven bits a byte: a body of 200 bytes is 1 * 128 + 72 and is
        // written 00 00 01 48. The ten header bytes aren't counted.
        bytes::put_synchsafe32(out, static_cast<std::uint32_t>(frame.body.size()));
        // Two flag bytes, with no flag set.
        out.push_back(0);
        out.push_back(0);
        out.insert(out.end(), frame.body.begin(), frame.body.end());
    }
    return out;
}

}  // namespace sondrel
