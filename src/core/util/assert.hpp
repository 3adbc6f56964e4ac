#pragma once
// A broken invariant of our own is not a reported error: it throws InternalAssertion, which job and
// thread boundaries catch and turn into their "stopped unexpectedly" answers. It never ends the process.

#include <stdexcept>
#include <string>

namespace sondrel {

class InternalAssertion : public std::logic_error {
public:
    explicit InternalAssertion(const std::string& text) : std::logic_error(text) {}
};

[[noreturn]] inline void internal_assertion(const std::string& text) { throw InternalAssertion(text); }

}  // namespace sondrel

// `text` names the invariant that held until now, e.g. "config always serializes".
#define SONDREL_ASSERT(condition, text)                                   \
    do {                                                                  \
        if (!(condition)) [[unlikely]] ::sondrel::internal_assertion(text); \
    } while (false)
