#pragma once
// The argument "options" of write_tracks: what the user chose on the write screen.

#include <expected>
#include <string>
#include <string_view>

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

// The record from the JSON text of its value; the detail text on failure.
std::expected<WriteOptions, std::string> decode_write_options_value(std::string_view value_json);

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
std::expected<WriteOptions, std::string> decode_write_options(std::string_view command,
                                                              std::string_view key,
                                                              std::string_view args_json);

}  // namespace sondrel
