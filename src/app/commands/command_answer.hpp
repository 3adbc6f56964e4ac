#pragma once
// The one answer every call gets: JSON text, raw bytes or an error text.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/command_port.hpp"

namespace sondrel {

struct CommandAnswer {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    std::string text;  // the JSON text or the error text
    std::vector<std::uint8_t> bytes;

    static CommandAnswer json(std::string text) { return {Kind::Json, std::move(text), {}}; }
    static CommandAnswer raw(std::vector<std::uint8_t> bytes) {
        return {Kind::Bytes, {}, std::move(bytes)};
    }
    static CommandAnswer error(std::string text) { return {Kind::Error, std::move(text), {}}; }
    static CommandAnswer null() { return json("null"); }
};

void deliver(CommandReply& reply, CommandAnswer answer);

// "JSON error: {}" with the writer's text.
CommandAnswer json_refused(const nlohmann::json::exception& error);

// The text `write` gives; a writer that refuses its value answers "JSON error: {}".
template <class Write>
CommandAnswer json_answer(Write&& write) {
    try {
        return CommandAnswer::json(write());
    } catch (const nlohmann::json::exception& error) {
        return json_refused(error);
    }
}

// The body's value written by `write`, or its error text unchanged.
template <class T, class Write>
CommandAnswer answer_with(std::expected<T, std::string> result, Write&& write) {
    if (!result) return CommandAnswer::error(std::move(result).error());
    return json_answer([&] { return write(*result); });
}

}  // namespace sondrel
