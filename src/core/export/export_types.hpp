#pragma once
// The records of one export: a planned track write, what the report keeps of it, the numbers its
// tags receive, and the report of a finished export.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/audio_format.hpp"
#include "core/export/output_file.hpp"
#include "core/export/samples.hpp"
#include "core/export/tag_list.hpp"

namespace sondrel {

struct WrittenTrack {
    std::filesystem::path path;  // final path
    std::string position;        // empty for hidden audio
    std::string title;           // "Untitled" for hidden audio
    std::size_t recording = 0;   // index of the source recording in the analysis
    std::uint64_t frames = 0;
    std::uint32_t disc = 0;
    std::uint32_t track = 0;
    std::uint16_t output_bits = 0;  // 16, 24 or 32
    bool float_output = false;
    bool dithered = false;
    bool flagged = false;
    bool hidden = false;
    bool operator==(const WrittenTrack&) const = default;
};

// end - start, or 0 when the end is not after the start.
inline std::uint64_t frames_between(std::uint64_t start_frame, std::uint64_t end_frame) {
    return end_frame > start_frame ? end_frame - start_frame : 0;
}

struct TrackJob {
    std::filesystem::path source;
    std::filesystem::path temp_path;
    TagList tags;
    WrittenTrack written;
    AudioFormat format;  // the source recording's
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;  // exclusive
    std::uint64_t seed = 0;       // 1-based position in plan order
    SampleConversion conversion;
    // Truncate once the export has made the temporary file empty, to name it in its journal
    // before a byte is written.
    ExistingFile temp_file = ExistingFile::Refuse;
};

struct TrackNumbers {
    std::uint32_t track = 0;
    std::uint32_t track_total = 0;  // on that disc, hidden tracks included
    std::uint32_t disc = 0;
    std::uint32_t disc_total = 0;
};

struct WriteReport {
    std::optional<double> gain_db;  // rounded to 0.01; none when no gain was applied
    std::vector<WrittenTrack> tracks;
    std::vector<std::filesystem::path> covers;
    bool true_peak = false;
    // Interrupted exports found left as they were, because their records named files they did not
    // make; each is met again by every export until the user deletes its record.
    std::vector<std::string> warnings;
};

// The gain as the report shows it: rounded to 0.01 dB, none when that gives 0.
std::optional<double> report_gain_db(double gain_db);

}  // namespace sondrel
