/*
 * Decodes the write options of a command from JSON. The outer function locates the argument by key
 * and hands its value to the inner one, which stores the fields by index; a failure in either is
 * reported with the key and the command.
 */
#include "app/records/write_options.hpp"

#include <array>

#include "app/records/argument_record.hpp"

namespace sondrel {
namespace {

// The position here is the index passed to the field callback and the bit number in the required
// mask. Reordering the names means changing the switch and the mask too: out_dir is index 4, the
// one clear bit in 0b101111.
constexpr std::array<std::string_view, 6> kFields = {"flac",      "normalize", "true_peak",
                                                     "to_24_bit", "out_dir",   "overwrite"};
// Everything but out_dir is required.
constexpr ArgShape kShape{"struct WriteOptions", "struct WriteOptions with 6 elements", kFields,
                          0b101111};

}  // namespace

std::expected<WriteOptions, std::string> decode_write_options_value(std::string_view value_json) {
    // An absent out_dir keeps its empty initial value. The initial values of the other five do not
    // stand in for missing fields, as those are required.
    WriteOptions options;
    auto read = read_argument_record(value_json, kShape, [&](std::size_t i, std::string_view v) {
        switch (i) {
            case 0:
                return read_bool_field(v, options.flac);
            case 1:
                return read_bool_field(v, options.normalize);
            case 2:
                return read_bool_field(v, options.true_peak);
            case 3:
                return read_bool_field(v, options.to_24_bit);
            case 4:
                return read_text_field(v, options.out_dir);
            default:
                return read_bool_field(v, options.overwrite);
        }
    });
    if (!read) return std::unexpected(std::move(read).error());
    return options;
}

std::expected<WriteOptions, std::string> decode_write_options(std::string_view command,
                                                              std::string_view key,
                                                              std::string_view args_json) {
    auto value = find_argument(args_json, command, key);
    if (!value) return std::unexpected(invalid_args_text(key, command, value.error()));
    auto options = decode_write_options_value(*value);
    if (!options) return std::unexpected(invalid_args_text(key, command, options.error()));
    return options;
}

}  // namespace sondrel
