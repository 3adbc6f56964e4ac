/*
 * Finds one argument by key in a call's payload and decodes it to a typed value or an error text.
 * The getters share one path: decode() fetches the argument's JSON text through value(), runs the
 * getter's decoder on it, and wraps a failure of either step with the key and the command name.
 * Plain values, path lists and channels are read here with a JsonReader, while record types are
 * left to decode_record.
 */
#include "app/commands/command_arguments.hpp"

#include <fmt/format.h>

#include "app/page_schema.hpp"
#include "app/records/argument_record.hpp"
#include "core/json/reader.hpp"

namespace sondrel {
namespace {

// Keeps only the problem text of a reader's error, because decode() adds the key and command name
// itself.
template <class T>
ArgOr<T> reason(const JsonResult<T>& result) {
    if (!result) return std::unexpected(result.error().problem);
    return *result;
}

}  // namespace

ArgOr<std::string_view> CommandArguments::value(std::string_view key) const {
    // Raw bytes have no keys to look up, so the call is refused before its body is searched as
    // JSON.
    if (m_call.args.kind == CommandArgs::Kind::Bytes) {
        return std::unexpected(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload",
            m_call.name, key));
    }
    return find_argument(m_call.args.body, m_call.name, key);
}

template <class T, class Decode>
ArgOr<T> CommandArguments::decode(std::string_view key, Decode&& decode_value) const {
    auto found = value(key);
    // A failed lookup skips the decoder but keeps its error in the same variable, so both kinds of
    // failure are wrapped once, by the line below.
    ArgOr<T> decoded = found ? decode_value(*found) : ArgOr<T>(std::unexpected(found.error()));
    if (!decoded) return std::unexpected(invalid_args_text(key, m_call.name, decoded.error()));
    return decoded;
}

ArgOr<bool> CommandArguments::boolean(std::string_view key) const {
    return decode<bool>(key, [](std::string_view json) {
        JsonReader reader(json);
        return reason(reader.read_bool("a boolean"));
    });
}

ArgOr<std::uint32_t> CommandArguments::u32(std::string_view key) const {
    return decode<std::uint32_t>(key, [](std::string_view json) {
        JsonReader reader(json);
        return reason(reader.read_u32("u32"));
    });
}

ArgOr<std::uint64_t> CommandArguments::u64(std::string_view key) const {
    return decode<std::uint64_t>(key, [](std::string_view json) {
        JsonReader reader(json);
        return reason(reader.read_u64("u64"));
    });
}

ArgOr<std::string> CommandArguments::text(std::string_view key) const {
    return decode<std::string>(key, [](std::string_view json) {
        JsonReader reader(json);
        return reason(reader.read_string("a string"));
    });
}

ArgOr<std::vector<std::filesystem::path>> CommandArguments::paths(std::string_view key) const {
    using Paths = std::vector<std::filesystem::path>;
    return decode<Paths>(key, [](std::string_view json) -> ArgOr<Paths> {
        JsonReader reader(json);
        if (auto begun = reader.begin_array("a sequence"); !begun) {
            return std::unexpected(begun.error().problem);
        }
        Paths paths;
        // Each round asks for another element before reading it. "[]" returns an empty list in the
        // first round; ["a","b"] takes three, the third finding the end and returning both paths.
        while (true) {
            auto more = reader.next_element();
            if (!more) return std::unexpected(more.error().problem);
            if (!*more) return paths;
            auto text = reader.read_string("a string");
            // One element that is not a string refuses the whole argument, and the paths read so
            // far are dropped.
            if (!text) return std::unexpected(text.error().problem);
            paths.emplace_back(std::move(*text));
        }
    });
}

ArgOr<std::shared_ptr<ProgressChannel>> CommandArguments::channel(std::string_view key) const {
    using Channel = std::shared_ptr<ProgressChannel>;
    return decode<Channel>(key, [this](std::string_view json) -> ArgOr<Channel> {
        JsonReader reader(json);
        auto reference = reader.read_string("a string");
        if (!reference) return std::unexpected(reference.error().problem);
        // Calling an empty std::function would throw, so a call that came without a lookup is
        // refused with a text instead.
        if (!m_call.channel) return std::unexpected(std::string("invalid channel string"));
        // A refusal from the lookup is an ordinary decoding error here, so it too gets the key and
        // command name.
        return m_call.channel(*reference);
    });
}

ArgOr<Settings> CommandArguments::settings(std::string_view key) const {
    // decode_record takes the JSON text directly and serves as the decoder itself, with no reader
    // set up here.
    return decode<Settings>(key, decode_record<Settings>);
}

ArgOr<SourceDto> CommandArguments::source(std::string_view key) const {
    return decode<SourceDto>(key, decode_record<SourceDto>);
}

ArgOr<ActionDto> CommandArguments::action(std::string_view key) const {
    return decode<ActionDto>(key, decode_record<ActionDto>);
}

ArgOr<WriteOptions> CommandArguments::write_options(std::string_view key) const {
    return decode<WriteOptions>(key, decode_record<WriteOptions>);
}

}  // namespace sondrel
