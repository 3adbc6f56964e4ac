/*
 * Turns the analysis results into readable warning lines: first one about missing sides, then each
 * side's own in side order. Within a side the order is fixed: length, lead-in, tracks to review,
 * hidden audio. The flags are taken as the analysis set them; nothing is judged again here, and no
 * findings give an empty list.
 */
#include "core/analysis/side_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/util/numeric.hpp"

namespace sondrel {

std::vector<std::string> side_warnings(std::span<const SideAnalysis> sides,
                                       std::size_t missing_sides) {
    std::vector<std::string> warnings;
    if (missing_sides > 0) {
        warnings.push_back(
            fmt::format("found only {} of {} sides in the recording; the rest are missing",
                        sides.size(), sides.size() + missing_sides));
    }
    for (const SideAnalysis& side : sides) {
        const std::string label =
            side.name.empty() ? std::string("the recording") : fmt::format("side {}", side.name);
        if (side.length_flagged) {
            if (side.listed_secs) {
                const double listed = *side.listed_secs;
                // The recorded length is the listed one plus the signed difference: 1200 s listed
                // and -150 s give 1050 s, shown as 17:30 against 20:00. Without a difference both
                // times read the same.
                warnings.push_back(fmt::format(
                    "{}: recorded length {} differs from the listed {} by more than {}%", label,
                    time_text(listed + side.length_diff_secs.value_or(0.0)), time_text(listed),
                    kLengthTolerancePercent));
            } else {
                warnings.push_back(
                    fmt::format("{}: Discogs lacks durations, so check the side order", label));
            }
        }
        if (side.lead_in) {
            warnings.push_back(
                fmt::format("{}: start moved past lead-in groove noise to {}; check it", label,
                            time_text(side.start_secs)));
        }
        const auto review_count =
            std::count_if(side.tracks.begin(), side.tracks.end(),
                          [](const TrackAnalysis& t) { return t.needs_review; });
        if (review_count > 0) {
            warnings.push_back(fmt::format("{}: {} track(s) need review", label, review_count));
        }
        if (side.hidden_audio) {
            const HiddenAudio& hidden = *side.hidden_audio;
            warnings.push_back(
                hidden.quiet
                    ? fmt::format("{}: left out quiet sound at {}\u2013{}, probably run-out groove",
                                  label, time_text(hidden.start_secs), time_text(hidden.end_secs))
                    : fmt::format("{}: possible hidden or unlisted audio at {}\u2013{}", label,
                                  time_text(hidden.start_secs), time_text(hidden.end_secs)));
        }
    }
    return warnings;
}

std::string time_text(double secs) {
    // The fraction is cut off, not rounded, so 59.9 s reads "0:59".
    const auto whole = saturate_cast<std::uint64_t>(secs);
    const std::uint64_t hours = whole / 3600;
    // Minutes past the last full hour: 3725 s is 62 minutes, so 2 remain and the text is
    // "1:02:05".
    const std::uint64_t minutes = whole / 60 % 60;
    const std::uint64_t seconds = whole % 60;
    if (hours == 0) return fmt::format("{}:{:02}", whole / 60, seconds);
    return fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
}

}  // namespace sondrel
