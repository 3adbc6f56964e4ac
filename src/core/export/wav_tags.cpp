#include "core/export/wav_tags.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/export/byte_order.hpp"
#include "core/export/id3.hpp"
#include "core/export/riff_info.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

struct FrameName {
    std::string_view tag;
    std::string_view frame;
};

constexpr FrameName kTextFrames[] = {
    {"TITLE", "TIT2"},     {"ARTIST", "TPE1"},  {"ALBUMARTIST", "TPE2"}, {"ALBUM", "TALB"},
    {"GENRE", "TCON"},     {"LABEL", "TPUB"},   {"COMPOSER", "TCOM"},    {"LYRICIST", "TEXT"},
    {"CONDUCTOR", "TPE3"}, {"REMIXER", "TPE4"},
};

bool is_number_tag(std::string_view name) {
    return name == "TRACKNUMBER" || name == "TRACKTOTAL" || name == "DISCNUMBER" ||
           name == "DISCTOTAL";
}

std::string join(const std::vector<std::string>& values, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined += separator;
        joined += values[i];
    }
    return joined;
}

// "3/12", "3", or nothing without a number.
std::optional<std::string> number_of_total(const TagList& tags, std::string_view number_name,
                                           std::string_view total_name) {
    auto numbers = tag_values(tags, number_name);
    if (numbers.empty()) return std::nullopt;
    auto totals = tag_values(tags, total_name);
    if (totals.empty()) return numbers.front();
    return numbers.front() + "/" + totals.front();
}

// A year from 0 to 65,535 written as digits, an optional "+" in front.
std::optional<std::uint32_t> plain_year(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t year = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), year);
    if (error != std::errc() || end != value.data() + value.size() || year > 65535)
        return std::nullopt;
    return year;
}

Id3Frame frame_for(std::string_view name, const std::string& joined) {
    for (const FrameName& entry : kTextFrames) {
        if (entry.tag == name) return id3_text_frame(entry.frame, joined);
    }
    if (name == "DATE") {
        // An ID3v2.4 timestamp holding only the year.
        if (auto year = plain_year(joined))
            return id3_text_frame("TDRC", fmt::format("{:04}", *year));
        return id3_text_frame("TDRC", joined);
    }
    return id3_user_text_frame(name, joined);
}

std::expected<std::vector<std::uint8_t>, std::string> id3_chunk(const TagList& tags,
                                                                const CoverPicture* picture) {
    Id3Frames frames;
    if (auto trck = number_of_total(tags, "TRACKNUMBER", "TRACKTOTAL"))
        frames.add(id3_text_frame("TRCK", *trck));
    if (auto tpos = number_of_total(tags, "DISCNUMBER", "DISCTOTAL"))
        frames.add(id3_text_frame("TPOS", *tpos));
    std::vector<std::string_view> seen;
    for (const Tag& tag : tags) {
        if (is_number_tag(tag.name)) continue;
        if (std::find(seen.begin(), seen.end(), tag.name) != seen.end()) continue;
        seen.push_back(tag.name);
        frames.add(
            frame_for(tag.name, join(tag_values(tags, tag.name), std::string_view("\0", 1))));
    }
    auto encoded = frames.encode();
    if (!encoded) return std::unexpected(encoded.error());
    std::span<const std::uint8_t> apic;
    if (picture != nullptr) {
        SONDREL_ASSERT(picture->kind == CoverPicture::Kind::Id3Frame,
                       "a WAV export encodes an ID3 cover");
        apic = picture->bytes;
    }
    std::size_t n = encoded->size() + apic.size();
    if (n == 0) return std::vector<std::uint8_t>{};
    if (n + kId3PaddingBytes > kMaxId3Size)
        return std::unexpected("the ID3 tag is over its 256 MB limit");

    bytes::Buffer chunk;
    chunk.reserve(18 + n + kId3PaddingBytes + 1);
    bytes::put_text(chunk, "ID3 ");
    bytes::put_le32(chunk, static_cast<std::uint32_t>(n + kId3PaddingBytes + 10));
    bytes::put_text(chunk, "ID3");
    chunk.push_back(4);  // version 2.4.0
    chunk.push_back(0);
    chunk.push_back(0);  // no flags
    bytes::put_synchsafe32(chunk, static_cast<std::uint32_t>(n + kId3PaddingBytes));
    chunk.insert(chunk.end(), encoded->begin(), encoded->end());
    chunk.insert(chunk.end(), apic.begin(), apic.end());
    chunk.insert(chunk.end(), kId3PaddingBytes, 0);
    if (n & 1) chunk.push_back(0);  // RIFF chunks end on an even offset
    return chunk;
}

std::expected<std::vector<std::uint8_t>, std::string> info_chunk(const TagList& tags) {
    struct InfoSource {
        std::string_view id;
        std::string_view name;
        std::string_view separator;
    };
    static constexpr InfoSource kSources[] = {
        {"INAM", "TITLE", ""}, {"IART", "ARTIST", ""},  {"IPRD", "ALBUM", ""},
        {"ICRD", "DATE", ""},  {"IGNR", "GENRE", "; "}, {"ITRK", "TRACKNUMBER", ""},
    };
    std::vector<InfoEntry> entries;
    for (const InfoSource& source : kSources) {
        auto values = tag_values(tags, source.name);
        if (values.empty()) continue;
        entries.push_back({std::string(source.id), join(values, source.separator)});
    }
    return riff_info_chunk(entries);
}

}  // namespace

std::expected<std::vector<std::vector<std::uint8_t>>, std::string> write_wav_tags(
    const TagList& tags, const CoverPicture* picture) {
    std::vector<std::vector<std::uint8_t>> chunks;
    auto id3 = id3_chunk(tags, picture);
    if (!id3) return std::unexpected(id3.error());
    if (!id3->empty()) chunks.push_back(std::move(*id3));
    auto info = info_chunk(tags);
    if (!info) return std::unexpected(info.error());
    if (!info->empty()) chunks.push_back(std::move(*info));
    return chunks;
}

}  // namespace sondrel
