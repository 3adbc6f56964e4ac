#include "app/jobs/job_stop.hpp"

#include <fmt/format.h>

namespace sondrel {

std::string stopped_text(std::uint64_t task, std::optional<std::string_view> message) {
    if (!message) return fmt::format("the step stopped unexpectedly: task {} panicked", task);
    return fmt::format("the step stopped unexpectedly: task {} panicked with message {}", task,
                       quoted_message(*message));
}

std::string never_ran_text(std::uint64_t task) {
    return fmt::format("the step stopped unexpectedly: task {} was cancelled", task);
}

std::string quoted_message(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace sondrel
