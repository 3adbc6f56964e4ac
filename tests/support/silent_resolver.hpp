#pragma once
// A child process whose host name look-ups hang: cut off from every network but a loopback of its
// own, it asks a DNS server on that loopback that takes every question and answers none, so the
// system's resolver waits out its time limit. Nothing can leave the machine from there.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace sondrel::test {

// A name that /etc/hosts does not hold, so looking it up goes to the silent server.
inline constexpr const char* kSlowHost = "sondrel-slow-lookup.invalid";

// Runs `body` in such a child, where a look-up of kSlowHost fails after `timeout`, and returns
// the text it gives back. Without the right to make new namespaces (not root, a locked-down
// container) the child cannot be made: the error says why, and the caller skips.
std::expected<std::string, std::string> run_with_silent_resolver(
    std::chrono::seconds timeout, const std::function<std::string()>& body);

}  // namespace sondrel::test
