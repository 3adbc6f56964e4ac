/*
 * Turns an export's report into the summary the page shows and serializes the write screen's
 * replies. Small functions each word one kind of line and give nothing when there is nothing to
 * say; summary_from_report feeds them from the report and converts paths to display text. The
 * reply functions then render a finished record as compact JSON.
 */
#include "app/records/write_records.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/page_schema.hpp"
#include "core/export/output_notes.hpp"
#include "core/util/text.hpp"

namespace sondrel {

std::optional<std::string> normalized_line(std::optional<double> gain_db, bool true_peak) {
    if (!gain_db) return std::nullopt;
    // A gain that rounds to zero is shown as +0.00, never -0.00.
    const double gain = *gain_db == 0.0 ? 0.0 : *gain_db;
    std::string shown = fmt::format("{:+.2f}", gain);
    // The exact zero test above misses small negative gains: -0.004 is not zero but formats as
    // "-0.00".
    if (shown == "-0.00") shown = "+0.00";
    return fmt::format("Normalized: {} dB (album {} to -1 {})", shown,
                       true_peak ? "true peak" : "peak", true_peak ? "dBTP" : "dBFS");
}

std::optional<std::string> dither_line(std::span<const std::uint16_t> dithered_bits) {
    if (dithered_bits.empty()) return std::nullopt;
    std::vector<std::uint16_t> depths(dithered_bits.begin(), dithered_bits.end());
    std::sort(depths.begin(), depths.end());
    // std::unique drops adjacent repeats only, so the sort must come first. Depths 24, 16, 24
    // become 16, 24 and read "16-bit and 24-bit".
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    std::string line = "Applied TPDF dither at ";
    for (std::size_t i = 0; i < depths.size(); ++i) {
        if (i > 0) line += " and ";
        line += fmt::format("{}-bit", depths[i]);
    }
    return line;
}

std::optional<std::string> cover_line(const std::optional<std::string>& missing_reason,
                                      bool covers_written) {
    // A missing reason takes precedence: when one is given, the line reports it even if cover
    // files were written.
    if (missing_reason) return fmt::format("No cover art: {}", *missing_reason);
    if (covers_written) return std::string("Cover art embedded and saved");
    return std::nullopt;
}

std::vector<std::string> need_review_lines(std::span<const WrittenTrack> tracks) {
    std::vector<std::string> lines;
    for (const WrittenTrack& track : tracks) {
        // Goes by the flagged mark alone; a hidden track that is flagged is listed too.
        if (track.flagged) lines.push_back(fmt::format("{} {}", track.position, track.title));
    }
    return lines;
}

WriteSummary summary_from_report(const WriteReport& report,
                                 const std::optional<std::string>& cover_missing_reason) {
    WriteSummary summary;
    summary.tracks.reserve(report.tracks.size());
    for (const WrittenTrack& track : report.tracks) {
        summary.tracks.push_back(WrittenTrackDto{display_path(track.path), track.position,
                                                 track.title, track.flagged, track.hidden});
    }
    for (const auto& cover : report.covers) summary.covers.push_back(display_path(cover));
    summary.normalized = normalized_line(report.gain_db, report.true_peak);
    // The depths may repeat or come in any order here, since dither_line sorts them and removes
    // duplicates.
    const std::vector<std::uint16_t> dithered = source_bit_depths(report);
    summary.dither = dither_line(dithered);
    // Whether covers were written is read from the report's list of cover files, while the reason
    // for a missing one has to come from the caller.
    summary.cover = cover_line(cover_missing_reason, !report.covers.empty());
    summary.need_review = need_review_lines(report.tracks);
    return summary;
}

std::string write_defaults_reply(const WriteDefaults& defaults) {
    return compact_json(record_json(defaults));
}

std::string write_summary_reply(const WriteSummary& summary) {
    return compact_json(record_json(summary));
}

}  // namespace sondrel
