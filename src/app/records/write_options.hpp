#pragma once
// The argument "options" of write_tracks: what the user chose on the write screen.

#include <string>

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

}  // namespace sondrel
