#pragma once
// One call's named arguments, read one key at a time in the order the command takes them. Every
// error is the whole text the page receives: "invalid args `{key}` for command `{command}`: {why}".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_port.hpp"
#include "app/records/action_dto.hpp"
#include "app/records/settings_record.hpp"
#include "app/records/source_dto.hpp"
#include "app/records/write_options.hpp"

namespace sondrel {

template <class T>
using ArgOr = std::expected<T, std::string>;

class CommandArguments {
public:
    // The call must outlive the reader.
    explicit CommandArguments(const CommandCall& call) : m_call(call) {}

    ArgOr<bool> boolean(std::string_view key) const;
    ArgOr<std::uint32_t> u32(std::string_view key) const;
    ArgOr<std::uint64_t> u64(std::string_view key) const;
    ArgOr<std::string> text(std::string_view key) const;
    // Each string taken unchanged as a path.
    ArgOr<std::vector<std::filesystem::path>> paths(std::string_view key) const;
    // The page's channel for this call, found through the call's channel lookup.
    ArgOr<std::shared_ptr<ProgressChannel>> channel(std::string_view key) const;
    ArgOr<Settings> settings(std::string_view key) const;
    ArgOr<SourceDto> source(std::string_view key) const;
    ArgOr<ActionDto> action(std::string_view key) const;
    ArgOr<WriteOptions> write_options(std::string_view key) const;

private:
    // The JSON text of the key's value, or the reason it has none.
    ArgOr<std::string_view> value(std::string_view key) const;
    template <class T, class Decode>
    ArgOr<T> decode(std::string_view key, Decode&& decode_value) const;

    const CommandCall& m_call;
};

}  // namespace sondrel
