#include "core/analysis/analyze.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/analysis/side_applause.hpp"
#include "core/analysis/side_band.hpp"
#include "core/analysis/side_levels.hpp"
#include "core/analysis/side_listing.hpp"
#include "core/analysis/side_treble.hpp"
#include "core/analysis/side_warnings.hpp"
#include "core/analysis/side_widths.hpp"
#include "core/release/layout.hpp"
#include "core/split/gap_levels.hpp"
#include "core/split/gap_search.hpp"
#include "core/split/gap_widths.hpp"
#include "core/split/mapping.hpp"
#include "core/split/needle_lifts.hpp"
#include "core/split/trim.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kLengthTolerance = kLengthTolerancePercent / 100.0;
struct SideRange {
    double start_secs = 0.0;
    double end_secs = 0.0;
    std::size_t recording = 0;
    bool shares_recording = false;  // one of several sides in a whole-album recording
};

// The music's length in a recording of one side: trimmed when asked and sound is found.
double recorded_length(const FileAnalysis& analysis, bool trim) {
    const double duration = recording_secs(analysis);
    if (trim) {
        auto trimmed = trim_side(analysis.envelope, analysis.stats, analysis.silent, 0.0, duration);
        if (trimmed) return trimmed->end_secs - trimmed->start_secs;
    }
    return duration;
}

std::vector<SideRange> side_ranges(const LoadedRecordings& loaded,
                                   std::span<const std::optional<double>> side_secs,
                                   std::span<const std::uint64_t> track_counts,
                                   const AnalysisOptions& options) {
    std::vector<SideRange> ranges;
    if (loaded.analyses.size() == side_secs.size()) {
        std::vector<double> lengths;
        for (const FileAnalysis& analysis : loaded.analyses) {
            lengths.push_back(recorded_length(analysis, options.trim));
        }
        const std::vector<std::size_t> held = sorted_gap_candidates(lengths, side_secs);
        SONDREL_ASSERT(held.size() == loaded.analyses.size(), "one side per recording");
        for (std::size_t i = 0; i < loaded.analyses.size(); ++i) {
            ranges.push_back({0.0, recording_secs(loaded.analyses[i]), i});
        }
        std::stable_sort(ranges.begin(), ranges.end(), [&](const SideRange& a, const SideRange& b) {
            return held[a.recording] < held[b.recording];
        });
    } else {
        SONDREL_ASSERT(!loaded.analyses.empty(), "a recording of the whole album");
        const std::vector<SecsRange> extents =
            side_extent(loaded.analyses[0], side_secs, track_counts);
        for (const SecsRange& range : extents) {
            ranges.push_back({range.start_secs, range.end_secs, 0, extents.size() > 1});
        }
    }
    return ranges;
}

// What the sides of a whole-album recording are found with.
struct LevelsView {
    const LevelStats& stats;
    const std::vector<bool>& silent;
    const std::vector<Gap>& gaps;
};

std::vector<SecsRange> extent_between(const FileAnalysis& analysis, const LevelsView& levels,
                                      std::span<const std::optional<double>> side_secs,
                                      std::span<const std::uint64_t> side_track_counts) {
    const double duration = recording_secs(analysis);
    double music_start = 0.0;
    double music_end = duration;
    if (auto trimmed = trim_side(analysis.envelope, levels.stats, levels.silent, 0.0, duration)) {
        music_start = trimmed->start_secs;
        music_end = trimmed->end_secs;
    }
    const std::vector<TimeSpan> lifts = find_needle_lifts(analysis.envelope, levels.stats);
    const std::vector<Gap> boundaries = map_tracks_to_gaps(levels.gaps, music_start, music_end,
                                                           side_secs, side_track_counts, lifts);

    // Each side runs to the middle of the flip's gap; the sides get trimmed one by one later.
    std::vector<SecsRange> ranges;
    double from = 0.0;
    for (const Gap& gap : boundaries) {
        const double middle = (gap.start + gap.end) / 2.0;
        ranges.push_back({from, middle});
        from = middle;
    }
    ranges.push_back({from, duration});
    return ranges;
}

// Where a side ends at `end_secs` starts: at `start_secs`, or earlier at the faint sound left out
// before it when that sound makes up the side's listed length and the side without it falls
// short of that length beyond the tolerance, since then the faint sound is the quiet first piece
// the listing counts and not lead-in groove noise.
double start_keeping_quiet_opening(double start_secs, double end_secs,
                                   const std::optional<TimeSpan>& left_out_before,
                                   std::optional<double> side_listed_secs) {
    if (!left_out_before || !side_listed_secs) return start_secs;
    const double listed = *side_listed_secs;
    const double shortfall = listed - (end_secs - start_secs);
    const double kept = end_secs - left_out_before->start_secs;
    if (shortfall > kLengthTolerance * listed && std::abs(kept - listed) < shortfall) {
        return left_out_before->start_secs;
    }
    return start_secs;
}

// Where a side starting at `start_secs` ends: at `end_secs`, or later where faint sound running on
// after it ends, when the side falls short of its listed length: the quiet close of its last piece
// then lies under the groove noise's level the trimming left out, within that shortfall. Sound
// clearly above the noise left out after the end is shown on its own instead.
double end_keeping_quiet_close(const SideLevels& levels, double start_secs, double end_secs,
                               double range_end_secs, std::optional<double> side_listed_secs) {
    if (!side_listed_secs) return end_secs;
    const double shortfall = *side_listed_secs - (end_secs - start_secs);
    if (shortfall < kQuietCloseShortfallSecs) return end_secs;
    const double limit = std::min(range_end_secs, end_secs + shortfall);
    return levels.in_recording(quiet_close_within(
        levels.envelope(), levels.stats(), levels.on_levels(end_secs), levels.on_levels(limit)));
}

// Widths that cannot be read from `file` stay unknown, and then the levels alone judge the sound
// around a gap; they are read only around the gaps inside the side, seen from the levels' first
// window as the gaps were found.
void add_side_widths(const FileAnalysis& analysis, const SideLevels& levels,
                     const std::filesystem::path& file, double start_secs, double end_secs,
                     std::vector<Gap>& gaps) {
    std::vector<Gap*> inside;
    std::vector<Gap> inside_gaps;
    for (Gap& gap : gaps) {
        if (start_secs < levels.in_recording(gap.start) &&
            levels.in_recording(gap.end) < end_secs) {
            inside.push_back(&gap);
            inside_gaps.push_back(gap);
        }
    }
    const std::size_t first_window = levels.first_window();
    if (auto widths = measure_side_widths(file, analysis, inside_gaps, first_window)) {
        for (Gap* gap : inside) {
            add_stereo_widths({gap, 1}, analysis.envelope.hop_secs, levels.silent(), first_window,
                              *widths);
        }
    }
}

// The gaps the cuts of a side from `start_secs` to `end_secs` are placed at, in the recording's
// seconds: the recording's own, or, for a side that shares its recording, those found once on the
// side's own levels. Where the next track starts in those is judged above the rumble too: loading
// the recording read those levels only at the ends of its own gaps, so they are read now at the
// side's gap ends that lie elsewhere. The stereo widths around the gaps inside the side are added
// when `with_widths` asks; the treble between them always. `file` is null when the recording cannot
// be read again.
std::vector<Gap> side_gaps(const FileAnalysis& analysis, const SideLevels& levels,
                           const std::filesystem::path* file, double start_secs, double end_secs,
                           bool with_widths) {
    std::vector<Gap> gaps = analysis.gaps;
    if (levels.own()) {
        const GapSearch search(levels.envelope(), levels.stats(), levels.silent());
        gaps = search.gaps(levels.band());
        BandLevels band;
        if (file != nullptr) {
            if (auto joined = side_band_levels(*file, analysis, levels.envelope(), gaps,
                                               levels.first_window())) {
                band = std::move(*joined);
            }
        }
        if (!band.stretches.empty()) gaps = search.gaps({&band, levels.first_window()});
    }
    if (with_widths && file != nullptr) {
        add_side_widths(analysis, levels, *file, start_secs, end_secs, gaps);
    }
    for (Gap& gap : gaps) {
        gap.start = levels.in_recording(gap.start);
        gap.end = levels.in_recording(gap.end);
    }
    add_stretch_trebles(file, analysis.format, analysis.trebles, start_secs, end_secs, gaps);
    return gaps;
}

std::optional<HiddenAudio> describe_hidden(const CutPlacement& placement,
                                           const std::optional<TimeSpan>& left_out,
                                           const SideLevels& levels, const AudioFormat& format,
                                           double limit_secs) {
    std::optional<SecsRange> stretch = placement.hidden;
    const bool trimmed_off = !stretch && left_out;
    if (trimmed_off) stretch = SecsRange{left_out->start_secs, left_out->end_secs};
    if (!stretch) return std::nullopt;
    auto [start, end] = *stretch;
    // Sound after a long gap is quiet only when it is neither near the side's music level nor
    // clearly above its groove noise; sound trimmed off the end is shown as a track only at music
    // level.
    const LevelStats& stats = levels.stats();
    const float music_below = stats.reference_db - kQuietBelowReferenceDb;
    const float quiet_below =
        trimmed_off ? music_below : std::min(music_below, stats.floor_db + kClearlyAboveFloorDb);
    const bool quiet = level_between(levels.envelope(), levels.on_levels(start),
                                     levels.on_levels(end)) < quiet_below;
    // Quiet sound fades on under the groove noise: it is shown a second longer, within the side.
    if (quiet) end = std::max(end, std::min(end + kQuietFadeSecs, limit_secs));
    // A quiet piece after a long gap may open under the groove noise's level, where the silence
    // mask took its first seconds (sparse notes, a slow swell) for part of the gap: it is shown
    // from where the listed tracks end, so that what is left out of every track is all named.
    if (quiet && !trimmed_off) start = placement.end_secs;

    auto snapped_secs = [&](double secs) {
        return round_millis(frame_to_secs(secs_to_frame(secs, format.sample_rate, format.frames),
                                          format.sample_rate));
    };
    HiddenAudio hidden;
    hidden.start_secs = snapped_secs(start);
    hidden.end_secs = snapped_secs(end);
    hidden.side_end_frame = secs_to_frame(placement.end_secs, format.sample_rate, format.frames);
    hidden.end_frame = secs_to_frame(end, format.sample_rate, format.frames);
    hidden.quiet = quiet;
    return hidden;
}

// Where a side's music starts and ends in its recording, as trimming finds it.
struct SideExtent {
    double start_secs = 0.0;
    double end_secs = 0.0;
    bool lead_in = false;
    bool doubtful_start = false;       // kept before what may be quiet music or lead-in
    std::optional<TimeSpan> left_out;  // sound clearly above the noise after the end
};

SideExtent side_extent_of(const SideLevels& levels, const SideRange& range,
                          std::optional<double> side_listed_secs, bool trim) {
    SideExtent extent;
    extent.start_secs = range.start_secs;
    extent.end_secs = range.end_secs;
    if (!trim) return extent;
    const auto trimmed = levels.trim(range.start_secs, range.end_secs);
    if (!trimmed) return extent;
    extent.end_secs = trimmed->end_secs;
    // The last notes may ring on above the rumble where the plain levels lose them under it; sound
    // left out after the end is shown on its own instead.
    if (!trimmed->left_out) {
        extent.end_secs = levels.end_with_band_tail(extent.end_secs, range.end_secs);
    }
    extent.start_secs = start_keeping_quiet_opening(trimmed->start_secs, extent.end_secs,
                                                    trimmed->left_out_before, side_listed_secs);
    if (!trimmed->left_out) {
        extent.end_secs = end_keeping_quiet_close(levels, extent.start_secs, extent.end_secs,
                                                  range.end_secs, side_listed_secs);
    }
    extent.lead_in = trimmed->lead_in;
    extent.doubtful_start = trimmed->doubtful_start;
    extent.left_out = trimmed->left_out;
    return extent;
}

// The cuts of the side with the end its listed tracks have. A quiet stretch after a gap that
// never sinks to the run-out groove's noise is the fade-out of the last track, not a piece hidden
// after it; and the listed tracks end where their sound does, not where the gap before the hidden
// audio was found to start: a quiet last piece may run on into it a few dB above the groove noise.
CutPlacement place_side_cuts(const SideLevels& levels, const SideExtent& extent,
                             double range_end_secs, std::span<const Gap> gaps,
                             std::span<const std::optional<double>> durations,
                             const AnalysisOptions& options,
                             std::span<const ApplauseAround> applause = {}) {
    const double end = extent.end_secs;
    CutPlacement placement =
        place_cuts(extent.start_secs, end, gaps, durations, options.placement(), applause);
    if (placement.hidden &&
        fades_through(
            levels.envelope(), levels.stats(),
            {levels.on_levels(placement.end_secs), levels.on_levels(placement.hidden->start_secs)},
            levels.on_levels(end), levels.on_levels(range_end_secs))) {
        placement.hidden.reset();
        placement.end_secs = end;
    }
    if (placement.hidden) {
        placement.end_secs = levels.in_recording(faint_end_within(
            levels.envelope(), levels.stats(), levels.on_levels(placement.end_secs),
            levels.on_levels(placement.hidden->start_secs)));
    }
    return placement;
}

// The side's tracks between its boundaries: the side's start (asking for a look where it was moved
// past lead-in or kept before what may be quiet music), each cut, and the side's end.
void describe_tracks(const LayoutSide& side, const Release& release, const SideExtent& extent,
                     const CutPlacement& placement,
                     std::span<const std::optional<double>> durations, std::uint32_t sample_rate,
                     std::uint64_t frames, SideAnalysis& result) {
    auto frame_of = [&](double secs) { return secs_to_frame(secs, sample_rate, frames); };
    std::vector<TrackBoundary> boundaries;
    boundaries.reserve(placement.cuts.size() + 2);
    boundaries.push_back(
        {frame_of(placement.start_secs), 1.0, extent.lead_in || extent.doubtful_start});
    for (const PlacedCut& cut : placement.cuts) {
        boundaries.push_back({frame_of(cut.secs), cut.confidence, cut.flagged});
    }
    boundaries.push_back({frame_of(placement.end_secs), 1.0, false});
    const std::size_t track_count =
        std::min({side.tracks.size(), boundaries.size() - 1, durations.size()});
    for (std::size_t k = 0; k < track_count; ++k) {
        const Track& listed = release.tracks[side.tracks[k].index];
        TrackAnalysis track;
        track.listed_secs = durations[k];
        track.position = listed.position;
        track.title = listed.title;
        track.track = side.tracks[k].index;
        set_track_span(track, boundaries[k], boundaries[k + 1], sample_rate);
        result.tracks.push_back(std::move(track));
    }
    result.start_frame = boundaries.front().frame;
    result.end_frame = boundaries.back().frame;
    result.start_secs = round_millis(frame_to_secs(result.start_frame, sample_rate));
    result.end_secs = round_millis(frame_to_secs(result.end_frame, sample_rate));
}

// A side's analysis, with the gaps its cuts were placed at (in the recording's seconds).
struct AnalysedSide {
    SideAnalysis side;
    std::vector<Gap> gaps;
};

AnalysedSide analyze_side(const LayoutSide& side, std::optional<double> side_listed_secs,
                          const SideRange& range, const FileAnalysis& analysis,
                          const std::filesystem::path* file, const Release& release,
                          const AnalysisOptions& options) {
    const SideLevels levels(analysis, range.start_secs, range.end_secs, range.shares_recording);
    const SideExtent extent = side_extent_of(levels, range, side_listed_secs, options.trim);
    const double start = extent.start_secs;
    const double end = extent.end_secs;
    std::vector<std::optional<double>> durations;
    for (const LayoutTrack& track : side.tracks) {
        SONDREL_ASSERT(track.index < release.tracks.size(), "layout track in the release");
        durations.push_back(listed_secs(release.tracks[track.index].duration));
    }
    // Only cuts placed without listed lengths judge the gaps by the stereo widths around them.
    std::vector<Gap> gaps = side_gaps(analysis, levels, file, start, end,
                                      places_without_lengths(start, end, durations));
    CutPlacement placement =
        place_side_cuts(levels, extent, range.end_secs, gaps, durations, options);
    // Boundaries found near no gap are placed again with the applause heard around them.
    const std::vector<ApplauseAround> heard =
        hear_applause(file, analysis.format, std::move(placement.applause_asked));
    if (!heard.empty()) {
        placement = place_side_cuts(levels, extent, range.end_secs, gaps, durations, options, heard);
    }

    SideAnalysis result;
    result.name = side.name;
    result.recording = range.recording;
    result.disc = side.tracks.empty() ? 1 : side.tracks.front().disc;
    result.listed_secs = side_listed_secs;
    result.lead_in = extent.lead_in;
    const double recorded = end - start;
    if (side_listed_secs) {
        const double listed = *side_listed_secs;
        result.length_diff_secs = round_millis(recorded - listed);
        result.length_flagged =
            listed <= 0.0 || std::abs(recorded - listed) > kLengthTolerance * listed;
    } else {
        result.length_flagged = true;
    }
    describe_tracks(side, release, extent, placement, durations, analysis.format.sample_rate,
                    analysis.format.frames, result);
    result.hidden_audio =
        describe_hidden(placement, extent.left_out, levels, analysis.format, range.end_secs);
    result.cuts = std::move(placement.cuts);
    return {std::move(result), std::move(gaps)};
}

// The gaps a recording shows and a review places cuts at: those found on the recording's levels,
// or, where its sides share it, each side's own, sought with that side's statistics: against the
// whole recording's, a side whose groove noise lies above the quietest side's has no gap at all.
std::vector<std::vector<Gap>> recording_gaps(const LoadedRecordings& loaded,
                                             std::span<const SideRange> ranges,
                                             std::vector<AnalysedSide>& sides) {
    std::vector<std::vector<Gap>> gaps;
    for (const FileAnalysis& analysis : loaded.analyses) gaps.push_back(analysis.gaps);
    std::vector<bool> shared(gaps.size(), false);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const std::size_t recording = ranges[i].recording;
        if (!ranges[i].shares_recording) continue;
        if (!shared[recording]) gaps[recording].clear();
        shared[recording] = true;
        std::vector<Gap>& into = gaps[recording];
        into.insert(into.end(), std::make_move_iterator(sides[i].gaps.begin()),
                    std::make_move_iterator(sides[i].gaps.end()));
    }
    for (std::vector<Gap>& of_recording : gaps) {
        std::ranges::stable_sort(of_recording, {}, &Gap::start);
    }
    return gaps;
}

}  // namespace

double recording_secs(const FileAnalysis& analysis) {
    return static_cast<double>(analysis.format.frames) /
           static_cast<double>(analysis.format.sample_rate);
}

std::expected<Analysis, AnalyzeError> analyze_recordings(const LoadedRecordings& loaded,
                                                         const Release& release,
                                                         const AnalysisOptions& options) {
    const SideListing listing = list_sides(release);
    const std::size_t side_count = listing.sides.size();
    const std::size_t file_count = loaded.analyses.size();
    if (side_count == 0) return std::unexpected(AnalyzeError::no_tracks());
    if (file_count != 1 && file_count != side_count) {
        return std::unexpected(AnalyzeError::file_count(file_count, side_count));
    }
    const std::vector<SideRange> ranges =
        side_ranges(loaded, listing.side_secs, listing.track_counts, options);

    Analysis analysis;
    const std::size_t analysed = std::min(side_count, ranges.size());
    analysis.missing_sides = side_count - analysed;
    std::vector<AnalysedSide> sides;
    for (std::size_t i = 0; i < analysed; ++i) {
        SONDREL_ASSERT(ranges[i].recording < file_count, "side range in a loaded recording");
        const std::size_t recording = ranges[i].recording;
        const std::filesystem::path* file =
            recording < loaded.files.size() ? &loaded.files[recording] : nullptr;
        sides.push_back(analyze_side(listing.sides[i], listing.side_secs[i], ranges[i],
                                     loaded.analyses[recording], file, release, options));
    }

    std::vector<std::vector<Gap>> gaps = recording_gaps(loaded, ranges, sides);
    for (AnalysedSide& side : sides) analysis.sides.push_back(std::move(side.side));
    const std::size_t recordings = std::min(loaded.files.size(), loaded.analyses.size());
    for (std::size_t i = 0; i < recordings; ++i) {
        const FileAnalysis& file = loaded.analyses[i];
        analysis.recordings.push_back(
            {loaded.files[i], std::move(gaps[i]), file.envelope, file.format});
    }
    analysis.warnings = side_warnings(analysis.sides, analysis.missing_sides);
    return analysis;
}

std::vector<SecsRange> side_extent(const FileAnalysis& analysis,
                                   std::span<const std::optional<double>> side_secs,
                                   std::span<const std::uint64_t> side_track_counts) {
    // The recording's gaps were sought with these statistics while it was loaded.
    const GapLevels levels(analysis.envelope, analysis.stats, analysis.silent);
    return extent_between(analysis, {levels.stats(), levels.silent(), analysis.gaps}, side_secs,
                          side_track_counts);
}

}  // namespace sondrel
