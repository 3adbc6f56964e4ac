#pragma once
// Why writing a file failed: the system's error, or a text of our own (the encoder's complaint, a
// size limit) where no system error applies.

#include <string>
#include <system_error>

namespace sondrel {

struct WriteFailure {
    std::error_code code;  // set for system errors
    std::string text;      // set for our own reasons; wins over `code`

    static WriteFailure system(std::error_code error) { return {error, {}}; }
    static WriteFailure own(std::string reason) { return {{}, std::move(reason)}; }

    std::string message() const { return text.empty() ? code.message() : text; }
    bool operator==(const WriteFailure&) const = default;
};

}  // namespace sondrel
