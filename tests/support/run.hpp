#pragma once
// Runs a peer program (sox, flac, metaflac, python3) for tests that use it as an independent judge.

#include <string>
#include <vector>

namespace sondrel::test {

struct RunResult {
    int exit_code = -1;
    std::string out;  // standard output and standard error together
};

// Runs `argv` without a shell (arguments are passed as they stand).
RunResult run(const std::vector<std::string>& argv);

// Runs `argv`; fails the current test with the program's output when it exits non-zero.
std::string run_ok(const std::vector<std::string>& argv);

}  // namespace sondrel::test
