#pragma once
// The write screen's replies: where and how the tracks would be written, and what a finished write
// wrote, with the summary lines the page shows as they come.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/export/export_types.hpp"

namespace sondrel {

struct WriteDefaults {
    std::string out_dir;  // display text
    std::string template_text;
    std::uint64_t tracks = 0;
    bool flac = true;
    bool normalize = false;
    bool true_peak = false;
    bool to_24_bit = false;
};

struct WrittenTrackDto {
    std::string path;  // display text
    std::string position;
    std::string title;
    bool flagged = false;
    bool hidden = false;
};

struct WriteSummary {
    std::string release_line;
    std::vector<WrittenTrackDto> tracks;
    std::vector<std::string> covers;
    std::vector<std::string> formats;
    std::optional<std::string> normalized;
    std::optional<std::string> dither;
    std::optional<std::string> cover;
    std::vector<std::string> warnings;
    std::vector<std::string> need_review;
    std::uint64_t missing_sides = 0;
    std::string attribution;
};

// "Normalized: +1.50 dB (album peak to -1 dBFS)", "… (album true peak to -1 dBTP)"; none
// without a gain.
std::optional<std::string> normalized_line(std::optional<double> gain_db, bool true_peak);

// "Applied TPDF dither at 16-bit and 24-bit"; none when nothing was dithered.
std::optional<std::string> dither_line(std::span<const std::uint16_t> dithered_bits);

// "No cover art: {reason}" when the cover was not obtained, else "Cover art embedded and saved"
// when cover files were written, else none.
std::optional<std::string> cover_line(const std::optional<std::string>& missing_reason,
                                      bool covers_written);

// "{position} {title}" for each flagged track, in order.
std::vector<std::string> need_review_lines(std::span<const WrittenTrack> tracks);

// The parts of a summary that come from the export's report: the track rows, the cover files,
// and the normalized, dither, cover and need_review lines. The caller fills the release line,
// formats, warnings, missing sides and attribution.
WriteSummary summary_from_report(const WriteReport& report,
                                 const std::optional<std::string>& cover_missing_reason);

std::string write_defaults_reply(const WriteDefaults& defaults);
std::string write_summary_reply(const WriteSummary& summary);

}  // namespace sondrel
