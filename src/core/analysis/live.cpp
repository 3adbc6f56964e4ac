#include "core/analysis/live.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "core/analysis/live_levels.hpp"
#include "core/analysis/side_listing.hpp"
#include "core/split/cuts.hpp"
#include "core/split/trim.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// How faint sound is told from the groove noise it sits in.
constexpr FaintSound kFaintSound{
    .reference_secs = kFaintNoiseSecs,
    .run_secs = kFaintRunSecs,
    .above_db = kFaintAboveNoiseDb,
    .spreads = kFaintNoiseSpreads,
};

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
                                            music_level_from(quietest_db);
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

// The gaps of windows [from, to) of `envelope` found against those windows' own levels, in the
// envelope's times.
std::vector<Gap> own_gaps(const Envelope& envelope, std::size_t from, std::size_t to) {
    Envelope part;
    part.levels.assign(envelope.levels.begin() + static_cast<std::ptrdiff_t>(from),
                       envelope.levels.begin() + static_cast<std::ptrdiff_t>(to));
    part.hop_secs = envelope.hop_secs;
    part.peak = envelope.peak;
    part.duration_secs = static_cast<double>(to - from) * envelope.hop_secs;
    const LevelStats stats = reference_stats(part);
    std::vector<Gap> gaps = find_gaps(part, stats, silence_mask(part, stats));
    const double offset = static_cast<double>(from) * envelope.hop_secs;
    for (Gap& gap : gaps) {
        gap.start += offset;
        gap.end += offset;
    }
    return gaps;
}

// The stretches quiet in both lists (each in time order, none overlapping another of its list).
std::vector<TimeSpan> quiet_in_both(std::span<const TimeSpan> a, std::span<const TimeSpan> b) {
    std::vector<TimeSpan> both;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        const double from = std::max(a[i].start_secs, b[j].start_secs);
        const double to = std::min(a[i].end_secs, b[j].end_secs);
        if (to > from) both.push_back({from, to});
        (a[i].end_secs < b[j].end_secs ? i : j) += 1;
    }
    return both;
}

// Whether, and where, a side that started at `side_start` ends after music ending at `music_end`:
// at the start of a break before `next_onset` in which nothing sounds clearly above the side's own
// groove noise, long and clear enough to be the side's end. Sound is heard in the plain levels and
// in those above the rumble, each against the groove noise it holds: a quiet opening can lie under
// the rumble, a faint piece under the surface noise, and either stands out above the rumble.
struct SideBreakRule {
    double min_side_secs;
    bool last_side;
    // Below this much of music only the certain break ends the side; 0 when anything may.
    double short_break_from_secs;
    std::size_t inner_gaps_needed;
    // The gaps between a side's start and a music end, found against the side's own levels until
    // then: those of the next side, perhaps another pressing far quieter, must not hide them.
    std::function<std::size_t(double side_start, double music_end)> gaps_played;
    // Whether the side's listing has tracks still to come after a music end: a silence in the
    // groove before its last track is due is a pause between pieces, however long.
    std::function<bool(double side_start, double music_end)> listed_tracks_to_come;
    std::span<const SoundSpan> noise;
    LiveLevels& levels;
    // The levels above the rumble; they hold no seconds where the recording gives none.
    LiveLevels& band;
    // Where the side's stretch of the recording begins (its lead-in, or the turn-over before it).
    double search_from;

    // The end of the side's last sound, its faint tail included, before a break that ends it; none
    // when no break does. The last side is judged by the quiet since its last sound alone, faint
    // sound in it included: sound after a long silence, such as a faint hidden track, takes it up
    // again.
    std::optional<double> end_after(double side_start, double music_end, double next_onset) const {
        if (next_onset - music_end < kShortestSideBreakSecs) return std::nullopt;
        const auto quiet_in = [&](LiveLevels& of, float above_groove_db) {
            const float groove = groove_db(of, side_start, music_end, next_onset);
            return of.quiet_within(music_end, next_onset, groove + above_groove_db,
                                   kUnfinishedSecondSecs);
        };
        const std::vector<TimeSpan> quiet = quiet_in_both(quiet_in(levels, kSoundAboveGrooveDb),
                                                          quiet_in(band, kBandSoundAboveGrooveDb));
        if (last_side) {
            if (quiet.empty() || quiet.back().end_secs < next_onset) return std::nullopt;
            const float groove =
                played_groove_second(faint_levels(), side_start, music_end, next_onset);
            const double sound_end = after_faint_sound(quiet.back().start_secs, next_onset, groove);
            if (!ends_side(side_start, sound_end, next_onset)) return std::nullopt;
            return after_faint_tail(sound_end, next_onset, groove);
        }
        for (const TimeSpan& stretch : quiet) {
            if (!ends_side(side_start, stretch.start_secs, stretch.end_secs)) continue;
            return after_faint_tail(
                stretch.start_secs, stretch.end_secs,
                played_groove_second(faint_levels(), side_start, music_end, next_onset));
        }
        return std::nullopt;
    }

    // Whether the side, its music last ending in `span`, is over at `now` because the arm is up:
    // the needle has lately been off the record for a whole second, after its run-out groove, and
    // nothing has sounded above the side's groove noise (nor faintly in it) for as long as a
    // certain break. The run-out groove between is no music, though it is sound against the
    // quieter input once the arm is up; the end is then where the side's sound ended.
    std::optional<double> end_with_the_arm_up(double side_start, const SoundSpan& span,
                                              double now) const {
        if (span.end_secs - side_start < min_side_secs) return std::nullopt;
        const float lately = levels.quietest_second_within(now - kArmUpSecs, now);
        if (std::isinf(lately)) return std::nullopt;
        // Only the needle off the record lies that still: a second half run-out groove, half
        // lifted quiet, or a groove quieter than the side's quietest second yet, is no lift.
        const std::optional<double> lately_end =
            levels.last_second_near(now - kArmUpSecs, now, lately, 0.0f);
        if (!lately_end || !lifted_still(levels, *lately_end - 1.0, *lately_end))
            return std::nullopt;
        const QuietBefore quiet = quiet_before(side_start, span, lately);
        const bool lift_before = lifted_before(quiet, span);
        const double from = lift_before ? quiet.end_secs : side_start;
        const float played = levels.quietest_second_within(from, span.end_secs);
        if (!(lately <= played - kLiftedBelowGrooveDb)) return std::nullopt;
        // The run-out may have run into the span: the groove is judged before the arm went up.
        const auto last_sound_in = [&](LiveLevels& of, float above_groove_db) {
            const float lifted = lift_before ? of.quietest_second_within(now - kArmUpSecs, now)
                                             : std::numeric_limits<float>::quiet_NaN();
            const float groove = needle_down_groove_db(of, from, span.end_secs, now, lifted);
            return of.last_second_above(span.start_secs, now, groove + above_groove_db);
        };
        double sound_end = last_sound_in(levels, kSoundAboveGrooveDb).value_or(span.end_secs);
        // Without levels above the rumble (a recording read from a file) they add nothing.
        if (const auto above_rumble = last_sound_in(band, kBandSoundAboveGrooveDb))
            sound_end = std::max(sound_end, *above_rumble);
        // The span runs on into the run-out groove; the quiet after it is the arm's.
        const float groove = faint_levels().quietest_second_within(from, span.end_secs);
        sound_end = after_faint_sound(sound_end, now, groove);
        if (now - sound_end < kCertainSideBreakSecs) return std::nullopt;
        return after_faint_tail(sound_end, now, groove);
    }

private:
    // Faint sound is heard above the rumble where the recording gives those levels.
    const LiveLevels& faint_levels() const { return band.empty() ? levels : band; }

    // Where the last side's quiet since its sound ended at `sound_end` begins, after any faint
    // sound in it before `now`: against the noise after the sound, or against `groove_db`, the
    // quietest second of faint_levels the side played with the needle in the groove.
    double after_faint_sound(double sound_end, double now, float groove_db) const {
        const LiveLevels& of = faint_levels();
        const double faint = of.last_faint_sound(sound_end, now, kFaintSound).value_or(sound_end);
        const std::optional<double> over_groove = of.last_run_end_above(
            sound_end, now, groove_db + kFaintOverGrooveDb, kFaintSound.run_secs);
        const std::optional<double> starting = of.last_faint_second(
            sound_end, now, now - kFreshSoundSecs, groove_db + kFaintOverGrooveDb, kFaintSound);
        return std::max({faint, over_groove.value_or(sound_end), starting.value_or(sound_end)});
    }

    // Where the faint tail of the side's sound, ending at `sound_end`, dies into the noise of the
    // quiet after it before `until`; the noise is measured where the needle is in the groove,
    // `groove_db` being the quietest second of faint_levels the side played there.
    double after_faint_tail(double sound_end, double until, float groove_db) const {
        return faint_levels()
            .faint_tail_end(sound_end, until, groove_db - kLiftedBelowGrooveDb, kFaintSound)
            .value_or(sound_end);
    }

    // The quietest second the side played with the needle surely in the groove, as groove_db
    // finds its noise: in its music (a gap between tracks) or in the first seconds after it (the
    // gap before a last piece, or the run-out).
    static float played_groove_second(const LiveLevels& of, double side_start, double music_end,
                                      double next_onset) {
        return std::min(of.quietest_second_within(side_start, music_end),
                        of.quietest_second_within(
                            music_end, std::min(music_end + kRunOutGrooveSecs, next_onset)));
    }

    bool ends_side(double side_start, double sound_end, double next_sound) const {
        const double pause = next_sound - sound_end;
        if (pause < kShortestSideBreakSecs) return false;
        const double played = sound_end - side_start;
        if (played < min_side_secs) return false;
        if (pause >= kCertainSideBreakSecs) {
            return (last_side && !listed_tracks_to_come(side_start, sound_end)) ||
                   pause >= kUnliftedTurnOverSecs ||
                   needle_lifted(side_start, sound_end, next_sound);
        }
        if (played < short_break_from_secs) return false;
        if (pause - noise_within(noise, sound_end, next_sound) < kQuietBreakSecs) return false;
        if (inner_gaps_needed > 0 && gaps_played(side_start, sound_end) < inner_gaps_needed)
            return false;
        return needle_lifted(side_start, sound_end, next_sound);
    }

    bool needle_lifted(double side_start, double music_end, double next_onset) const {
        const float groove = needle_down_groove_db(levels, side_start, music_end, next_onset);
        const float lifted = levels.quietest_second_within(music_end, next_onset);
        return lifted <= groove - kLiftedBelowGrooveDb;
    }

    // The groove while the side played: its quietest second, or its lead-in. The seconds after the
    // music only tell a lead-in from the lifted needle's quiet: the arm may be up in them. A
    // lead-in matching the quiet of a needle lifted now, `lifted_db`, is that quiet: the needle
    // dropped as the side's music began.
    float needle_down_groove_db(LiveLevels& of, double side_start, double music_end,
                                double next_onset,
                                float lifted_db = std::numeric_limits<float>::quiet_NaN()) const {
        const float played = of.quietest_second_within(side_start, music_end);
        const float nearby = std::min(played, run_out_groove_db(of, music_end, next_onset));
        const float lead = lead_in_groove_db(of, side_start, nearby);
        if (std::abs(lead - lifted_db) <= kSameLiftDb) return played;
        return std::min(played, lead);
    }

    // The quiet before `span` that matches the needle lifted now, `lifted_db`, for as long as a
    // turn-over lifts it: the end of its last whole second, and where it ends. The lift runs on
    // into the second after its last whole one: the side is judged from where its quiet ends, never
    // from a second still holding it. Without such a quiet, no second and the side's start.
    struct QuietBefore {
        std::optional<double> last_second;
        double end_secs = 0.0;
    };
    QuietBefore quiet_before(double side_start, const SoundSpan& span, float lifted_db) const {
        const std::optional<double> second = levels.last_second_near(
            side_start, span.start_secs, lifted_db, kSameLiftDb, kTurnOverLiftSecs);
        if (!second) return {std::nullopt, side_start};
        return {second, levels.level_holds_until(*second, span.start_secs, lifted_db, kSameLiftDb)};
    }

    // Whether the quiet before the side's last music, `span`, that matches the needle lifted now
    // (its lead-in, or seconds before the span) is rather the turn-over's lift than the side's
    // groove: only when the span ends in a run-out (its last seconds at the side's groove, the
    // quietest it played, before the arm went up), and that quiet lies as still as only a lifted
    // needle's does, or the side's groove lies under its music as groove noise does (above the
    // rumble, where music stands out best). Else the quiet now may be a gap in the groove, as
    // quiet as the lead-in groove or a gap before.
    bool lifted_before(const QuietBefore& quiet, const SoundSpan& span) const {
        const double from = quiet.end_secs;
        if (!(span.end_secs - kRunOutGrooveSecs > from)) return false;
        const float played = levels.quietest_second_within(from, span.end_secs);
        if (levels.last_second_above(span.end_secs - kRunOutGrooveSecs, span.end_secs,
                                     played + kSameLiftDb))
            return false;
        if (quiet.last_second && lifted_still(levels, *quiet.last_second - 1.0, *quiet.last_second))
            return true;
        LiveLevels& clear = band.empty() ? levels : band;
        return clear.level_between(from, span.end_secs) >=
               music_level_from(clear.quietest_second_within(from, span.end_secs));
    }

    // The groove just before the side's music; none (+infinity) where it lies as far under the
    // side's other groove noise, `groove_db`, as a lifted needle's quiet: the needle was not down.
    float lead_in_groove_db(LiveLevels& of, double side_start, float groove_db) const {
        const float lead =
            of.quietest_stretch_within(std::max(search_from, side_start - kLeadInGrooveSecs),
                                       side_start, kGrooveStretchSecs, kGrooveStepSecs);
        return lead <= groove_db - kLiftedBelowGrooveDb ? std::numeric_limits<float>::infinity()
                                                        : lead;
    }

    // Whether the plain levels of [start, end) seconds lie as still as a lifted needle's quiet.
    static bool lifted_still(const LiveLevels& of, double start, double end) {
        return of.spread_between(start, end) <= kLiftedSpreadDb;
    }

    // The first seconds after the music: its run-out, or the gap before the next piece.
    static float run_out_groove_db(LiveLevels& of, double music_end, double next_onset) {
        return of.quietest_stretch_within(music_end,
                                          std::min(music_end + kRunOutGrooveSecs, next_onset),
                                          kGrooveStretchSecs, kGrooveStepSecs);
    }

    // The side's groove noise: its quietest stretch where the needle is surely in the groove.
    float groove_db(LiveLevels& of, double side_start, double music_end, double next_onset) const {
        const float needle_down = std::min(of.quietest_second_within(side_start, music_end),
                                           run_out_groove_db(of, music_end, next_onset));
        return std::min(needle_down, lead_in_groove_db(of, side_start, needle_down));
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

// Whether the side that started at `side_start` has listed tracks still to come after music
// ending at `music_end`: its last track, followed as while the side plays, is due to begin later
// than the snap window past that end (within it, a listed length's error may be all that keeps
// it). A listing that cannot say (a track without a listed length) has none to come.
bool last_track_to_come(LiveSide side, std::span<const Gap> gaps, double side_start,
                        double music_end, const AnalysisOptions& options) {
    if (side.tracks.size() < 2) return false;
    side.start_secs = side_start;
    side.end_secs.reset();
    live_side_update(side, gaps, music_end, options);
    const std::optional<double> due = side.tracks.back().start_secs;
    return due && *due > music_end + options.snap_window_secs;
}

// How much of a side must have played before any break may end it. A side without a listed length
// ends at the turn-over however short it is.
double min_side_secs(const LiveSide& side) {
    return side.listed_secs ? kListedSideMinShare * *side.listed_secs : 0.0;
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

struct LiveAnalysis::Settled {
    // The sides ended for good, in order, and the gaps before the region still followed.
    std::vector<LiveSide> sides;
    std::vector<Gap> gaps;
    // The levels before the region, to tell that a snapshot continues the recording.
    std::vector<float> levels;
    double hop_secs = 0.0;
    AnalysisOptions options;
};

LiveAnalysis::LiveAnalysis()
    : m_levels(std::make_unique<LiveLevels>()),
      m_band(std::make_unique<LiveLevels>()),
      m_settled(std::make_unique<Settled>()) {}
LiveAnalysis::~LiveAnalysis() = default;
LiveAnalysis::LiveAnalysis(LiveAnalysis&&) noexcept = default;
LiveAnalysis& LiveAnalysis::operator=(LiveAnalysis&&) noexcept = default;

LiveView update_live(const Envelope& envelope, const Release& release,
                     const AnalysisOptions& options) {
    return LiveAnalysis().update(envelope, release, options);
}

namespace {

bool same_listing(const LiveSide& a, const LiveSide& b) {
    if (a.name != b.name || a.listed_secs != b.listed_secs || a.tracks.size() != b.tracks.size())
        return false;
    for (std::size_t k = 0; k < a.tracks.size(); ++k) {
        const LiveTrack& x = a.tracks[k];
        const LiveTrack& y = b.tracks[k];
        if (x.track != y.track || x.position != y.position || x.title != y.title ||
            x.listed_secs != y.listed_secs)
            return false;
    }
    return true;
}

void shift_side(LiveSide& side, double secs) {
    if (side.start_secs) *side.start_secs += secs;
    if (side.end_secs) *side.end_secs += secs;
    for (LiveTrack& track : side.tracks) {
        if (track.start_secs) *track.start_secs += secs;
    }
}

// The windows of `envelope` from `from` on, as an envelope of their own.
Envelope envelope_from(const Envelope& envelope, std::size_t from) {
    Envelope part;
    part.levels.assign(envelope.levels.begin() + static_cast<std::ptrdiff_t>(from),
                       envelope.levels.end());
    part.hop_secs = envelope.hop_secs;
    part.peak = envelope.peak;
    part.duration_secs =
        std::max(envelope.duration_secs - static_cast<double>(from) * envelope.hop_secs, 0.0);
    if (from < envelope.band_levels.size()) {
        part.band_levels.assign(envelope.band_levels.begin() + static_cast<std::ptrdiff_t>(from),
                                envelope.band_levels.end());
    }
    return part;
}

// What the sides are walked over: the recording's level statistics, silences and sound spans, and
// how much has been recorded.
struct Measured {
    LevelStats stats;
    std::vector<bool> silent;
    Spans spans;
    double now_secs = 0.0;
};

// The recording measured: its statistics with the quiet-block reference, its silences, its gaps
// (added to the view's) and its sound spans, told music or noise against its quietest second.
Measured measure(LiveView& view, const Envelope& envelope, std::size_t first_side,
                 LiveLevels& levels) {
    Measured measured;
    measured.stats = levels.stats();
    measured.silent = silence_mask(envelope, measured.stats);
    std::vector<Gap> gaps = find_gaps(envelope, measured.stats, measured.silent);
    // A gap at the region's start goes on one the settled sides hold.
    const auto own = std::ranges::find_if(
        gaps, [&](const Gap& gap) { return first_side == 0 || gap.start > 0.0; });
    view.gaps.insert(view.gaps.end(), own, gaps.end());
    measured.spans = classify_spans(envelope, measured.stats, measured.silent,
                                    one_second_chunk(envelope.hop_secs), levels);
    measured.now_secs = envelope.duration_secs;
    return measured;
}

// The rule a side is ended by: how long it must have played, on which breaks, with which evidence.
SideBreakRule side_break_rule(
    const LiveSide& side, bool last_side, double search_from, const Measured& measured,
    LiveLevels& levels, LiveLevels& band,
    std::function<std::size_t(double side_start, double music_end)> gaps_played,
    std::function<bool(double side_start, double music_end)> listed_tracks_to_come) {
    return SideBreakRule{
        .min_side_secs = min_side_secs(side),
        .last_side = last_side,
        .short_break_from_secs = short_break_from(side, last_side),
        .inner_gaps_needed = side.tracks.empty() ? 0 : side.tracks.size() - 1,
        .gaps_played = std::move(gaps_played),
        .listed_tracks_to_come = std::move(listed_tracks_to_come),
        .noise = measured.spans.noise,
        .levels = levels,
        .band = band,
        .search_from = search_from,
    };
}

// Where the next sound starts after music span `j`: the next music span's start, or now.
double onset_after(std::span<const SoundSpan> music, std::size_t j, double now_secs) {
    return j + 1 < music.size() ? music[j + 1].start_secs : now_secs;
}

// Where a side ends: after which music span, and the end of its last sound.
struct SideEnd {
    std::size_t music_span = 0;
    double sound_end_secs = 0.0;
};

// The first music span from `next_music` on that a break ends the side after (the last side only
// its last span, or the arm lifted after it); none while the side plays on.
std::optional<SideEnd> find_side_end(const SideBreakRule& rule, double side_start,
                                     std::span<const SoundSpan> music, std::size_t next_music,
                                     double now_secs) {
    // The last side can only end with the recording's last music.
    for (std::size_t j = rule.last_side ? music.size() - 1 : next_music; j < music.size(); ++j) {
        const std::optional<double> sound_end =
            rule.end_after(side_start, music[j].end_secs, onset_after(music, j, now_secs));
        if (sound_end) return SideEnd{j, *sound_end};
    }
    if (!rule.last_side) return std::nullopt;
    const std::optional<double> sound_end =
        rule.end_with_the_arm_up(side_start, music.back(), now_secs);
    if (!sound_end) return std::nullopt;
    return SideEnd{music.size() - 1, *sound_end};
}

// A side still playing: its start trimmed over what has been recorded since `search_from`, and
// its track starts followed.
void follow_side_playing(LiveSide& side, const Envelope& envelope, const Measured& measured,
                         double search_from, std::span<const Gap> gaps,
                         const AnalysisOptions& options) {
    const double now = measured.now_secs;
    if (const auto trimmed =
            trim_side(envelope, measured.stats, measured.silent, search_from, now)) {
        side.start_secs = trimmed->start_secs;
    }
    live_side_update(side, gaps, now, options);
}

// A side that ended: its start and end trimmed up to the next music, its track starts placed.
// Returns where the next side's search starts (the flip).
double end_side(LiveSide& side, const SideEnd& end, double next_onset, const Envelope& envelope,
                const Measured& measured, double search_from, std::span<const Gap> gaps,
                const AnalysisOptions& options) {
    side.end_secs = end.sound_end_secs;
    if (const auto trimmed =
            trim_side(envelope, measured.stats, measured.silent, search_from, next_onset)) {
        side.start_secs = trimmed->start_secs;
        // Quiet sound after the music that trimming leaves out is still the side's.
        side.end_secs = std::max(trimmed->end_secs, end.sound_end_secs);
    }
    const double flip = flip_point(gaps, *side.end_secs, next_onset);
    live_side_update(side, gaps, measured.now_secs, options);
    return flip;
}

}  // namespace

bool LiveAnalysis::continues(const Envelope& envelope, const std::vector<LiveSide>& sides,
                             const AnalysisOptions& options) const {
    const Settled& settled = *m_settled;
    if (settled.sides.empty()) return true;
    if (settled.sides.size() >= sides.size() || !(settled.options == options)) return false;
    if (std::bit_cast<std::uint64_t>(envelope.hop_secs) !=
            std::bit_cast<std::uint64_t>(settled.hop_secs) ||
        envelope.levels.size() < settled.levels.size() ||
        std::memcmp(envelope.levels.data(), settled.levels.data(),
                    settled.levels.size() * sizeof(float)) != 0)
        return false;
    for (std::size_t i = 0; i < settled.sides.size(); ++i) {
        if (!same_listing(settled.sides[i], sides[i])) return false;
    }
    return true;
}

LiveView LiveAnalysis::update(const Envelope& envelope, const Release& release,
                              const AnalysisOptions& options) {
    LiveView view;
    view.sides = sides_of(release);
    view.recorded_secs = envelope.duration_secs;
    if (envelope.levels.empty() || view.sides.empty()) return view;

    if (!continues(envelope, view.sides, options)) {
        *m_settled = Settled{};
        m_side_gaps.clear();
    }
    Settled& settled = *m_settled;
    const std::size_t first_side = settled.sides.size();
    const std::size_t from = settled.levels.size();
    const double offset = static_cast<double>(from) * envelope.hop_secs;
    for (std::size_t i = 0; i < first_side; ++i) view.sides[i] = settled.sides[i];
    view.gaps = settled.gaps;

    const Envelope region = from == 0 ? Envelope{} : envelope_from(envelope, from);
    const Envelope& followed = from == 0 ? envelope : region;
    const std::optional<double> flip = walk(view, followed, first_side, options);
    for (std::size_t i = first_side; i < view.sides.size(); ++i) shift_side(view.sides[i], offset);
    for (std::size_t g = settled.gaps.size(); g < view.gaps.size(); ++g) {
        view.gaps[g].start += offset;
        view.gaps[g].end += offset;
    }
    view.recorded_secs = envelope.duration_secs;
    if (!flip || view.finished) return view;

    // The first side walked has ended for good: its levels no longer weigh on those after it.
    const std::size_t flip_window =
        std::min(from + saturate_cast<std::size_t>(std::floor(*flip / envelope.hop_secs)),
                 envelope.levels.size());
    if (flip_window <= from) return view;
    settled.sides.push_back(view.sides[first_side]);
    for (std::size_t g = settled.gaps.size(); g < view.gaps.size(); ++g) {
        if (view.gaps[g].start < offset + *flip) settled.gaps.push_back(view.gaps[g]);
    }
    settled.levels.insert(settled.levels.end(),
                          envelope.levels.begin() + static_cast<std::ptrdiff_t>(from),
                          envelope.levels.begin() + static_cast<std::ptrdiff_t>(flip_window));
    settled.hop_secs = envelope.hop_secs;
    settled.options = options;
    m_side_gaps.clear();
    return view;
}

const std::vector<Gap>& LiveAnalysis::side_gaps(const Envelope& envelope, double from_secs,
                                                double to_secs) {
    const auto window_at = [&](double secs) {
        return std::min(saturate_cast<std::size_t>(std::floor(secs / envelope.hop_secs)),
                        envelope.levels.size());
    };
    const std::size_t from = window_at(from_secs);
    const std::size_t to = std::max(window_at(to_secs), from);
    const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) ^ to;
    if (const auto known = m_side_gaps.find(key); known != m_side_gaps.end()) return known->second;
    return m_side_gaps.emplace(key, own_gaps(envelope, from, to)).first->second;
}

std::optional<double> LiveAnalysis::walk(LiveView& view, const Envelope& envelope,
                                         std::size_t first_side, const AnalysisOptions& options) {
    const std::size_t settled_gaps = view.gaps.size();
    if (!m_levels->follow(envelope.levels, envelope.hop_secs)) m_side_gaps.clear();
    m_band->follow(envelope.band_levels, envelope.hop_secs);
    const Measured measured = measure(view, envelope, first_side, *m_levels);
    const std::span<const Gap> gaps = std::span<const Gap>(view.gaps).subspan(settled_gaps);
    const std::vector<SoundSpan>& music = measured.spans.music;
    const double now = measured.now_secs;

    std::size_t next_music = 0;
    double search_from = 0.0;
    std::optional<double> settled_flip;
    for (std::size_t side_index = first_side; side_index < view.sides.size(); ++side_index) {
        LiveSide& side = view.sides[side_index];
        const bool last_side = side_index + 1 == view.sides.size();
        view.current = side_index;
        view.waiting = true;
        if (next_music == music.size()) break;
        view.waiting = false;
        side.start_secs = music[next_music].start_secs;

        const SideBreakRule rule = side_break_rule(
            side, last_side, search_from, measured, *m_levels, *m_band,
            [&, from = search_from](double side_start, double music_end) {
                return gaps_inside(side_gaps(envelope, from, music_end), side_start, music_end);
            },
            [&](double side_start, double music_end) {
                return last_track_to_come(side, gaps, side_start, music_end, options);
            });
        const std::optional<SideEnd> end =
            find_side_end(rule, *side.start_secs, music, next_music, now);
        if (!end) {
            follow_side_playing(side, envelope, measured, search_from, gaps, options);
            break;
        }
        const double next_onset = onset_after(music, end->music_span, now);
        search_from =
            end_side(side, *end, next_onset, envelope, measured, search_from, gaps, options);
        next_music = end->music_span + 1;
        // Once the next side has played for a while, this side's end no longer moves.
        if (side_index == first_side && next_music < music.size() &&
            now - next_onset >= kSettledAfterSecs) {
            settled_flip = search_from;
        }
        if (next_music < music.size()) continue;
        if (last_side) {
            view.finished = true;
        } else {
            view.current = side_index + 1;
            view.waiting = true;
        }
        break;
    }
    return settled_flip;
}

}  // namespace sondrel
