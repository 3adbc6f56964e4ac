/*
 * Checks that a guard destroyed by an exception poisons its mutex, and that the next guard then
 * throws InternalAssertion carrying the mutex's name.
 */
#include "core/util/poisonable_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

TEST(ReviewPeaks, LockLeftByFailureRefusesLaterUse) {
    PoisonableMutex mutex("peak caches lock");
    { PoisonableMutex::Guard fine(mutex); }
    try {
        // The normally released guard above must leave the mutex usable, or this one would throw
        // the wrong type.
        PoisonableMutex::Guard guard(mutex);
        throw std::runtime_error("stopped");
    } catch (const std::runtime_error&) {
    }
    try {
        PoisonableMutex::Guard again(mutex);
        FAIL() << "a poisoned lock was taken";
    } catch (const InternalAssertion& assertion) {
        EXPECT_STREQ(assertion.what(), "peak caches lock");
    }
}

}  // namespace
}  // namespace sondrel
