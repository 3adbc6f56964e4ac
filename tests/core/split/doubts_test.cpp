/*
 * Checks that each doubt's value, table row and name agree, and that a set of doubts keeps its own
 * order and holds no duplicates.
 */
#include "core/split/doubts.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sondrel {
namespace {

TEST(Doubts, EveryDoubtHasItsOwnRowAndName) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < kDoubtCount; ++i) {
        const auto doubt = static_cast<Doubt>(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(doubt_row(doubt).doubt, doubt);
        const std::string_view name = doubt_name(doubt);
        EXPECT_EQ(doubt_row(doubt).name, name);
        EXPECT_FALSE(name.empty());
        names.insert(std::string(name));
    }
    // Two doubts sharing a name would collapse into one entry, leaving fewer names than
    // kDoubtCount.
    EXPECT_EQ(names.size(), kDoubtCount);
    EXPECT_EQ(doubt_name(Doubt::rival_at_listing), "rival_at_listing");
    EXPECT_EQ(doubt_name(Doubt::moved_apart), "moved_apart");
}

TEST(Doubts, ASetListsItsDoubtsInOrder) {
    // moved_apart goes in first but is expected last, so a list in insertion order would fail.
    DoubtSet doubts{Doubt::moved_apart, Doubt::weak_gap};
    doubts.add(Doubt::misfit);
    // Added twice, weak_gap must still be listed once, and a single remove must clear it.
    doubts.add(Doubt::weak_gap);
    EXPECT_EQ(doubts.list(),
              (std::vector<Doubt>{Doubt::weak_gap, Doubt::misfit, Doubt::moved_apart}));
    doubts.remove(Doubt::weak_gap);
    EXPECT_FALSE(doubts.has(Doubt::weak_gap));
    EXPECT_TRUE(doubts.has(Doubt::misfit));
    EXPECT_FALSE(doubts.empty());
    EXPECT_TRUE(DoubtSet{}.empty());
}

}  // namespace
}  // namespace sondrel
