#pragma once
// The argument "options" of write_tracks: what the user chose on the write screen.

#include <expected>
#include <string>
#include <string_view>

#include "app/records/argument_record.hpp"
#include "app/records/page_record.hpp"

namespace sondrel {

struct WriteOptions {
    bool flac = true;        // false: WAV
    bool normalize = false;  // one gain for the whole album
    bool true_peak = false;  // only in force with normalize
    bool to_24_bit = false;  // only in force with normalize
    std::string out_dir;     // blank: the settings' folder, else the recordings' folder
    bool overwrite = false;  // existing track files may be replaced
    bool operator==(const WriteOptions&) const = default;
};

template <>
struct PageRecord<WriteOptions> {
    static constexpr std::string_view name = "WriteOptions";
    static constexpr auto fields = std::tuple{
        required("flac", &WriteOptions::flac),
        required("normalize", &WriteOptions::normalize),
        required("true_peak", &WriteOptions::true_peak),
        required("to_24_bit", &WriteOptions::to_24_bit),
        field("out_dir", &WriteOptions::out_dir),
        required("overwrite", &WriteOptions::overwrite),
    };
};

// The record from the JSON text of its value; the detail text on failure.
inline std::expected<WriteOptions, std::string> decode_write_options_value(
    std::string_view value_json) {
    return decode_record<WriteOptions>(value_json);
}

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
inline std::expected<WriteOptions, std::string> decode_write_options(std::string_view command,
                                                                     std::string_view key,
                                                                     std::string_view args_json) {
    return decode_record_arg<WriteOptions>(command, key, args_json);
}

}  // namespace sondrel
