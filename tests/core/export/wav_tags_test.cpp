/*
 * Checks the two tag chunks a WAV track can carry: an ID3v2.4 tag and a RIFF INFO list, which
 * write_wav_tags returns in that order. The first tests build the expected chunks by hand and
 * compare bytes, covering sizes, padding, dates and the cover picture. The last one passes the
 * chunks through the WAV writer into real files and has mutagen and mediainfo read them back, so a
 * misreading of the format shared by writer and test would still show up.
 */
#include "core/export/wav_tags.hpp"

#include <gtest/gtest.h>

#include "core/export/wav_out.hpp"
#include "core/util/assert.hpp"
#include "support/bytes.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Bytes;

// Number and total merge into one frame ("3/12"), a disc number without a total stands alone, and
// repeated STYLE values share one TXXX frame. The frames come in the writer's own order, not that
// of the tag list.
TEST(WavTags, BuildsId3AndInfoChunks) {
    TagList tags = {{"TITLE", "Hi"},     {"TRACKNUMBER", "3"}, {"TRACKTOTAL", "12"},
                    {"DISCNUMBER", "1"}, {"DATE", "+1979"},    {"STYLE", "Dub"},
                    {"STYLE", "Ska"}};
    auto chunks = write_wav_tags(tags, nullptr);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 2u);

    Bytes frames;
    // Each frame is an ID, a size, two flag bytes, then the encoding byte 3 for UTF-8 and the
    // text. The size counts the encoding byte, so "3/12" gives 5. ID3v2.4 sizes use 7 bits per
    // byte, which equals plain big-endian for sizes below 128 like these.
    frames.text("TRCK").be32(5).u8(0).u8(0).u8(3).text("3/12");
    frames.text("TPOS").be32(2).u8(0).u8(0).u8(3).text("1");
    frames.text("TIT2").be32(3).u8(0).u8(0).u8(3).text("Hi");
    frames.text("TDRC").be32(5).u8(0).u8(0).u8(3).text("1979");
    // A zero byte separates the values, so the string needs its explicit length of 7; otherwise it
    // would end after "Dub". The size is 1 + 5 + 1 + 7 = 14.
    frames.text("TXXX").be32(14).u8(0).u8(0).u8(3).text("STYLE").u8(0).text(
        std::string("Dub\0Ska", 7));
    const std::uint32_t n = static_cast<std::uint32_t>(frames.size());
    ASSERT_EQ(n % 2, 1u);  // so the chunk ends with a pad byte
    // The tag size covers the frames and 1024 bytes of zero padding but not the 10-byte ID3
    // header. The chunk size below does include that header, hence 1034.
    const std::uint32_t id3_size = n + 1024;
    Bytes id3;
    id3.text("ID3 ").le32(n + 1034).text("ID3").u8(4).u8(0).u8(0);
    // The size is spread over four bytes of 7 bits each. The frames take 79 bytes, so 1103 is
    // stored as 0, 0, 8, 79, because 8 * 128 + 79 = 1103.
    id3.u8((id3_size >> 21) & 0x7F)
        .u8((id3_size >> 14) & 0x7F)
        .u8((id3_size >> 7) & 0x7F)
        .u8(id3_size & 0x7F);
    // The final zero is the RIFF pad byte, which the chunk size leaves out.
    id3.append(frames).zeros(1024).u8(0);
    EXPECT_EQ((*chunks)[0], id3.data());

    Bytes info;
    // Entry sizes count the terminating zero but not the pad, while the list size counts both.
    // "Hi" is therefore stored with size 3 but adds 4 here.
    info.text("LIST").le32(4 + 8 + 4 + 8 + 6 + 8 + 2).text("INFO");
    info.text("INAM").le32(3).text("Hi").u8(0).u8(0);
    // INFO keeps the date as given, plus sign included, whereas the ID3 frame above holds the bare
    // year.
    info.text("ICRD").le32(6).text("+1979").u8(0);
    info.text("ITRK").le32(2).text("3").u8(0);
    EXPECT_EQ((*chunks)[1], info.data());
}

// A plain number is written with at least four digits, so "42" becomes "0042". Text that is no
// such number is kept unchanged. 65535 and 65536 sit on both sides of the 16-bit limit, and
// neither may be cut or wrapped.
TEST(WavTags, WritesDatesThatAreNoYearAsText) {
    struct Row {
        std::string date;
        std::string frame_text;
    };
    const Row rows[] = {{"1979", "1979"},
                        {"42", "0042"},
                        {"65535", "65535"},
                        {"65536", "65536"},
                        {"1979-05-01", "1979-05-01"},
                        {"+", "+"},
                        {"-5", "-5"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.date);
        auto chunks = write_wav_tags({{"DATE", row.date}}, nullptr);
        ASSERT_TRUE(chunks);
        Bytes frame;
        frame.text("TDRC")
            .be32(static_cast<std::uint32_t>(row.frame_text.size() + 1))
            .u8(0)
            .u8(0)
            .u8(3)
            .text(row.frame_text);
        const auto& id3 = (*chunks)[0];
        EXPECT_EQ(
            std::vector<std::uint8_t>(id3.begin() + 18,
                                      id3.begin() + 18 + static_cast<std::ptrdiff_t>(frame.size())),
            frame.data());
    }
}

TEST(WavTags, WritesNothingWithoutTags) {
    auto chunks = write_wav_tags({}, nullptr);
    ASSERT_TRUE(chunks);
    EXPECT_TRUE(chunks->empty());
}

TEST(WavTags, PutsThePictureAfterTheFrames) {
    // The bytes are a complete APIC frame: 10 bytes of header and one of content, 11 in all. They
    // go into the tag as they are, giving a tag size of 11 + 1024 = 1035, stored as 8 and 11 in
    // the last two size bytes.
    CoverPicture picture{CoverPicture::Kind::Id3Frame, {'A', 'P', 'I', 'C', 0, 0, 0, 1, 0, 0, 9}};
    auto chunks = write_wav_tags({}, &picture);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 1u);  // no INFO entries
    Bytes id3;
    id3.text("ID3 ").le32(11 + 1034).text("ID3").u8(4).u8(0).u8(0).u8(0).u8(0).u8(0x08).u8(0x0B);
    id3.append(picture.bytes).zeros(1024).u8(0);
    EXPECT_EQ((*chunks)[0], id3.data());

    // A picture prepared for FLAC has a different layout, so passing one here is a programming
    // error and throws.
    CoverPicture flac_picture{CoverPicture::Kind::FlacBlock, {6}};
    EXPECT_THROW((void)write_wav_tags({}, &flac_picture), InternalAssertion);
}

// mutagen and mediainfo read what a WAV track carries.
TEST(WavTags, IndependentReadersReadTheTags) {
    test::TempDir dir;
    TagList tags = {{"TITLE", "Song Ä"},      {"ARTIST", "Band"},   {"ALBUMARTIST", "Band"},
                    {"ALBUM", "Record"},      {"TRACKNUMBER", "3"}, {"TRACKTOTAL", "12"},
                    {"DISCNUMBER", "1"},      {"DISCTOTAL", "2"},   {"DATE", "1979"},
                    {"GENRE", "Rock"},        {"GENRE", "Pop"},     {"STYLE", "Dub"},
                    {"CATALOGNUMBER", "X-1"}, {"LABEL", "Lbl"},     {"COMPOSER", "Comp"}};
    // Just the 8-byte PNG signature. It is enough for the type to be reported as image/png, and
    // its length is the 8 at the end of the expected output.
    auto picture =
        cover_picture({{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, true}, TrackFormat::Wav);
    ASSERT_TRUE(picture);
    auto chunks = write_wav_tags(tags, &*picture);
    ASSERT_TRUE(chunks);
    auto path = dir / "tagged.wav";
    auto writer = start_wav(*OutputFile::create(path), 2, 44100, 16, false);
    ASSERT_TRUE(writer);
    // 441 stereo frames are 10 ms of silence, so the readers get a file with real audio data.
    ASSERT_TRUE(push_wav_block(*writer, SampleBlock{std::vector<std::int32_t>(2 * 441, 0)}));
    ASSERT_TRUE(write_wav(std::move(*writer), *chunks));

    const char* script = R"(
import sys, mutagen.wave
f = mutagen.wave.WAVE(sys.argv[1])
t = f.tags
print(t.version)
for key in ["TIT2", "TPE1", "TPE2", "TALB", "TRCK", "TPOS", "TDRC", "TCON", "TPUB", "TCOM"]:
    print(key, t[key].encoding, t[key].text)
for key in ["TXXX:STYLE", "TXXX:CATALOGNUMBER"]:
    print(key, t[key].text)
apic = t.getall("APIC")[0]
print("APIC", apic.type, apic.mime, repr(apic.desc), len(apic.data))
)";
    std::string out = test::run_ok({"/usr/bin/python3", "-c", script, path.string()});
    EXPECT_EQ(out,
              "(2, 4, 0)\n"
              "TIT2 Encoding.UTF8 ['Song Ä']\n"
              "TPE1 Encoding.UTF8 ['Band']\n"
              "TPE2 Encoding.UTF8 ['Band']\n"
              "TALB Encoding.UTF8 ['Record']\n"
              "TRCK Encoding.UTF8 ['3/12']\n"
              "TPOS Encoding.UTF8 ['1/2']\n"
              "TDRC Encoding.UTF8 ['1979']\n"
              "TCON Encoding.UTF8 ['Rock', 'Pop']\n"
              "TPUB Encoding.UTF8 ['Lbl']\n"
              "TCOM Encoding.UTF8 ['Comp']\n"
              "TXXX:STYLE ['Dub']\n"
              "TXXX:CATALOGNUMBER ['X-1']\n"
              "APIC PictureType.COVER_FRONT image/png '' 8\n");

    // The INFO chunk alone, so mediainfo cannot take the values from the ID3 tag. INFO declares no
    // encoding and mediainfo reads it as Latin-1, so these values stay ASCII.
    TagList ascii = {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Record"}, {"DATE", "1979"},
                     {"GENRE", "Rock"}, {"GENRE", "Pop"},   {"TRACKNUMBER", "3"}};
    auto info_chunks = write_wav_tags(ascii, nullptr);
    ASSERT_TRUE(info_chunks);
    auto info_path = dir / "info.wav";
    auto info_writer = start_wav(*OutputFile::create(info_path), 2, 44100, 16, false);
    ASSERT_TRUE(info_writer);
    ASSERT_TRUE(push_wav_block(*info_writer, SampleBlock{std::vector<std::int32_t>(2 * 441, 0)}));
    // INFO comes after ID3 in the returned list, so back() picks it.
    ASSERT_TRUE(write_wav(std::move(*info_writer), {info_chunks->back()}));
    // The artist is read through Director and the album through OriginalSourceForm/Name, the
    // fields under which mediainfo shows these INFO entries. The two genres come back as one
    // joined value.
    std::string info = test::run_ok({"mediainfo",
                                     "--Inform=General;%Title%|%Director%|%OriginalSourceForm/"
                                     "Name%|%Recorded_Date%|%Genre%|%ITRK%",
                                     info_path.string()});
    EXPECT_EQ(info, "Song|Band|Record|1979|Rock; Pop|3\n");
}

}  // namespace
}  // namespace sondrel
