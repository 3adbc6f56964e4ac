#include "app/review/review_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/review/waveform_bytes.hpp"
#include "app/state/template_tokens.hpp"

namespace sondrel {
namespace {

TEST(ConfidencePercent, RoundsTheSmallerConfidenceHalfAwayFromZeroAndSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double a, b;
        std::uint32_t percent;
    };
    const Row rows[] = {
        {0.9, 0.874, 87}, {0.875, 1.0, 88},
        {1.0, 1.0, 100},  {nan, 0.5, 50},
        {0.5, nan, 50},   {nan, nan, 0},
        {-0.2, 1.0, 0},   {0.0049, 1.0, 0},
        {0.005, 1.0, 1},  {1e12, 1e12, 4294967295u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " " << row.b);
        EXPECT_EQ(confidence_percent(row.a, row.b), row.percent);
    }
}

TEST(WaveformBytes, LaysOutCountPairsAndFlagsLittleEndian) {
    const WaveColumn bars[] = {{-0.5f, 0.25f}, {-1.0f, 1.0f}};
    const std::uint8_t flags[] = {1, 2};
    const auto bytes = waveform_bytes(bars, flags);
    const std::vector<std::uint8_t> expected = {2, 0, 0,    0,                       // two columns
                                                0, 0, 0,    0xBF, 0, 0, 0x80, 0x3E,  // -0.5, 0.25
                                                0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3F,  // -1, 1
                                                1, 2};
    EXPECT_EQ(bytes, expected);
}

TEST(ValidateTemplate, NamesThePlaceholdersFoundInTheRawTextInTheTablesOrder) {
    struct Row {
        const char* text;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"{title}/{track} {album} {artist}.{ext}", {"artist", "album", "track", "title", "ext"}},
        {"{albumartist}/{title}", {"albumartist", "title"}},
        {"{discprefix}{track}", {"discprefix", "track"}},
        {"plain", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto names = validate_template_text(row.text);
        ASSERT_TRUE(names) << names.error();
        EXPECT_EQ(*names, row.names);
    }
    EXPECT_EQ(validate_template_text("/{title}.{ext}").error(),
              "template must be a relative path inside the output folder");
    EXPECT_EQ(validate_template_text("{title").error(), "unclosed '{' in template");
}

}  // namespace
}  // namespace sondrel
