#pragma once
// A forked child for tests that limit the process (file sizes, say) without limiting the test run.

#include <functional>
#include <string>

namespace sondrel::test {

// Runs `body` in a forked child and returns the text it gives back (or a description of how the
// child ended).
std::string run_in_child(const std::function<std::string()>& body);

}  // namespace sondrel::test
