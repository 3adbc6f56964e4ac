/*
 * Takes one album from its recordings up to its sides and writes it to standard output, a line for
 * each item, the indent showing what belongs to what. dump_album is the way in: it calls a printer
 * for each part, and the printers turn floating-point fields into text through the dump_value
 * overloads. Cuts, tracks and warnings are read from the finished analysis, while each recording's
 * trim and the release fit are computed afresh here. No state is kept between calls, so the lines
 * follow the order of the calls and of the containers.
 */
#pragma once
// Everything the analysis decides about an album, printed as stable text, so that two builds can be
// compared album by album with diff: each recording's level statistics, its gaps with every field,
// its whole trim and, for a whole-album file, its sides' extents; the release fit; and every side's
// extent, cuts (seconds, confidence, flag), tracks, hidden audio and warning. Doubles are printed
// to 17 significant digits and floats to 9, so any change of a value shows.

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "core/analysis/analyze.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/analysis/release_fit.hpp"
#include "core/split/trim.hpp"
#include "core/release/release.hpp"

namespace sondrel::bench {

// For example, 0.1 comes out as 0.10000000000000001. The longest text, with sign, point and a
// three-digit exponent, is 24 characters, so the 40 leave room for the terminator.
inline std::string dump_value(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A float sent through the double overload would gain digits beyond its precision: 0.1f gives
// 0.100000001 here but 0.10000000149011612 there. An integer argument fits neither overload better
// and does not compile.
inline std::string dump_value(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The held type picks the overload, so an optional float still gets 9 digits. An empty optional
// prints a word, which keeps it distinct from a zero.
template <typename T>
std::string dump_value(const std::optional<T>& value) {
    return value ? dump_value(*value) : std::string("none");
}

// Each c_str() points into a temporary string that lives until the whole printf call ends; a
// pointer stored before the call would dangle.
inline void dump_gap(const Gap& gap) {
    std::printf(
        "    gap %s %s depth %s uncertain %d early %s around %s %s widths %s %s noise %s %s\n",
        dump_value(gap.start).c_str(), dump_value(gap.end).c_str(), dump_value(gap.depth).c_str(),
        gap.end_uncertain ? 1 : 0, dump_value(gap.early_secs).c_str(),
        dump_value(gap.before_db).c_str(), dump_value(gap.after_db).c_str(),
        dump_value(gap.before_width_db).c_str(), dump_value(gap.after_width_db).c_str(),
        dump_value(gap.noise_db).c_str(), dump_value(gap.above_floor_db).c_str());
}

// An absent span prints no line at all, so one that comes or goes shows in a diff as a line added
// or removed.
inline void dump_span(const char* name, const std::optional<TimeSpan>& span) {
    if (!span) return;
    std::printf("    %s %s %s\n", name, dump_value(span->start_secs).c_str(),
                dump_value(span->end_secs).c_str());
}

inline void dump_recording(std::size_t index, const FileAnalysis& file) {
    const LevelStats& stats = file.stats;
    std::printf("  recording %zu: %zu windows, hop %s, duration %s\n", index,
                file.envelope.levels.size(), dump_value(file.envelope.hop_secs).c_str(),
                dump_value(file.envelope.duration_secs).c_str());
    std::printf("    stats floor %s reference %s threshold %s\n",
                dump_value(stats.floor_db).c_str(), dump_value(stats.reference_db).c_str(),
                dump_value(stats.threshold_db).c_str());
    for (const Gap& gap : file.gaps) dump_gap(gap);
    const double duration = recording_secs(file);
    // The trim is asked for over the whole recording, from 0 to its full length, and not over the
    // extent of a side.
    const auto trimmed = trim_side(file.envelope, stats, file.silent, 0.0, duration);
    if (!trimmed) {
        std::printf("    trim none\n");
        // The lines below read through trimmed, so an empty result has to leave here.
        return;
    }
    std::printf("    trim %s %s lead-in %d doubtful %d\n", dump_value(trimmed->start_secs).c_str(),
                dump_value(trimmed->end_secs).c_str(), trimmed->lead_in ? 1 : 0,
                trimmed->doubtful_start ? 1 : 0);
    dump_span("left out", trimmed->left_out);
    dump_span("left out before", trimmed->left_out_before);
}

// The last branch takes whatever is neither Differences nor NoDurations, so a further alternative
// would also print as a side count. Differences with an empty list print the bare word fit.
inline void dump_fit(const ReleaseFit& fit) {
    if (const auto* differences = std::get_if<ReleaseFit::Differences>(&fit.value)) {
        std::printf("  fit");
        for (double secs : differences->secs) std::printf(" %s", dump_value(secs).c_str());
        std::printf("\n");
    } else if (std::holds_alternative<ReleaseFit::NoDurations>(fit.value)) {
        std::printf("  fit no durations\n");
    } else {
        std::printf("  fit side count\n");
    }
}

// Frame numbers are cast to match %llu, whatever integer type the fields have. Flags print as 0 or
// 1 on this line, but on cuts and tracks as a trailing word that is left out when unset.
inline void dump_side(const SideAnalysis& side) {
    std::printf(
        "  side %s: recording %zu frames %llu-%llu secs %s-%s lead-in %d length %d %s\n",
        side.name.c_str(), side.recording, static_cast<unsigned long long>(side.start_frame),
        static_cast<unsigned long long>(side.end_frame), dump_value(side.start_secs).c_str(),
        dump_value(side.end_secs).c_str(), side.lead_in ? 1 : 0, side.length_flagged ? 1 : 0,
        dump_value(side.length_diff_secs).c_str());
    for (const PlacedCut& cut : side.cuts) {
        std::printf("    cut %s confidence %s%s\n", dump_value(cut.secs).c_str(),
                    dump_value(cut.confidence).c_str(), cut.flagged ? " flagged" : "");
    }
    for (const TrackAnalysis& track : side.tracks) {
        std::printf("    track %s %llu-%llu confidence %s%s\n", track.position.c_str(),
                    static_cast<unsigned long long>(track.start_frame),
                    static_cast<unsigned long long>(track.end_frame),
                    dump_value(track.confidence).c_str(), track.needs_review ? " review" : "");
    }
    if (const auto& hidden = side.hidden_audio) {
        std::printf("    hidden %s %s side end %llu end %llu quiet %d\n",
                    dump_value(hidden->start_secs).c_str(), dump_value(hidden->end_secs).c_str(),
                    static_cast<unsigned long long>(hidden->side_end_frame),
                    static_cast<unsigned long long>(hidden->end_frame), hidden->quiet ? 1 : 0);
    }
}

// Prints the album's dump; `album` names it.
inline void dump_album(const std::string& album, const LoadedRecordings& loaded,
                       const Release& release, const Analysis& analysis) {
    // The fit is scored from loaded and release, the sides come from analysis: pass the same
    // recordings and release that the analysis was made from, or the dump mixes two results.
    std::printf("album %s\n", album.c_str());
    for (std::size_t i = 0; i < loaded.analyses.size(); ++i) {
        dump_recording(i, loaded.analyses[i]);
    }
    dump_fit(score_release_fit(loaded, release));
    for (const SideAnalysis& side : analysis.sides) dump_side(side);
    for (const std::string& warning : analysis.warnings) {
        std::printf("  warning %s\n", warning.c_str());
    }
}

}  // namespace sondrel::bench
