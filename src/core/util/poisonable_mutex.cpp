/*
 * Each guard notes how many exceptions are in flight when it starts; a higher count at its end
 * poisons the mutex for good.
 */
#include "core/util/poisonable_mutex.hpp"

#include <exception>

#include "core/util/assert.hpp"

namespace sondrel {

PoisonableMutex::Guard::Guard(PoisonableMutex& owner)
    : m_owner(owner), m_lock(owner.m_mutex), m_exceptions(std::uncaught_exceptions()) {
    SONDREL_ASSERT(!m_owner.m_poisoned, m_owner.m_name);
}

PoisonableMutex::Guard::~Guard() {
    // Runs before m_lock is released, so the flag is written under the lock.
    if (std::uncaught_exceptions() > m_exceptions) m_owner.m_poisoned = true;
}

}  // namespace sondrel
