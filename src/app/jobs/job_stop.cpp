/*
 * Words the answers for work that threw or never ran, naming the task by its number.
 */
#include "app/jobs/job_stop.hpp"

#include <fmt/format.h>

#include "core/json/reader.hpp"

namespace sondrel {

// An empty message still takes the long form; only nullopt gives the short one.
std::string stopped_text(std::uint64_t task, std::optional<std::string_view> message) {
    if (!message) return fmt::format("the step stopped unexpectedly: task {} panicked", task);
    return fmt::format("the step stopped unexpectedly: task {} panicked with message {}", task,
                       quoted_message(*message));
}

std::string never_ran_text(std::uint64_t task) {
    return fmt::format("the step stopped unexpectedly: task {} was cancelled", task);
}

std::string quoted_message(std::string_view text) {
    return quoted_text(text);
}

}  // namespace sondrel
