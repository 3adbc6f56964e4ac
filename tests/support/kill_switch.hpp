#pragma once
// Kills the process at an exact step of its file work, for tests of what a crash leaves behind.
// Every rename, hard link, unlink and fsync of a program that links this passes through a counter;
// armed in a forked child, the child dies by SIGKILL at the chosen one.

#include <functional>

namespace sondrel::test {

// Kills the process at the `step`-th file step from now (1 = the next one); 0 disarms it.
void kill_at_file_step(int step);

// Runs `work` in a forked child that dies at its `step`-th file step; whether it died so (false:
// the work ended before that step).
bool dies_at_file_step(int step, const std::function<void()>& work);

}  // namespace sondrel::test
