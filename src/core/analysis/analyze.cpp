#include "core/analysis/analyze.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/analysis/side_band.hpp"
#include "core/analysis/side_listing.hpp"
#include "core/analysis/side_warnings.hpp"
#include "core/analysis/side_widths.hpp"
#include "core/release/layout.hpp"
#include "core/split/gap_widths.hpp"
#include "core/split/mapping.hpp"
#include "core/split/needle_lifts.hpp"
#include "core/split/trim.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kLengthTolerance = kLengthTolerancePercent / 100.0;
// Hidden audio this far below the music is taken for run-out groove noise.
constexpr float kQuietBelowReferenceDb = 10.0F;
// Quiet hidden audio is shown this much longer than it is heard above the groove noise.
constexpr double kQuietFadeSecs = 1.0;
// Digital silence this long in a whole-album recording is a recorder's between two sides: the
// needle was off the record. Groove noise flickering under the line lasts a moment.
constexpr double kFlipSilenceSecs = 2.0;

struct SideRange {
    double start_secs = 0.0;
    double end_secs = 0.0;
    std::size_t recording = 0;
    bool shares_recording = false;  // one of several sides in a whole-album recording
};

// Sound clearly this far above the groove noise is never taken for run-out groove.
constexpr float kClearlyAboveFloorDb = 12.0F;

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

// Median statistics suit a recording that is mostly music. Where groove noise fills half of it or
// more (a long run-out left playing before the flip), the median is the noise's own level and the
// threshold, 10 dB below it, lies under the noise: nothing is silent, no side or track boundary is
// found and the run-out is kept. Then the music's own level is the reference. A threshold at least
// 6 dB above the floor and 10 dB below the reference leaves the median statistics as they are.
constexpr float kMedianAboveFloorDb = 16.0F;

bool median_is_noise(const LevelStats& stats) {
    return stats.reference_db < stats.floor_db + kMedianAboveFloorDb;
}

LevelStats side_stats(const Envelope& envelope) {
    const LevelStats stats = median_stats(envelope);
    return median_is_noise(stats) ? reference_stats(envelope) : stats;
}

// The statistics, silence mask and gaps of a recording measured against its music's level.
struct MusicLevels {
    LevelStats stats;
    std::vector<bool> silent;
    std::vector<Gap> gaps;
};

MusicLevels music_levels(const FileAnalysis& analysis) {
    const Envelope& envelope = analysis.envelope;
    MusicLevels levels;
    levels.stats = reference_stats(envelope);
    levels.silent = silence_mask(envelope, levels.stats);
    levels.gaps = find_gaps(envelope, levels.stats, levels.silent, {&analysis.band, 0});
    return levels;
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

// One side of a whole-album recording measured on its own: its groove noise may lie well above the
// quietest side's, and then its run-out and the gaps between its tracks pass for music.
struct OwnSideLevels {
    Envelope envelope;
    LevelStats stats;
    std::vector<bool> silent;
    double offset_secs = 0.0;  // where the side's first window starts in the recording
    BandView band;             // the recording's band levels, seen from the side's first window
};

// A side's levels without the digital silence a recorder may have written into the flip's gap at
// either end: it is no groove noise of the side, and on a side of mostly quiet music it would
// otherwise pass for its floor, leaving the side's run-out and its gaps far above it. Nor without
// the groove beyond a flip's silence, the run-out of the side before or the lead-in of the next:
// where that groove is quieter than the side's own, it would pass for the floor as well. Digital
// silence lies further below the recording's music than groove noise ever does; a flip's lasts
// seconds, and the groove beyond it stays mostly below the recording's silence threshold.
Envelope without_recorders_silence(const Envelope& side, const LevelStats& recording) {
    const float lowest = recording.reference_db - kBelowGrooveNoiseDb;
    const std::vector<float>& levels = side.levels;
    auto groove = [lowest](float level) { return level >= lowest; };
    auto first = std::find_if(levels.begin(), levels.end(), groove);
    auto last = std::find_if(levels.rbegin(), levels.rend(), groove).base();
    if (first >= last) return side;
    const auto flip_windows =
        static_cast<std::ptrdiff_t>(std::ceil(kFlipSilenceSecs / side.hop_secs));
    // Walking from `from` towards `to` (either way): where the levels resume after the first
    // flip's silence when only groove lies before that silence; `from` otherwise.
    auto past_flip = [&](auto from, auto to) {
        for (auto at = from; at < to;) {
            const auto silence = std::find_if_not(at, to, groove);
            const auto sound = std::find_if(silence, to, groove);
            if (sound - silence >= flip_windows) {
                const std::vector<float> before(from, silence);
                return median_of(before) < recording.threshold_db ? sound : from;
            }
            at = sound;
        }
        return from;
    };
    first = past_flip(first, last);
    last = past_flip(std::make_reverse_iterator(last), std::make_reverse_iterator(first)).base();
    Envelope kept;
    kept.levels.assign(first, last);
    kept.hop_secs = side.hop_secs;
    kept.peak = side.peak;
    kept.duration_secs = static_cast<double>(kept.levels.size()) * side.hop_secs;
    return kept;
}

OwnSideLevels own_side_levels(const FileAnalysis& analysis, double start_secs, double end_secs) {
    const Envelope& envelope = analysis.envelope;
    const std::size_t count = envelope.levels.size();
    const std::size_t from =
        std::min(saturate_cast<std::size_t>(std::floor(start_secs / envelope.hop_secs)), count);
    const std::size_t to = std::max(
        from, std::min(saturate_cast<std::size_t>(std::ceil(end_secs / envelope.hop_secs)), count));
    OwnSideLevels side;
    side.envelope.levels.assign(envelope.levels.begin() + static_cast<std::ptrdiff_t>(from),
                                envelope.levels.begin() + static_cast<std::ptrdiff_t>(to));
    side.envelope.hop_secs = envelope.hop_secs;
    side.envelope.peak = envelope.peak;
    side.offset_secs = static_cast<double>(from) * envelope.hop_secs;
    side.band = {&analysis.band, from};
    side.envelope.duration_secs = std::min(envelope.duration_secs - side.offset_secs,
                                           static_cast<double>(to - from) * envelope.hop_secs);
    side.stats = side_stats(without_recorders_silence(side.envelope, analysis.stats));
    side.silent = silence_mask(side.envelope, side.stats);
    return side;
}

// Where the levels of `own`, when the side has them, start in its recording.
double offset_of(const std::optional<OwnSideLevels>& own) {
    return own ? own->offset_secs : 0.0;
}

std::optional<TrimResult> trim_own_side(const OwnSideLevels& side, double start_secs,
                                        double end_secs) {
    const double offset = side.offset_secs;
    auto trimmed =
        trim_side(side.envelope, side.stats, side.silent, start_secs - offset, end_secs - offset);
    if (trimmed) {
        trimmed->start_secs += offset;
        trimmed->end_secs += offset;
        for (std::optional<TimeSpan>* left : {&trimmed->left_out, &trimmed->left_out_before}) {
            if (*left) {
                (*left)->start_secs += offset;
                (*left)->end_secs += offset;
            }
        }
    }
    return trimmed;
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

// The gaps the cuts of a side from `start_secs` to `end_secs` are placed at (found on the side's
// own levels when it shares its recording), with the stereo widths around those inside the side
// when `with_widths` asks; widths that cannot be read from `file` stay unknown, and then the
// levels alone judge the sound around a gap.
std::vector<Gap> side_gaps(const FileAnalysis& analysis, const std::optional<OwnSideLevels>& own,
                           const std::filesystem::path* file, double start_secs, double end_secs,
                           bool with_widths) {
    std::vector<Gap> gaps =
        own ? find_gaps(own->envelope, own->stats, own->silent, own->band) : analysis.gaps;
    // Where the next track starts in the side's own gaps is judged above the rumble too. Loading
    // the recording read those levels only at the ends of its own gaps, so they are read now at
    // the side's gap ends that lie elsewhere; they never move a gap's ends, so the gaps found
    // already tell where to read.
    BandLevels band;
    if (own && file != nullptr) {
        if (auto joined =
                side_band_levels(*file, analysis, own->envelope, gaps, own->band.offset)) {
            band = std::move(*joined);
        }
        if (!band.stretches.empty()) {
            gaps = find_gaps(own->envelope, own->stats, own->silent, {&band, own->band.offset});
        }
    }
    const double offset = own ? own->offset_secs : 0.0;
    if (with_widths && file != nullptr) {
        // Seen from the side's own first window, as its gaps were found.
        const std::size_t first_window = own ? own->band.offset : 0;
        const std::vector<bool>& silent = own ? own->silent : analysis.silent;
        std::vector<Gap*> inside;
        std::vector<Gap> inside_gaps;
        for (Gap& gap : gaps) {
            if (start_secs < gap.start + offset && gap.end + offset < end_secs) {
                inside.push_back(&gap);
                inside_gaps.push_back(gap);
            }
        }
        if (auto widths = measure_side_widths(*file, analysis, inside_gaps, first_window)) {
            for (Gap* gap : inside) {
                add_stereo_widths({gap, 1}, analysis.envelope.hop_secs, silent, first_window,
                                  *widths);
            }
        }
    }
    for (Gap& gap : gaps) {
        gap.start += offset;
        gap.end += offset;
    }
    return gaps;
}

std::optional<HiddenAudio> describe_hidden(const CutPlacement& placement,
                                           const std::optional<TimeSpan>& left_out,
                                           const FileAnalysis& analysis, double limit_secs) {
    std::optional<SecsRange> stretch = placement.hidden;
    const bool trimmed_off = !stretch && left_out;
    if (trimmed_off) stretch = SecsRange{left_out->start_secs, left_out->end_secs};
    if (!stretch) return std::nullopt;
    auto [start, end] = *stretch;
    const AudioFormat& format = analysis.format;
    // Sound after a long gap is quiet only when it is neither near the music's level nor clearly
    // above the groove noise; sound trimmed off the end is shown as a track only at music level.
    const float music_below = analysis.stats.reference_db - kQuietBelowReferenceDb;
    const float quiet_below =
        trimmed_off ? music_below
                    : std::min(music_below, analysis.stats.floor_db + kClearlyAboveFloorDb);
    const bool quiet = level_between(analysis.envelope, start, end) < quiet_below;
    // Quiet sound fades on under the groove noise: it is shown a second longer, within the side.
    if (quiet) end = std::max(end, std::min(end + kQuietFadeSecs, limit_secs));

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

SideAnalysis analyze_side(const LayoutSide& side, std::optional<double> side_listed_secs,
                          const SideRange& range, const FileAnalysis& analysis,
                          const std::filesystem::path* file, const Release& release,
                          const AnalysisOptions& options) {
    double start = range.start_secs;
    double end = range.end_secs;
    bool lead_in = false;
    bool doubtful_start = false;
    std::optional<TimeSpan> left_out;
    std::optional<OwnSideLevels> own;
    if (range.shares_recording) own = own_side_levels(analysis, start, end);
    if (options.trim) {
        auto trimmed =
            own ? trim_own_side(*own, start, end)
                : trim_side(analysis.envelope, analysis.stats, analysis.silent, start, end);
        if (trimmed) {
            end = trimmed->end_secs;
            start = start_keeping_quiet_opening(trimmed->start_secs, end, trimmed->left_out_before,
                                                side_listed_secs);
            lead_in = trimmed->lead_in;
            doubtful_start = trimmed->doubtful_start;
            left_out = trimmed->left_out;
        }
    }

    std::vector<std::optional<double>> durations;
    for (const LayoutTrack& track : side.tracks) {
        SONDREL_ASSERT(track.index < release.tracks.size(), "layout track in the release");
        durations.push_back(listed_secs(release.tracks[track.index].duration));
    }
    // Only cuts placed without listed lengths judge the gaps by the stereo widths around them.
    const std::vector<Gap> gaps =
        side_gaps(analysis, own, file, start, end, places_without_lengths(start, end, durations));
    CutPlacement placement = place_cuts(start, end, gaps, durations, options.placement());
    // A quiet stretch after a gap that never sinks to the run-out groove's noise is the fade-out of
    // the last track, not a piece hidden after it.
    if (placement.hidden &&
        fades_through(
            own ? own->envelope : analysis.envelope, own ? own->stats : analysis.stats,
            {placement.end_secs - offset_of(own), placement.hidden->start_secs - offset_of(own)},
            end - offset_of(own), range.end_secs - offset_of(own))) {
        placement.hidden.reset();
        placement.end_secs = end;
    }
    // The listed tracks end where their sound does, not where the gap before the hidden audio was
    // found to start: a quiet last piece may run on into it a few dB above the groove noise.
    if (placement.hidden) {
        placement.end_secs =
            faint_end_within(own ? own->envelope : analysis.envelope,
                             own ? own->stats : analysis.stats, placement.end_secs - offset_of(own),
                             placement.hidden->start_secs - offset_of(own)) +
            offset_of(own);
    }

    const AudioFormat& format = analysis.format;
    auto frame_of = [&](double secs) {
        return secs_to_frame(secs, format.sample_rate, format.frames);
    };
    auto secs_of = [&](std::uint64_t frame) {
        return round_millis(frame_to_secs(frame, format.sample_rate));
    };
    std::vector<TrackBoundary> boundaries;
    boundaries.reserve(placement.cuts.size() + 2);
    // A start kept before what may be quiet music or lead-in asks for a look, as a moved one does.
    boundaries.push_back({frame_of(placement.start_secs), 1.0, lead_in || doubtful_start});
    for (const PlacedCut& cut : placement.cuts) {
        boundaries.push_back({frame_of(cut.secs), cut.confidence, cut.flagged});
    }
    boundaries.push_back({frame_of(placement.end_secs), 1.0, false});

    SideAnalysis result;
    result.name = side.name;
    result.recording = range.recording;
    result.disc = side.tracks.empty() ? 1 : side.tracks.front().disc;
    result.listed_secs = side_listed_secs;
    result.lead_in = lead_in;
    const double recorded = end - start;
    if (side_listed_secs) {
        const double listed = *side_listed_secs;
        result.length_diff_secs = round_millis(recorded - listed);
        result.length_flagged =
            listed <= 0.0 || std::abs(recorded - listed) > kLengthTolerance * listed;
    } else {
        result.length_flagged = true;
    }

    const std::size_t track_count =
        std::min({side.tracks.size(), boundaries.size() - 1, durations.size()});
    for (std::size_t k = 0; k < track_count; ++k) {
        const Track& listed = release.tracks[side.tracks[k].index];
        TrackAnalysis track;
        track.listed_secs = durations[k];
        track.position = listed.position;
        track.title = listed.title;
        track.track = side.tracks[k].index;
        set_track_span(track, boundaries[k], boundaries[k + 1], format.sample_rate);
        result.tracks.push_back(std::move(track));
    }

    result.hidden_audio = describe_hidden(placement, left_out, analysis, range.end_secs);
    result.start_frame = boundaries.front().frame;
    result.end_frame = boundaries.back().frame;
    result.start_secs = secs_of(result.start_frame);
    result.end_secs = secs_of(result.end_frame);
    result.cuts = std::move(placement.cuts);
    return result;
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
    for (std::size_t i = 0; i < analysed; ++i) {
        SONDREL_ASSERT(ranges[i].recording < file_count, "side range in a loaded recording");
        const std::size_t recording = ranges[i].recording;
        const std::filesystem::path* file =
            recording < loaded.files.size() ? &loaded.files[recording] : nullptr;
        analysis.sides.push_back(analyze_side(listing.sides[i], listing.side_secs[i], ranges[i],
                                              loaded.analyses[recording], file, release, options));
    }

    const std::size_t recordings = std::min(loaded.files.size(), loaded.analyses.size());
    for (std::size_t i = 0; i < recordings; ++i) {
        const FileAnalysis& file = loaded.analyses[i];
        analysis.recordings.push_back({loaded.files[i], file.gaps, file.envelope, file.format});
    }
    analysis.warnings = side_warnings(analysis.sides, analysis.missing_sides);
    return analysis;
}

std::vector<SecsRange> side_extent(const FileAnalysis& analysis,
                                   std::span<const std::optional<double>> side_secs,
                                   std::span<const std::uint64_t> side_track_counts) {
    if (median_is_noise(analysis.stats)) {
        const MusicLevels music = music_levels(analysis);
        return extent_between(analysis, {music.stats, music.silent, music.gaps}, side_secs,
                              side_track_counts);
    }
    return extent_between(analysis, {analysis.stats, analysis.silent, analysis.gaps}, side_secs,
                          side_track_counts);
}

}  // namespace sondrel
