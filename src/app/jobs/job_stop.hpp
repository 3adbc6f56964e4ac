#pragma once
// What a call answers when its work stopped on an exception instead of returning.

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sondrel {

// "the step stopped unexpectedly: task {} panicked with message {}" with the message quoted, or
// "… task {} panicked" when the stop carried no text.
std::string stopped_text(std::uint64_t task, std::optional<std::string_view> message);

// "the step stopped unexpectedly: task {} was cancelled": the work was dropped before it ran.
std::string never_ran_text(std::uint64_t task);

// The text in double quotes; quotation marks, backslashes and control characters escaped with a
// backslash ("\n", "\t", "\r", "\0", others as "\u{1b}" and "\u{85}"), as the JSON reader names a
// string.
std::string quoted_message(std::string_view text);

// A job that threw: the answer's text.
struct JobStopped {
    std::string text;
};

template <class Job>
using JobResult = std::invoke_result_t<Job&>;

// Runs `job`; an exception it throws becomes the stop text of task number `task`.
template <class Job>
std::expected<JobResult<Job>, JobStopped> run_guarded(std::uint64_t task, Job& job) {
    try {
        return job();
    } catch (const std::exception& error) {
        return std::unexpected(JobStopped{stopped_text(task, error.what())});
    } catch (...) {
        return std::unexpected(JobStopped{stopped_text(task, std::nullopt)});
    }
}

}  // namespace sondrel
