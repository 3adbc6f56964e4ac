// The main of every test program: no test may reach the real Discogs.
#include "support/test_main.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    sondrel::test::isolate_from_network();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
