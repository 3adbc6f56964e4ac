/*
 * Checks which sample rate is picked for a recording and how rates are written for display.
 */
#include "player/record_rates.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sondrel {
namespace {

TEST(RecordRates, ChoosesWantedElseHighestBelowElseHighest) {
    struct Row {
        std::vector<std::uint32_t> rates;
        std::uint32_t wanted;
        std::optional<std::uint32_t> chosen;
    };
    // Lower rates beat higher ones: 96000 falls to 48000 though 176400 is offered. With nothing
    // below 44100 the highest, 96000, wins over the nearer 48000. An empty list gives no rate.
    const std::vector<Row> rows = {
        {{44100, 48000}, 96000, 48000},
        {{48000, 96000}, 44100, 96000},
        {{44100, 88200, 96000}, 88200, 88200},
        {{44100, 48000, 176400}, 96000, 48000},
        {{}, 44100, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wanted);
        EXPECT_EQ(choose_rate(row.rates, row.wanted), row.chosen);
    }
}

TEST(RecordRates, WritesKilohertzWithOneDecimalOnlyWhenNeeded) {
    EXPECT_EQ(rate_khz(44100), "44.1 kHz");
    EXPECT_EQ(rate_khz(48000), "48 kHz");
    EXPECT_EQ(rate_khz(88200), "88.2 kHz");
    EXPECT_EQ(rate_khz(176400), "176.4 kHz");
    EXPECT_EQ(rate_khz(192000), "192 kHz");
}

}  // namespace
}  // namespace sondrel
