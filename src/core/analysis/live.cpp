#include "core/analysis/live.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/analysis/live_levels.hpp"
#include "core/analysis/side_listing.hpp"
#include "core/audio/trim.hpp"
#include "core/split/cuts.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// A side with no listed length must last this long before a silence may end it.
constexpr double kUnlistedSideMinSecs = 60.0;
// Share of a side's listed length that must have played before a silence may end it.
constexpr double kListedSideMinShare = 0.6;
// A silence shorter than this never ends a side; one at least this long always may. The last side
// ends the recording (the program stops soon after), and a side that has not yet played about its
// listed length is likely still in a quiet passage, a pause or a long fade: those end only on the
// longer silence.
constexpr double kShortestSideBreakSecs = 8.0;
constexpr double kCertainSideBreakSecs = 20.0;
// How much shorter than listed a side may play and still end on the shorter silence: listed
// lengths are often seconds off per track, turntables run a little fast or slow, and a fade's
// quiet tail reads as silence.
constexpr double kListedShortfallShare = 0.1;
constexpr double kListedShortfallMinSecs = 30.0;
// Below the certain length, the break must hold this much time free of noise spans.
constexpr double kQuietBreakSecs = 5.0;
// A break shorter than the certain length turns the record over only when the needle left the
// groove in it: some second of the break lies this far below the quietest second of the side's own
// stretch (its groove noise between tracks). Without that it is a silence in the groove, such as
// the one before a hidden track, and the side goes on.
constexpr float kLiftedBelowGrooveDb = 10.0f;
// A sound run is music only this far above the quietest second.
constexpr float kMusicAboveFloorDb = 10.0f;
// A track without a listed length is taken to last at least this long: the silences of a sparse
// intro or of a rhythm's rests in its first seconds are no track boundary.
constexpr double kUnlistedTrackMinSecs = 15.0;

// One second of windows, at least one: the chunk sound is measured in.
std::size_t one_second_chunk(double hop_secs) {
    return std::max<std::size_t>(windows_for_secs(1.0, hop_secs), 1);
}

std::vector<LiveSide> sides_of(const Release& release) {
    std::vector<LiveSide> sides;
    const SideListing listing = list_sides(release);
    for (std::size_t i = 0; i < listing.sides.size(); ++i) {
        const LayoutSide& layout_side = listing.sides[i];
        LiveSide side;
        side.listed_secs = listing.side_secs[i];
        side.name = layout_side.name;
        side.tracks.reserve(layout_side.tracks.size());
        for (const LayoutTrack& layout_track : layout_side.tracks) {
            SONDREL_ASSERT(layout_track.index < release.tracks.size(),
                           "layout tracks index the release");
            const Track& track = release.tracks[layout_track.index];
            LiveTrack live_track;
            live_track.listed_secs = listed_secs(track.duration);
            live_track.position = track.position;
            live_track.title = track.title;
            live_track.track = layout_track.index;
            side.tracks.push_back(std::move(live_track));
        }
        sides.push_back(std::move(side));
    }
    return sides;
}

struct Spans {
    std::vector<SoundSpan> music;
    std::vector<SoundSpan> noise;
};

Spans classify_spans(const Envelope& envelope, const LevelStats& stats,
                     const std::vector<bool>& silent, std::size_t chunk, LiveLevels& levels) {
    const float quietest_db = levels.quietest_second();
    const std::size_t window_count = envelope.levels.size();
    const std::size_t to =
        std::min(saturate_cast<std::size_t>(std::floor(envelope.duration_secs / envelope.hop_secs)),
                 window_count);
    Spans spans;
    for (const SoundSpan& span : levels.sound_spans(envelope, stats, silent, to, chunk)) {
        const bool music = span.loud && levels.level_between(span.start_secs, span.end_secs) >=
                                            quietest_db + kMusicAboveFloorDb;
        (music ? spans.music : spans.noise).push_back(span);
    }
    return spans;
}

// Seconds of (from, to) covered by noise spans.
double noise_within(std::span<const SoundSpan> noise, double from, double to) {
    double covered = 0.0;
    for (const SoundSpan& span : noise) {
        const double overlap = std::min(span.end_secs, to) - std::max(span.start_secs, from);
        if (overlap > 0.0) covered += overlap;
    }
    return covered;
}

std::size_t gaps_inside(std::span<const Gap> gaps, double from, double to) {
    return static_cast<std::size_t>(std::ranges::count_if(
        gaps, [&](const Gap& gap) { return gap.start >= from && gap.end <= to; }));
}

// Whether the silence after `music_end` (until `next_onset`) ends a side that started at
// `side_start`.
struct SideBreakRule {
    double min_side_secs;
    // Below this much of music only the certain break ends the side; 0 when anything may.
    double short_break_from_secs;
    std::size_t inner_gaps_needed;
    std::span<const Gap> gaps;
    std::span<const SoundSpan> noise;
    const LiveLevels& levels;

    bool ends_side(double side_start, double music_end, double next_onset) const {
        const double pause = next_onset - music_end;
        if (pause < kShortestSideBreakSecs) return false;
        const double played = music_end - side_start;
        if (played < min_side_secs) return false;
        if (pause >= kCertainSideBreakSecs) return true;
        if (played < short_break_from_secs) return false;
        if (pause - noise_within(noise, music_end, next_onset) < kQuietBreakSecs) return false;
        if (gaps_inside(gaps, side_start, music_end) < inner_gaps_needed) return false;
        return needle_lifted(side_start, music_end, next_onset);
    }

    bool needle_lifted(double side_start, double music_end, double next_onset) const {
        const float groove = levels.quietest_second_within(side_start, music_end);
        const float lifted = levels.quietest_second_within(music_end, next_onset);
        return lifted <= groove - kLiftedBelowGrooveDb;
    }
};

// Where the next side's search starts: the middle of the longest gap between the side's end and
// the next music, so the turn-over noise is split rather than handed wholly to either side.
double flip_point(std::span<const Gap> gaps, double side_end, double next_onset) {
    SONDREL_ASSERT(next_onset >= side_end, "the next music starts after the side's end");
    const Gap* longest = nullptr;
    for (const Gap& gap : gaps) {
        if (gap.end <= side_end || gap.start >= next_onset) continue;
        if (longest == nullptr || gap.end - gap.start >= longest->end - longest->start) {
            longest = &gap;
        }
    }
    if (longest == nullptr) return side_end;
    return std::clamp((longest->start + longest->end) / 2.0, side_end, next_onset);
}

// Track starts of a side whose end is known: the cuts placed as for a finished recording.
void place_ended_side(LiveSide& side, std::span<const Gap> gaps, const AnalysisOptions& options) {
    std::vector<std::optional<double>> durations;
    durations.reserve(side.tracks.size());
    for (const LiveTrack& track : side.tracks) durations.push_back(track.listed_secs);
    const CutPlacement placement =
        place_cuts(*side.start_secs, *side.end_secs, gaps, durations, options.placement());
    for (std::size_t k = 0; k + 1 < side.tracks.size() && k < placement.cuts.size(); ++k) {
        side.tracks[k + 1].start_secs = placement.cuts[k].secs;
        side.tracks[k + 1].found = placement.cuts[k].confidence > 0.0;
    }
}

// Track starts of a side still playing: each next track at the deepest gap near where its listed
// duration puts it, else predicted there; without a duration, at the next gap.
void follow_playing_side(LiveSide& side, std::span<const Gap> gaps, double now_secs,
                         const AnalysisOptions& options) {
    const double side_start = *side.start_secs;
    std::vector<const Gap*> candidates;
    for (const Gap& gap : gaps) {
        if (side_start < gap.start && gap.end < now_secs) candidates.push_back(&gap);
    }
    double t = side_start;
    for (std::size_t k = 1; k < side.tracks.size(); ++k) {
        LiveTrack& track = side.tracks[k];
        const std::optional<double> previous_secs = side.tracks[k - 1].listed_secs;
        const Gap* chosen = nullptr;
        if (previous_secs) {
            const double expected = t + *previous_secs;
            double chosen_distance = 0.0;
            for (const Gap* gap : candidates) {
                const double point = cut_point(*gap, options.cut_lead_secs);
                const double distance = std::abs(point - expected);
                if (point <= t || distance > options.snap_window_secs) continue;
                // Later candidates win exact ties, hence the non-strict comparisons.
                const bool better =
                    chosen == nullptr || total_less(chosen->depth, gap->depth) ||
                    (!total_less(gap->depth, chosen->depth) && distance <= chosen_distance);
                if (better) {
                    chosen = gap;
                    chosen_distance = distance;
                }
            }
            track.start_secs = chosen ? cut_point(*chosen, options.cut_lead_secs) : expected;
            track.found = chosen != nullptr;
        } else {
            double chosen_point = 0.0;
            for (const Gap* gap : candidates) {
                const double point = cut_point(*gap, options.cut_lead_secs);
                if (point >= t + kUnlistedTrackMinSecs &&
                    (chosen == nullptr || point < chosen_point)) {
                    chosen = gap;
                    chosen_point = point;
                }
            }
            if (chosen == nullptr) return;
            track.start_secs = chosen_point;
            track.found = true;
        }
        t = *track.start_secs;
    }
}

// Where a side may end on a short break: once it has played about its listed length; the last
// side, whose end stops the recording, never.
double short_break_from(const LiveSide& side, bool last_side) {
    if (last_side) return std::numeric_limits<double>::infinity();
    if (!side.listed_secs) return 0.0;
    const double listed = *side.listed_secs;
    return listed - std::max(kListedShortfallShare * listed, kListedShortfallMinSecs);
}

}  // namespace

void live_side_update(LiveSide& side, std::span<const Gap> gaps, double now_secs,
                      const AnalysisOptions& options) {
    if (!side.start_secs || side.tracks.empty()) return;
    side.tracks.front().start_secs = side.start_secs;
    side.tracks.front().found = true;
    if (side.end_secs) {
        place_ended_side(side, gaps, options);
    } else {
        follow_playing_side(side, gaps, now_secs, options);
    }
}

LiveAnalysis::LiveAnalysis() : m_levels(std::make_unique<LiveLevels>()) {}
LiveAnalysis::~LiveAnalysis() = default;
LiveAnalysis::LiveAnalysis(LiveAnalysis&&) noexcept = default;
LiveAnalysis& LiveAnalysis::operator=(LiveAnalysis&&) noexcept = default;

LiveView update_live(const Envelope& envelope, const Release& release,
                     const AnalysisOptions& options) {
    return LiveAnalysis().update(envelope, release, options);
}

LiveView LiveAnalysis::update(const Envelope& envelope, const Release& release,
                              const AnalysisOptions& options) {
    LiveView view;
    view.sides = sides_of(release);
    view.recorded_secs = envelope.duration_secs;
    if (envelope.levels.empty() || view.sides.empty()) return view;

    m_levels->follow(envelope);
    const LevelStats stats = m_levels->stats();
    const std::vector<bool> silent = silence_mask(envelope, stats);
    view.gaps = find_gaps(envelope, stats, silent);

    const std::size_t chunk = one_second_chunk(envelope.hop_secs);
    const Spans spans = classify_spans(envelope, stats, silent, chunk, *m_levels);
    const std::vector<SoundSpan>& music = spans.music;
    const double now = view.recorded_secs;

    std::size_t next_music = 0;
    double search_from = 0.0;
    for (std::size_t side_index = 0; side_index < view.sides.size(); ++side_index) {
        LiveSide& side = view.sides[side_index];
        const bool last_side = side_index + 1 == view.sides.size();
        view.current = side_index;
        view.waiting = true;
        if (next_music == music.size()) break;
        view.waiting = false;
        side.start_secs = music[next_music].start_secs;

        const SideBreakRule rule{
            .min_side_secs =
                side.listed_secs ? kListedSideMinShare * *side.listed_secs : kUnlistedSideMinSecs,
            .short_break_from_secs = short_break_from(side, last_side),
            .inner_gaps_needed = side.tracks.empty() ? 0 : side.tracks.size() - 1,
            .gaps = view.gaps,
            .noise = spans.noise,
            .levels = *m_levels,
        };
        const auto onset_after = [&](std::size_t j) {
            return j + 1 < music.size() ? music[j + 1].start_secs : now;
        };
        std::optional<std::size_t> ending;
        // The last side can only end with the recording's last music.
        for (std::size_t j = last_side ? music.size() - 1 : next_music; j < music.size(); ++j) {
            if (rule.ends_side(*side.start_secs, music[j].end_secs, onset_after(j))) {
                ending = j;
                break;
            }
        }

        if (!ending) {
            if (const auto trimmed = trim_side(envelope, stats, silent, search_from, now)) {
                side.start_secs = trimmed->start_secs;
            }
            live_side_update(side, view.gaps, now, options);
            break;
        }

        const double next_onset = onset_after(*ending);
        side.end_secs = music[*ending].end_secs;
        if (const auto trimmed = trim_side(envelope, stats, silent, search_from, next_onset)) {
            side.start_secs = trimmed->start_secs;
            side.end_secs = trimmed->end_secs;
        }
        search_from = flip_point(view.gaps, *side.end_secs, next_onset);
        live_side_update(side, view.gaps, now, options);
        next_music = *ending + 1;
        if (next_music < music.size()) continue;
        if (last_side) {
            view.finished = true;
        } else {
            view.current = side_index + 1;
            view.waiting = true;
        }
        break;
    }
    return view;
}

}  // namespace sondrel
