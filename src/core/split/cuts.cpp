#include "core/split/cuts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Hidden audio: a gap this long, this late in the listed total, with this much sound after it.
constexpr double kHiddenAfterFraction = 0.9;
constexpr double kHiddenMinGapSecs = 4.0;
constexpr double kHiddenMinAudioSecs = 2.0;
// A long gap ends the listing only when the side without the audio after it fits the listing no
// more than this many times worse than the whole side does.
constexpr double kHiddenFitFactor = 4.0;
// Window of the second search for cuts that found no gap near their expected time.
constexpr double kWideSnapWindowSecs = 40.0;
// Best-path weights: gap score factor, smallest strength and length, spread of track lengths.
constexpr double kGapScoreFactor = 5.0;
constexpr double kMinStrength = 0.001;
constexpr double kMinTrackSecs = 0.01;
constexpr double kLengthSpread = 0.8;
// Cuts chosen without durations are never sure; this caps their confidence.
constexpr double kPathConfidence = 0.25;
constexpr double kMaxSpacingSecs = 1.0;
// Gap quality: dB of depth, plus this many dB per tenfold length, for lengths within these limits.
constexpr double kLengthDbPerDecade = 10.0;
constexpr double kShortestQualitySecs = 0.1;
constexpr double kLongestQualitySecs = 10.0;
// A choice is doubtful when another candidate comes within this many dB of its quality, or one
// this many times longer (and at least that long) lies in the window; doubt scales the confidence.
constexpr double kRivalDb = 3.0;
constexpr double kMuchLongerFactor = 2.0;
constexpr double kMuchLongerSecs = 1.5;
// A candidate holding the listing's time rivals a choice clearly away from it within this many dB;
// so does one clearly nearer it than a choice this far into the window.
constexpr double kListingRivalDb = 2.0 * kRivalDb;
constexpr double kFarInWindow = 0.75;
constexpr double kDoubtFactor = 0.25;
// A gap this many windows long, such as a track's silent tail, is near the expected cut when its
// cut point is: its midpoint says nothing of where it ends.
constexpr double kLongGapWindows = 2.0;
// The listing counted from one end of the side instead of spread over it when it lands clearly on
// this many more gaps.
constexpr std::size_t kMoreSureCuts = 2;
// A track's length fits its listing within this many seconds plus this share of the listed length.
constexpr double kListingSlackSecs = 5.0;
constexpr double kListingSlackShare = 0.02;
// A side this many times longer or shorter than its listing is not the listed side.
constexpr double kMostListingScale = 2.0;
// A cut this far beyond every place the listing puts its boundary is clearly away from it.
constexpr double kBeyondListingSecs = 2.0;
// A gap of less quality than this barely stands out of the music around it: a dip inside a segue
// or a quiet passage as likely as a pause between tracks.
constexpr double kWeakGapDb = 15.0;
// On quiet music a real gap is only a few dB deep, yet it goes down to the side's own groove noise
// (within this many dB of its quietest), where a dip inside the music stays above it. Between
// sound this far above its noise on both sides, such a gap parts two tracks as clearly as a gap of
// `kWeakGapDb` in loud music; a shorter one than a second still barely stands out.
constexpr float kAtGrooveNoiseDb = 1.5F;
constexpr float kHeardOverNoiseDb = 4.0F;
// A silence with its noise this far above the groove noise has faint sound running through it;
// one shorter than this is too short for a silence between tracks.
constexpr double kFaintDipSecs = 0.5;
constexpr float kFaintDipOverNoiseDb = 3.0F;
// Sound this far above such a gap's noise on both sides is loud music the gap lies inside; a
// track opening less far above it after the gap opens barely out of that faint sound.
constexpr float kLoudAroundDipDb = 14.0F;
// Two silences with a stretch of sound between them this long, this much quieter than the music
// on the louder side, are one pause between tracks: applause on a live record, or surface noise,
// with a silence on either side. A cut at either silence parts the same tracks.
constexpr double kShortestStretchSecs = 1.5;
constexpr double kLongestStretchSecs = 10.0;
constexpr float kStretchBelowMusicDb = 8.0F;
// The listing puts a boundary this much nearer one silence of such a pause than the other.
constexpr double kNearerPauseSideSecs = 2.0;
// A side with such pauses at this many places or more that sound alike (within this many dB of
// one level), and with stretches of that sound between two silences at half its boundaries or
// more, is a live record: its tracks are parted by applause. There a stretch between two silences
// no louder than this over the loudest applause heard on the side is applause too, even where the
// music beside it fades out or in as quiet.
constexpr std::size_t kFewestLivePauses = 2;
constexpr float kApplauseSpreadDb = 3.0F;
// Without a listing, a cut at a gap this long is sure when every path that cuts elsewhere for it
// scores this much less (the score of a gap half as strong, 5 ln 2). A deeper gap is no surer: a
// pause inside a track is often deeper than the gap after a fade-out.
constexpr double kClearGapSecs = 1.0;
constexpr double kClearPathMargin = 3.47;
// Counted from the side's end, or from either end where a gap may be a pause inside a track, cuts
// are sure only up to a stretch without a cut this many times longer than the side's average
// track: two tracks segued into one may lie there.
constexpr double kLongestUncutStretch = 1.75;
// A shorter stretch, this many times the average track, may still be two tracks where a gap the
// path passed over would part it into two, neither shorter than this share of the average.
constexpr double kPartedStretch = 1.5;
constexpr double kShortestPart = 0.25;
// Without a listing, audio after a long late gap shorter than this share of the side's average
// track is too short to be the last of its tracks: hidden audio follows the listed tracks there.
constexpr double kHiddenTailShare = 0.25;
// A stretch between cuts shorter than this share of the side's average track is too short for one.
constexpr double kShortestTrack = 0.1;
// Sound on either side of a gap within this many dB of one level may be one piece pausing. Where
// the stereo widths were measured too, sound of clearly different widths is two tracks mixed
// apart; stereo sound of close widths is alike within looser levels: a piece resuming keeps its
// own width and mostly its level, where two tracks seldom match in both. Sound this much narrower
// than its sum is mono: its width is the groove noise's and tells nothing.
constexpr float kSameSoundDb = 2.0F;
constexpr float kAlikeLevelDb = 3.5F;
constexpr float kAlikeWidthDb = 2.0F;
constexpr float kMonoWidthDb = -25.0F;
// Judging a path's cuts takes one more search per cut; beyond this many candidates they stay
// guesses.
constexpr std::size_t kMostJudgedCandidates = 48;

// Whether `gap` is long enough, with enough sound after it before `end_secs`, to part the listed
// tracks from unlisted audio after them.
bool long_gap_before_audio(const Gap& gap, double end_secs) {
    return gap.end - gap.start >= kHiddenMinGapSecs && end_secs - gap.end >= kHiddenMinAudioSecs;
}

bool sooner(double a, double b) {
    return total_less(a, b);
}

// Whether sound was heard on both sides of a gap.
bool sound_heard_around(const Gap& gap) {
    return gap.before_db > kSilenceDb && gap.after_db > kSilenceDb;
}

// Whether the sound heard on either side of a gap is alike, as one piece's pausing is.
bool sounds_alike(const Gap& gap) {
    const float level_apart = std::abs(gap.before_db - gap.after_db);
    if (!gap.before_width_db || !gap.after_width_db) return level_apart <= kSameSoundDb;
    const float before = *gap.before_width_db;
    const float after = *gap.after_width_db;
    if (std::abs(before - after) > kAlikeWidthDb) return false;
    const bool stereo = before > kMonoWidthDb && after > kMonoWidthDb;
    return level_apart <= (stereo ? kAlikeLevelDb : kSameSoundDb);
}

// Whether the sound on either side of a gap was heard and is not alike: the mark of two tracks
// rather than of one piece pausing.
bool parts_different_sound(const Gap& gap) {
    return sound_heard_around(gap) && !sounds_alike(gap);
}

// Whether a gap is heard to join one piece on both sides.
bool joins_one_piece(const Gap& gap) {
    return sound_heard_around(gap) && sounds_alike(gap);
}

// Whether a gap goes down to the side's groove noise between sound clearly heard above it.
bool down_to_groove_noise(const Gap& gap) {
    return gap.above_floor_db && *gap.above_floor_db <= kAtGrooveNoiseDb &&
           sound_heard_around(gap) &&
           std::min(gap.before_db, gap.after_db) >= gap.noise_db + kHeardOverNoiseDb;
}

// How deep a gap counts for when it is judged against the listing: a gap down to the groove noise
// between music is as deep as the side allows, however quiet that music is.
float judged_depth(const Gap& gap) {
    return down_to_groove_noise(gap) ? std::max(gap.depth, static_cast<float>(kWeakGapDb))
                                     : gap.depth;
}

// The gap as deep as it is judged, for measures that take its depth as it stands.
Gap as_judged(const Gap& gap) {
    Gap judged = gap;
    judged.depth = judged_depth(gap);
    return judged;
}

double judged_quality(const Gap& gap) {
    return gap_quality(as_judged(gap));
}

// The quality of two silences (`first` before `second`) judged as one gap: from the first's start
// to the second's end, as deep as the deeper of them.
double joined_quality(const Gap& first, const Gap& second) {
    return gap_quality(
        {first.start, second.end, std::max(judged_depth(first), judged_depth(second))});
}

// A cut that turned out a guess: its confidence falls, and it is flagged once too low.
void doubt(PlacedCut& cut, const PlacementOptions& options) {
    cut.confidence *= kDoubtFactor;
    cut.flagged = cut.confidence < options.min_confidence;
}

// The level of the stretch between two neighbouring gaps: the louder of what each heard of it.
float level_between(const Gap& earlier, const Gap& later) {
    return std::max(earlier.after_db, later.before_db);
}

// Whether two neighbouring gaps are a pause's length apart.
bool pause_apart(const Gap& earlier, const Gap& later) {
    const double stretch = later.start - earlier.end;
    return stretch >= kShortestStretchSecs && stretch <= kLongestStretchSecs;
}

// Whether, on a live side, two neighbouring gaps bound a stretch no louder than its applause.
bool bound_applause(const Gap& earlier, const Gap& later, std::optional<float> applause_db) {
    return applause_db && pause_apart(earlier, later) &&
           level_between(earlier, later) <= *applause_db + kApplauseSpreadDb;
}

// Whether two neighbouring gaps bound one stretch of quiet sound between the same two tracks: one
// clearly quieter than the music beside it, or, on a live side, no louder than its applause.
bool bound_one_pause(const Gap& earlier, const Gap& later, std::optional<float> applause_db) {
    if (!pause_apart(earlier, later)) return false;
    const float music = std::max(earlier.before_db, later.after_db);
    return level_between(earlier, later) <= music - kStretchBelowMusicDb ||
           bound_applause(earlier, later, applause_db);
}

// Whether candidates i and j are one gap, or neighbours bounding one pause.
bool same_pause(std::span<const Gap> candidates, std::size_t i, std::size_t j,
                std::optional<float> applause_db) {
    const auto [first, second] = std::minmax(i, j);
    return first == second ||
           (second == first + 1 &&
            bound_one_pause(candidates[first], candidates[second], applause_db));
}

// Whether candidate `at` bounds one pause with the candidate before it or the one after it.
bool bounds_pause(std::span<const Gap> candidates, std::size_t at,
                  std::optional<float> applause_db) {
    return (at > 0 && same_pause(candidates, at - 1, at, applause_db)) ||
           (at + 1 < candidates.size() && same_pause(candidates, at, at + 1, applause_db));
}

// On a live side (candidates sorted by start) with `boundaries` boundaries, the loudest applause
// heard between two silences clearly quieter than the music beside them; none on another side.
// Quiet passages inside tracks may sit between two silences too, but the applause of one record
// sounds alike at every boundary. Where the music fades out or in as quiet as the applause, the
// stretch between the silences stands no lower than the music, yet sounds like the applause heard
// elsewhere: it shows applause at its boundary too, and helps find the level the side's applause
// shares when the pauses clearly below the music differ a little. Stretches that follow one
// another across single silences are one place: a quiet passage broken by dips, heard once.
std::optional<float> live_applause_db(std::span<const Gap> candidates, std::size_t boundaries) {
    struct Stretch {
        float level;
        std::size_t place;
    };
    std::vector<Stretch> below_music;
    std::vector<Stretch> every;
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t place = 0;
    std::size_t last_later = kNone;
    for (std::size_t j = 0; j + 1 < candidates.size(); ++j) {
        const Gap& earlier = candidates[j];
        const Gap& later = candidates[j + 1];
        const double stretch = later.start - earlier.end;
        if (!(stretch >= kShortestStretchSecs && stretch <= kLongestStretchSecs)) continue;
        if (j != last_later) ++place;
        last_later = j + 1;
        every.push_back({level_between(earlier, later), place});
        if (bound_one_pause(earlier, later, std::nullopt)) below_music.push_back(every.back());
    }
    if (below_music.size() < kFewestLivePauses) return std::nullopt;
    auto levels = [](const std::vector<Stretch>& stretches) {
        std::vector<float> out;
        for (const Stretch& s : stretches) out.push_back(s.level);
        return out;
    };
    auto applause_at = [&](float median) -> std::optional<float> {
        auto alike = [&](float level) { return std::abs(level - median) <= kApplauseSpreadDb; };
        // The places where a stretch sounds alike.
        auto places_alike = [&](const std::vector<Stretch>& stretches) {
            std::size_t count = 0;
            std::size_t counted = kNone;
            for (const Stretch& s : stretches) {
                if (!alike(s.level) || s.place == counted) continue;
                ++count;
                counted = s.place;
            }
            return count;
        };
        float loudest = kSilenceDb;
        for (const Stretch& s : below_music) {
            if (alike(s.level)) loudest = std::max(loudest, s.level);
        }
        if (places_alike(below_music) >= kFewestLivePauses &&
            2 * places_alike(every) >= boundaries) {
            return loudest;
        }
        return std::nullopt;
    };
    // One pause below the music may be a quiet opening rather than applause: the level most
    // stretches between silences share then tells which of those pauses are applause.
    if (const std::optional<float> applause = applause_at(median_of(levels(below_music)))) {
        return applause;
    }
    return applause_at(median_of(levels(every)));
}

// Whether, on a live side, candidate `at` (candidates sorted by start) has no applause beside it:
// it bounds no pause with a neighbour, and the sound on both sides is music, as far above the
// applause as music stands above a pause. Every boundary of a live record is applauded, so such a
// gap is a pause inside a track.
bool pause_inside_live_track(std::span<const Gap> candidates, std::size_t at,
                             std::optional<float> applause_db) {
    if (!applause_db) return false;
    const Gap& gap = candidates[at];
    return std::min(gap.before_db, gap.after_db) >= *applause_db + kStretchBelowMusicDb &&
           !bounds_pause(candidates, at, applause_db);
}

// How far a candidate lies from the expected cut: its midpoint's distance, or for a gap much
// longer than the window its cut point's when nearer. A long silence ending where the listing
// puts the next track is where a person cuts, though its middle lies far from there.
double distance_to_expected(const Gap& gap, double expected, double window, double cut_lead_secs) {
    const double from_midpoint = std::abs(gap_midpoint(gap) - expected);
    if (gap.end - gap.start < kLongGapWindows * window) return from_midpoint;
    return std::min(from_midpoint, std::abs(cut_point(gap, cut_lead_secs) - expected));
}

// Whether a gap much longer than the window is cut within it: a long silence ending where the
// listing puts the next track.
bool long_silence_ending_near(const Gap& gap, double expected, double window,
                              double cut_lead_secs) {
    return gap.end - gap.start >= kLongGapWindows * window &&
           std::abs(cut_point(gap, cut_lead_secs) - expected) <= window;
}

// Whether a candidate other than `chosen` (nor the other silence of its pause) may take the cut
// near `expected` and puts it between `lo` and `hi`.
bool another_cut_between(double lo, double hi, double expected, double window, double prev,
                         std::span<const Gap> candidates, std::size_t chosen,
                         double cut_lead_secs, std::optional<float> applause_db) {
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        const double point = cut_point(candidates[j], cut_lead_secs);
        if (point > prev && lo <= point && point <= hi &&
            distance_to_expected(candidates[j], expected, window, cut_lead_secs) <= window &&
            !same_pause(candidates, j, chosen, applause_db)) {
            return true;
        }
    }
    return false;
}

// Whether `gap` is a dip that stays above the groove noise, where `longer` lasts much longer: of
// the two, a person takes the longer for the boundary.
bool dip_beside_longer_gap(const Gap& gap, const Gap& longer) {
    const double length = gap.end - gap.start;
    const double longer_length = longer.end - longer.start;
    return gap.above_floor_db && *gap.above_floor_db > kAtGrooveNoiseDb &&
           longer_length >= kMuchLongerFactor * length && longer_length >= kMuchLongerSecs;
}

// Whether a gap's noise stays clearly above the groove noise: faint sound runs through it.
bool faint_sound_in(const Gap& gap) {
    return gap.above_floor_db && *gap.above_floor_db >= kFaintDipOverNoiseDb;
}

// Whether `gap` is a dip inside loud music: faint sound runs through it while the sound on both
// sides stands far above its noise. Two tracks parted by a silence go down to the groove noise
// between them; where one runs into the next, the sound mostly changes level at the boundary.
bool dip_in_loud_music(const Gap& gap) {
    return faint_sound_in(gap) &&
           std::min(gap.before_db, gap.after_db) >= gap.noise_db + kLoudAroundDipDb;
}

// Whether the sound after `gap` opens barely above the gap's own noise.
bool opens_barely_above(const Gap& gap) {
    return gap.after_db < gap.noise_db + kLoudAroundDipDb;
}

// Whether faint sound runs through `gap` and the sound after it opens barely above that sound: the
// next track may open quietly anywhere under the faint sound, not only where the gap was found to
// end, however long the gap.
bool opens_under_faint_sound(const Gap& gap) {
    return faint_sound_in(gap) && opens_barely_above(gap);
}

// Whether the next track may open unheard inside `gap`: faint sound runs through it, or sound
// above the groove noise does where the track after it opens barely above that sound and no first
// sound of it was heard inside the gap, as a quiet track's opening crossing the last one's end is.
bool may_open_unheard_in(const Gap& gap) {
    const bool above_groove_noise = gap.above_floor_db && *gap.above_floor_db > kAtGrooveNoiseDb;
    return faint_sound_in(gap) ||
           (above_groove_noise && gap.early_secs == 0.0 && opens_barely_above(gap));
}

// Whether `gap` is a dip too short for a silence between tracks, whose noise stays clearly above
// the groove noise: faint sound runs through it, as where the next track opens under the last
// one's end, and the next track may start anywhere in it or before it.
bool faint_sound_throughout(const Gap& gap) {
    return gap.end - gap.start < kFaintDipSecs && faint_sound_in(gap);
}

// Whether the sound after the chosen silence (`at`) goes on at the level of the music before it up
// to a neighbouring candidate, clear by itself and taken by `qualifies` too, beyond which it turns
// clearly different (or the same read backwards): the chosen silence is then a pause inside one
// piece, however long and deep, and the piece may end at the other, where the sound changes. A
// stretch clearly quieter than the music beside it is a pause of its own, and judged as one.
template <class Qualifies>
bool piece_goes_on_past(std::span<const Gap> candidates, std::size_t at, const Qualifies& qualifies,
                        std::optional<float> applause_db) {
    for (const std::size_t other : {at - 1, at + 1}) {
        if (other >= candidates.size() || !qualifies(candidates[other]) ||
            same_pause(candidates, other, at, applause_db) ||
            judged_quality(candidates[other]) < kWeakGapDb) {
            continue;
        }
        const Gap& first = candidates[std::min(other, at)];
        const Gap& second = candidates[std::max(other, at)];
        const double stretch = second.start - first.end;
        if (!sound_heard_around(first) || !sound_heard_around(second) ||
            !(stretch >= kShortestStretchSecs && stretch <= kLongestStretchSecs)) {
            continue;
        }
        const float between = level_between(first, second);
        const float beyond_chosen = other > at ? first.before_db : second.after_db;
        const float beyond_other = other > at ? second.after_db : first.before_db;
        if (std::abs(between - beyond_chosen) <= kAlikeLevelDb &&
            std::abs(between - beyond_other) >= kStretchBelowMusicDb) {
            return true;
        }
    }
    return false;
}

// How a cut of a side with listed durations was found.
enum class Found {
    near,           // at a clear gap near where the listing puts it
    near_in_doubt,  // at a gap near there, with a rival or a weak dip
    wide,           // at a clear gap by the wider search
    wide_in_doubt,  // at a gap by the wider search, with a rival or a weak dip
    nowhere,        // at the listing's time, no gap found
};

// How far a track of `secs` lies outside what its listed length allows (negative: shorter): the
// length as listed or as scaled to the side, give or take the listing's rounding and errors and
// the gaps a track may or may not count.
double listing_misfit(double secs, double listed, double scale) {
    const double slack = kListingSlackSecs + kListingSlackShare * listed;
    const double shortest = std::min(listed, scale * listed) - slack;
    const double longest = std::max(listed, scale * listed) + slack;
    if (secs < shortest) return secs - shortest;
    if (secs > longest) return secs - longest;
    return 0.0;
}

// Judges every cut by the lengths the listing gives the tracks on either side of it. A cut near
// where the listing puts it that makes one of them too long and the other too short is far from
// it: a guess. A cut the wider search found after one track whose listed length is wrong is sure
// when the track on its other side, reaching to the side's end or a sure cut, fits its listing;
// so are two clear finds of the wider search with a track between them that fits its listing,
// which two gaps found apart would hardly do by chance.
void judge_against_listing(double start_secs, double end_secs, std::span<const double> durations,
                           double scale, std::span<const Found> found,
                           std::vector<PlacedCut>& cuts, const PlacementOptions& options) {
    if (cuts.empty()) return;
    std::vector<double> misfit(cuts.size() + 1);
    std::vector<bool> sure_end(cuts.size() + 2, true);  // the side's ends and every sure cut
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const double from = i == 0 ? start_secs : cuts[i - 1].secs;
        const double to = i == cuts.size() ? end_secs : cuts[i].secs;
        misfit[i] = listing_misfit(to - from, durations[i], scale);
        if (i < cuts.size()) sure_end[i + 1] = found[i] == Found::near && !cuts[i].flagged;
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        PlacedCut& cut = cuts[i];
        const double before = misfit[i];
        const double after = misfit[i + 1];
        if (found[i] == Found::near || found[i] == Found::near_in_doubt) {
            if ((before < 0.0 && after > 0.0) || (before > 0.0 && after < 0.0)) {
                cut.confidence *= kDoubtFactor;
                cut.flagged = true;
            }
        } else if (found[i] == Found::wide) {
            const bool fits = (before == 0.0 && sure_end[i]) || (after == 0.0 && sure_end[i + 2]);
            const bool fits_between_finds =
                (before == 0.0 && i > 0 && found[i - 1] == Found::wide) ||
                (after == 0.0 && i + 1 < cuts.size() && found[i + 1] == Found::wide);
            if (fits || fits_between_finds) cut.flagged = cut.confidence < options.min_confidence;
        }
    }
}

// Where a listing's boundaries may lie on a side whose length differs from the listed total: the
// listing spread over the side (a speed error), or counted unscaled from the side's start (a last
// track whose silent tail was trimmed as run-out, lead-in or run-out left at the end) or from its
// end (lead-in left at the start).
enum class Anchor { spread, from_start, from_end };

// The cuts of one way of laying the listing on the side, after the first search near each place
// it puts a boundary.
struct LaidCuts {
    std::vector<PlacedCut> cuts;
    std::vector<Found> found;
    std::vector<std::size_t> candidate;  // the chosen candidate of each cut found near
    std::vector<double> expected;
    std::size_t sure = 0;     // cuts found near, neither doubtful nor flagged
    double confidence = 0.0;  // of all cuts found near, summed
};

constexpr std::size_t kNoGap = std::numeric_limits<std::size_t>::max();

std::vector<PlacedCut> place_with_durations(double start_secs, double end_secs,
                                            std::span<const Gap> gaps,
                                            std::span<const double> durations,
                                            const PlacementOptions& options,
                                            std::optional<SecsRange>& hidden,
                                            double& placement_end) {
    double total = 0.0;
    for (double duration : durations) total += duration;

    hidden.reset();
    placement_end = end_secs;
    // Of the long gaps late enough to end the listed tracks, the one nearest to where the listing
    // ends them: a long pause late in the last track must not cut it short, and the gap before a
    // short last track is no end of the listing (it must lie past half of the last track). Nor is
    // a pause when the sound after it makes the side match the listing far better than without.
    // A silence holding the listed end counted from the start ends the listing however early it
    // starts: the last track's silent tail, which its listed length counts, runs into the gap
    // before unlisted audio.
    const double listed_end = start_secs + total;
    const double last_half = durations.empty() ? 0.0 : durations.back() / 2.0;
    const double whole_side_misfit = std::abs(end_secs - listed_end);
    auto may_end_listing = [&](const Gap& gap) {
        const bool holds_listed_end = gap.start < listed_end && listed_end < gap.end;
        return ((gap.start >= start_secs + kHiddenAfterFraction * total &&
                 gap.start >= listed_end - last_half) ||
                holds_listed_end) &&
               long_gap_before_audio(gap, end_secs) &&
               kHiddenFitFactor * whole_side_misfit >= std::abs(gap.start - listed_end);
    };
    std::optional<Gap> ending_gap;
    auto end_listing_at = [&](const Gap& gap) {
        hidden = SecsRange{cut_point(gap, 0.0), end_secs};
        placement_end = gap.start;
        ending_gap = gap;
    };
    for (const Gap& gap : gaps_within(gaps, start_secs, end_secs)) {
        if (may_end_listing(gap) &&
            (!hidden || std::abs(gap.start - listed_end) < std::abs(placement_end - listed_end))) {
            end_listing_at(gap);
        }
    }

    const std::vector<Gap> candidates = gaps_within(gaps, start_secs, placement_end);
    const std::size_t needed = durations.empty() ? 0 : durations.size() - 1;
    const std::optional<float> applause_db = live_applause_db(candidates, needed);
    const double scale = total > 0.0 ? (placement_end - start_secs) / total : 1.0;

    // The first search: each cut near where the anchored listing puts it, after the cut before.
    auto lay = [&](Anchor anchor) {
        LaidCuts laid;
        laid.cuts.reserve(needed);
        laid.found.assign(needed, Found::nowhere);
        laid.candidate.assign(needed, kNoGap);
        double running = 0.0;
        for (std::size_t i = 0; i < needed; ++i) {
            running += durations[i];
            const double prev = laid.cuts.empty() ? start_secs : laid.cuts.back().secs;
            const double spread = start_secs + scale * running;
            const double from_start = start_secs + running;
            const double from_end = placement_end - (total - running);
            const double anchored = anchor == Anchor::spread       ? spread
                                    : anchor == Anchor::from_start ? from_start
                                                                   : from_end;
            const double expected = std::max(prev, anchored);
            laid.expected.push_back(expected);
            auto snapped = best_gap_near(expected, options.snap_window_secs, prev, kInfinity,
                                         candidates, options.cut_lead_secs, applause_db);
            // A gap chosen for its quality clearly beyond every place the listing puts the
            // boundary, spread over the side or counted from either end, while another candidate
            // cuts among them, is a guess: it may be a pause inside the neighbouring track. A long
            // gap starting among those places ends the track before it there, wherever its cut.
            const double spread_after = std::max(prev, spread);
            const double listed_lo = std::min({expected, spread_after, from_start, from_end});
            const double listed_hi = std::max({expected, spread_after, from_start, from_end});
            const bool beyond_listing =
                snapped &&
                (snapped->secs < listed_lo - kBeyondListingSecs ||
                 candidates[snapped->candidate].start > listed_hi + kBeyondListingSecs) &&
                another_cut_between(listed_lo, listed_hi, expected, options.snap_window_secs, prev,
                                    candidates, snapped->candidate, options.cut_lead_secs,
                                    applause_db);
            // A gap the next track may open unheard in that holds a place the listing puts the
            // boundary, yet is cut clearly beyond all of them: the next track may open there,
            // under the gap's sound, as well as where the gap ends. So it may in a gap starting
            // no clearly later than those places, where faint sound runs through it up to a
            // track opening barely above that sound.
            const bool may_open_in_gap = [&] {
                if (!snapped || !(snapped->secs > listed_hi + kBeyondListingSecs)) return false;
                const Gap& gap = candidates[snapped->candidate];
                return (gap.start <= listed_hi && may_open_unheard_in(gap)) ||
                       (gap.start <= listed_hi + kBeyondListingSecs &&
                        opens_under_faint_sound(gap));
            }();
            if (beyond_listing || may_open_in_gap) snapped->confidence *= kDoubtFactor;
            if (snapped) {
                const bool flagged = snapped->confidence < options.min_confidence;
                laid.cuts.push_back({snapped->secs, snapped->confidence, flagged});
                laid.found[i] = snapped->doubtful ? Found::near_in_doubt : Found::near;
                laid.candidate[i] = snapped->candidate;
                if (!snapped->doubtful && !flagged) ++laid.sure;
                laid.confidence += snapped->confidence;
            } else {
                laid.cuts.push_back({expected, 0.0, options.min_confidence > 0.0});
            }
        }
        return laid;
    };

    // The listing spread over the side, unless counted from one end it lands clearly on more gaps
    // (one more may be chance: some gap lies near most places): a person sees the gaps fit the
    // listing so and trusts them. Where another way of laying it that lands about as well puts a
    // cut surely at another gap, the side may hold lead-in or run-out the scale spreads over every
    // track, or have lost listed music: that cut is a guess.
    std::array<LaidCuts, 3> ways{lay(Anchor::spread), lay(Anchor::from_start),
                                 lay(Anchor::from_end)};
    std::size_t chosen = 0;
    for (std::size_t w = 1; w < ways.size(); ++w) {
        const bool clearly_more = ways[w].sure >= ways[0].sure + kMoreSureCuts;
        if (clearly_more &&
            (chosen == 0 || ways[w].sure > ways[chosen].sure ||
             (ways[w].sure == ways[chosen].sure && ways[w].confidence > ways[chosen].confidence))) {
            chosen = w;
        }
    }
    LaidCuts& laid = ways[chosen];
    std::vector<PlacedCut>& cuts = laid.cuts;
    std::vector<Found>& found = laid.found;
    for (std::size_t i = 0; i < needed; ++i) {
        if (found[i] == Found::nowhere) continue;
        auto elsewhere = [&](const LaidCuts& other) {
            return &other != &laid && other.sure + kMoreSureCuts > laid.sure &&
                   other.found[i] == Found::near && !other.cuts[i].flagged &&
                   other.cuts[i].secs != cuts[i].secs &&
                   !same_pause(candidates, other.candidate[i], laid.candidate[i], applause_db);
        };
        if (std::any_of(ways.begin(), ways.end(), elsewhere)) {
            doubt(cuts[i], options);
        }
    }

    // Two neighbouring cuts at the two silences of what sounded like one pause: the listing puts a
    // short track between them, so each silence stands by itself, and one too weak for that is a
    // guess however well the pair stood out.
    for (std::size_t i = 0; i + 1 < needed; ++i) {
        const std::size_t a = laid.candidate[i];
        const std::size_t b = laid.candidate[i + 1];
        if (a == kNoGap || b == kNoGap || a == b || !same_pause(candidates, a, b, applause_db)) {
            continue;
        }
        for (const auto& [row, at] : {std::pair{i, a}, std::pair{i + 1, b}}) {
            if (judged_quality(candidates[at]) >= kWeakGapDb || found[row] != Found::near) continue;
            doubt(cuts[row], options);
            found[row] = Found::near_in_doubt;
        }
    }

    // A flagged cut that leaves the track before it out of its listed length may stand at the
    // wrong gap, and the listing may run off the recording from there, as where it puts a short
    // track inside applause. Laid on track by track from the cut before, the listing puts the
    // later boundaries where those lengths end instead. A later cut that this way lands surely at
    // another gap hangs on the doubtful cut: where that gap is the better one, the cuts up to it
    // move to where the listing laid on puts them, those before it still guesses; otherwise the
    // cut stays, a guess however clearly its own gap stands out.
    for (std::size_t i = 0; i + 1 < needed; ++i) {
        if (!cuts[i + 1].flagged || found[i + 1] == Found::nowhere ||
            listing_misfit(cuts[i + 1].secs - cuts[i].secs, durations[i + 1], scale) == 0.0) {
            continue;
        }
        double prev = cuts[i].secs;
        std::vector<SnappedCut> relay;
        for (std::size_t k = i + 1; k < needed; ++k) {
            const std::optional<SnappedCut> relaid =
                best_gap_near(prev + scale * durations[k], options.snap_window_secs, prev,
                              kInfinity, candidates, options.cut_lead_secs, applause_db);
            if (!relaid) break;
            relay.push_back(*relaid);
            prev = relaid->secs;
            const bool sure = !relaid->doubtful && relaid->confidence >= options.min_confidence;
            if (k == i + 1 || !sure || found[k] != Found::near ||
                same_pause(candidates, relaid->candidate, laid.candidate[k], applause_db)) {
                continue;
            }
            const bool better = judged_quality(candidates[relaid->candidate]) >
                                judged_quality(candidates[laid.candidate[k]]);
            const bool before_next = k + 1 == needed || relaid->secs < cuts[k + 1].secs;
            if (!better || !before_next) {
                doubt(cuts[k], options);
                found[k] = Found::near_in_doubt;
                continue;
            }
            for (std::size_t m = i + 1; m <= k; ++m) {
                const SnappedCut& at = relay[m - i - 1];
                cuts[m] = {at.secs, at.confidence, at.confidence < options.min_confidence};
                laid.candidate[m] = at.candidate;
                found[m] = Found::near;
                if (m < k) {
                    doubt(cuts[m], options);
                    found[m] = Found::near_in_doubt;
                }
            }
        }
    }

    // A wider search for the cuts the listing put far from any gap; whatever it finds is a guess.
    // A gap the listing puts nearer a neighbouring boundary that found none either is left to it.
    const double wide_window = std::max(options.snap_window_secs, kWideSnapWindowSecs);
    for (std::size_t i = 0; i < needed; ++i) {
        if (found[i] != Found::nowhere) continue;
        const double expected = laid.expected[i];
        auto between = [&](std::size_t neighbour, double fallback) {
            if (neighbour >= cuts.size()) return fallback;
            return found[neighbour] == Found::nowhere ? (cuts[neighbour].secs + expected) / 2.0
                                                      : cuts[neighbour].secs;
        };
        const double lo = i == 0 ? start_secs : between(i - 1, start_secs);
        const double hi = between(i + 1, placement_end);
        auto snapped = best_gap_near(expected, wide_window, lo, hi, candidates,
                                     options.cut_lead_secs, applause_db);
        if (snapped) {
            cuts[i] = {snapped->secs, snapped->confidence, true};
            found[i] = snapped->doubtful ? Found::wide_in_doubt : Found::wide;
            laid.candidate[i] = snapped->candidate;
        }
    }

    // A boundary with no gap anywhere near where the listing puts it, after a cut found near its
    // own place: a listed length too long may have carried that cut on to the next boundary's gap,
    // leaving the boundary none. So it may where a clear gap lies unclaimed before the cut, the
    // stretch from there to the cut fits the next track's listed length, and the one before it
    // holds at least half its own: the cut is then a guess however clearly its gap stands out.
    for (std::size_t i = 0; i + 1 < needed; ++i) {
        if (found[i + 1] != Found::nowhere || found[i] != Found::near) continue;
        const double from = i == 0 ? start_secs : cuts[i - 1].secs;
        auto own_boundary = [&](std::size_t j) {
            return same_pause(candidates, j, laid.candidate[i], applause_db) ||
                   (i > 0 && laid.candidate[i - 1] != kNoGap &&
                    same_pause(candidates, j, laid.candidate[i - 1], applause_db));
        };
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            const double point = cut_point(candidates[j], options.cut_lead_secs);
            if (point - from >= durations[i] / 2.0 && point < cuts[i].secs && !own_boundary(j) &&
                listing_misfit(cuts[i].secs - point, durations[i + 1], scale) == 0.0 &&
                judged_quality(candidates[j]) >= kWeakGapDb &&
                !pause_inside_live_track(candidates, j, applause_db)) {
                doubt(cuts[i], options);
                found[i] = Found::near_in_doubt;
                break;
            }
        }
    }

    // The listed lengths of a live side leave out the applause between its tracks, so the listing
    // counted from the side's start ends early, maybe at a pause inside the last track. When the
    // last track from its cut falls far short of its listed length, a later long gap where that
    // length ends is where the listing ends: the quiet music before it stays in the last track.
    if (ending_gap && !cuts.empty() && found.back() != Found::nowhere &&
        listing_misfit(placement_end - cuts.back().secs, durations.back(), scale) < 0.0) {
        for (const Gap& gap : gaps_within(gaps, placement_end, end_secs)) {
            if (gap.start > ending_gap->start && long_gap_before_audio(gap, end_secs) &&
                listing_misfit(gap.start - cuts.back().secs, durations.back(), scale) == 0.0) {
                end_listing_at(gap);
                break;
            }
        }
    }
    judge_against_listing(start_secs, placement_end, durations, scale, found, cuts, options);
    // Sound after the long gap about as long as the last listed track may be that track, with the
    // listing wrong about one before it: the long gap is then the last boundary. The cut placed
    // before it is a guess when its own gap is much shorter and stays above the groove noise, as a
    // dip inside a track does.
    if (ending_gap && !cuts.empty() &&
        listing_misfit(end_secs - hidden->start_secs, durations.back(), scale) == 0.0 &&
        laid.candidate.back() != kNoGap &&
        dip_beside_longer_gap(candidates[laid.candidate.back()], *ending_gap)) {
        doubt(cuts.back(), options);
    }
    // A side less than half or more than twice as long as its listing holds other music than the
    // listed tracks, such as a side of a whole-album file found in the wrong place: whatever gaps
    // its cuts found, none of them can be trusted.
    if (scale < 1.0 / kMostListingScale || scale > kMostListingScale) {
        for (PlacedCut& cut : cuts) doubt(cut, options);
    }
    enforce_spacing(start_secs, placement_end, cuts);
    return std::move(cuts);
}

// The best-path search over a side's candidate gaps (sorted by start): each candidate's cut point
// and gap score, and the score of a track's length against the side's average.
class PathSearch {
public:
    struct Path {
        std::vector<std::size_t> chosen;  // candidate indices in order; empty when none
        double score = -kInfinity;
    };
    static constexpr std::size_t kNoCandidate = std::numeric_limits<std::size_t>::max();

    // No path cuts at a candidate `barred` holds true for (none when it is empty).
    PathSearch(double start_secs, double end_secs, std::span<const Gap> candidates,
               std::size_t track_count, double cut_lead_secs, std::vector<bool> barred = {})
        : m_start(start_secs),
          m_end(end_secs),
          m_average((end_secs - start_secs) / static_cast<double>(track_count)),
          m_points(candidates.size()),
          m_gap_scores(candidates.size()),
          m_barred(std::move(barred)) {
        m_barred.resize(candidates.size(), false);
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            m_points[j] = cut_point(candidates[j], cut_lead_secs);
            // A gap between quiet pieces, down to the groove noise, weighs as a clear one would.
            m_gap_scores[j] =
                kGapScoreFactor *
                std::log(std::max(gap_strength(as_judged(candidates[j])), kMinStrength));
        }
    }

    // The `needed` candidates (fewer candidates than that: none) on the path that best balances
    // gap strength against plausible track lengths, never taking a candidate from `excluded` to
    // `excluded_last` (if any) for the cut of row `excluded_row`.
    Path best(std::size_t needed, std::size_t excluded_row = 0, std::size_t excluded = kNoCandidate,
              std::size_t excluded_last = kNoCandidate) const {
        excluded_last = std::max(excluded, excluded_last == kNoCandidate ? excluded : excluded_last);
        auto left_out = [&](std::size_t row, std::size_t j) {
            return m_barred[j] || (row == excluded_row && excluded <= j && j <= excluded_last);
        };
        const std::size_t count = m_points.size();
        // One row per cut; entries never reached keep minus infinity and no predecessor.
        constexpr std::size_t kUnreached = std::numeric_limits<std::size_t>::max();
        constexpr std::size_t kNoPredecessor = kUnreached - 1;
        std::vector<double> scores(needed * count, -kInfinity);
        std::vector<std::size_t> from(needed * count, kUnreached);
        auto cell = [count](std::size_t row, std::size_t j) { return row * count + j; };

        // Columns outermost, so every track-length score between two candidates is computed once
        // and shared by all rows: the rows then only add and compare.
        std::vector<double> lengths_to_j(count);
        for (std::size_t j = 0; j < count; ++j) {
            if (!left_out(0, j)) {
                scores[cell(0, j)] = m_gap_scores[j] + length_score(m_points[j] - m_start);
                from[cell(0, j)] = kNoPredecessor;
            }
            const std::size_t last_row = std::min(needed - 1, j);
            if (last_row == 0) continue;
            const double point = m_points[j];
            for (std::size_t i = 0; i < j; ++i) lengths_to_j[i] = length_score(point - m_points[i]);
            const double gap_score = m_gap_scores[j];
            for (std::size_t row = 1; row <= last_row; ++row) {
                if (left_out(row, j)) continue;
                double best = -kInfinity;
                std::size_t best_from = kUnreached;
                for (std::size_t i = row - 1; i < j; ++i) {
                    if (from[cell(row - 1, i)] == kUnreached) continue;
                    const double score = scores[cell(row - 1, i)] + gap_score + lengths_to_j[i];
                    if (best_from == kUnreached || score > best) {
                        best = score;
                        best_from = i;
                    }
                }
                if (best_from == kUnreached) continue;
                scores[cell(row, j)] = best;
                from[cell(row, j)] = best_from;
            }
        }

        const std::size_t last = needed - 1;
        std::size_t winner = kUnreached;
        Path path;
        for (std::size_t j = last; j < count; ++j) {
            if (from[cell(last, j)] == kUnreached) continue;
            const double total = scores[cell(last, j)] + length_score(m_end - m_points[j]);
            if (winner == kUnreached || !total_less(total, path.score)) {
                winner = j;
                path.score = total;
            }
        }
        if (winner == kUnreached) return {};

        path.chosen.resize(needed);
        std::size_t j = winner;
        for (std::size_t row = needed; row-- > 0;) {
            path.chosen[row] = j;
            if (row > 0) j = from[cell(row, j)];
        }
        return path;
    }

    // The part of a path's score its gaps give, without the lengths of the tracks between them.
    double gap_score(const Path& path) const {
        double total = 0.0;
        for (std::size_t j : path.chosen) total += m_gap_scores[j];
        return total;
    }

private:
    double length_score(double secs) const {
        const double spread = std::log(std::max(secs, kMinTrackSecs) / m_average) / kLengthSpread;
        return -0.5 * spread * spread;
    }

    double m_start;
    double m_end;
    double m_average;
    std::vector<double> m_points;
    std::vector<double> m_gap_scores;
    std::vector<bool> m_barred;
};

// Whether a gap stands out as clearly as one between two tracks does: it is long, deep, and parts
// sound of clearly different levels, where a piece resuming after a pause mostly comes back at
// the level it stopped.
bool clear_by_itself(const Gap& gap) {
    return gap.end - gap.start >= kClearGapSecs && gap_quality(gap) >= kWeakGapDb &&
           parts_different_sound(gap);
}

// Whether the path's cut at candidate `chosen[row]` is as sure as a gap found where a listing
// puts it: a long gap that every path cutting elsewhere for it (so that the tracks around it
// would be others) scores well below. A gap between sound of two kinds is measured only against
// the paths of `unlike_rivals`, which never cut at a gap heard to join one piece (a pause inside a
// track) unless the best path does; a gap heard to join one piece, against every path of `search`.
bool clear_without_listing(const PathSearch& search, const PathSearch& unlike_rivals,
                           const PathSearch::Path& path, std::size_t row,
                           std::span<const Gap> candidates, std::optional<float> applause_db) {
    // The silences on either side of one pause are one gap: a path cutting at the other parts the
    // same tracks, and the pause is as long as both with the sound between.
    const std::size_t taken = path.chosen[row];
    std::size_t first = taken;
    std::size_t last = taken;
    if (first > 0 && same_pause(candidates, first - 1, taken, applause_db)) --first;
    if (last + 1 < candidates.size() && same_pause(candidates, taken, last + 1, applause_db))
        ++last;
    if (candidates[last].end - candidates[first].start < kClearGapSecs) return false;
    Gap pause = candidates[first];
    pause.end = candidates[last].end;
    pause.after_db = candidates[last].after_db;
    pause.after_width_db = candidates[last].after_width_db;
    // Of two tracks, one is as often a short piece after a long one as the side's half: there the
    // lengths are no reason to be sure, and the gap must stand out by itself above every other,
    // and above every pause of two silences around a stretch clearly under the music, judged as
    // one gap: such a pause parts the tracks of a live record, its applause between them. A gap
    // heard to join one piece may as well be a pause inside either track.
    if (path.chosen.size() == 1) {
        if (joins_one_piece(pause)) return false;
        const PathSearch::Path other = search.best(1, row, first, last);
        if (!other.chosen.empty() &&
            search.gap_score(path) - search.gap_score(other) < kClearPathMargin) {
            return false;
        }
        const double quality = judged_quality(pause);
        for (std::size_t j = 0; j + 1 < candidates.size(); ++j) {
            if ((j >= first && j <= last) || (j + 1 >= first && j + 1 <= last) ||
                !bound_one_pause(candidates[j], candidates[j + 1], std::nullopt)) {
                continue;
            }
            if (joined_quality(candidates[j], candidates[j + 1]) >= quality - kListingRivalDb) {
                return false;
            }
        }
    }
    const PathSearch& rivals = joins_one_piece(pause) ? search : unlike_rivals;
    const PathSearch::Path rival = rivals.best(path.chosen.size(), row, first, last);
    if (rival.chosen.empty()) return true;
    // A lone silence heard to join one piece is no sure boundary where the best path cutting
    // elsewhere for it takes a gap that stands out by itself between two kinds of sound: of the
    // two, that gap looks the boundary, however much better the silence fits the side's track
    // lengths. Two silences around a stretch of applause or noise are a pause of their own.
    if (first == last && joins_one_piece(pause) &&
        clear_by_itself(candidates[rival.chosen[row]])) {
        return false;
    }
    return path.score - rival.score >= kClearPathMargin;
}

// Whether candidate `at` keeps faint sound where a neighbour `eligible` holds true for, a pause's
// length away, goes down to the groove noise, while the sound between the two is as loud as the
// music on one side, applause aside: that sound may be the quiet start of the next track as well
// as the quiet end of the last, and then the neighbour, the real silence, is the boundary.
template <class Eligible>
bool quieter_silence_beside(std::span<const Gap> candidates, std::size_t at,
                            std::optional<float> applause_db, const Eligible& eligible) {
    if (down_to_groove_noise(candidates[at])) return false;
    for (const std::size_t other : {at - 1, at + 1}) {
        if (other >= candidates.size() || !eligible(other) ||
            !down_to_groove_noise(candidates[other])) {
            continue;
        }
        const Gap& first = candidates[std::min(other, at)];
        const Gap& second = candidates[std::max(other, at)];
        const double stretch = second.start - first.end;
        if (stretch < kShortestStretchSecs || stretch > kLongestStretchSecs) continue;
        const float between = level_between(first, second);
        if (applause_db && between <= *applause_db + kApplauseSpreadDb) continue;
        if (between > std::min(first.before_db, second.after_db) - kStretchBelowMusicDb) {
            return true;
        }
    }
    return false;
}

// The first long gap late in the side with sound after it (candidates sorted by start): the gap
// that may end the listed tracks, with unlisted audio after it. None when there is none. With no
// listed total to tell where the tracks end, a gap is late when the audio after it fills no more
// than the side's last part: the gap itself, however long, is no part of that audio. On a live
// side a gap with applause after it is the pause before the next listed track.
std::optional<std::size_t> unlisted_ending(double start_secs, double end_secs,
                                           std::span<const Gap> candidates,
                                           std::optional<float> applause_db) {
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        const Gap& gap = candidates[j];
        const bool applause_after =
            j + 1 < candidates.size() && bound_applause(gap, candidates[j + 1], applause_db);
        if (gap.end >= start_secs + kHiddenAfterFraction * (end_secs - start_secs) &&
            long_gap_before_audio(gap, end_secs) && !applause_after) {
            return j;
        }
    }
    return std::nullopt;
}

// The longest stretch without a cut a count of cuts may pass: two tracks segued into one may lie
// in a longer one.
double longest_uncut_stretch(double start_secs, double end_secs, std::size_t track_count) {
    return kLongestUncutStretch * (end_secs - start_secs) / static_cast<double>(track_count);
}

// Marks the cuts at `points` (in time order) reached from the side's end across cuts `clear`
// holds true for (by index), and across no stretch without a cut longer than `longest`.
template <class Clear>
void count_from_end(std::span<const double> points, double end_secs, double longest,
                    const Clear& clear, std::vector<bool>& counted) {
    double stretch_end = end_secs;
    for (std::size_t k = points.size(); k-- > 0;) {
        if (stretch_end - points[k] > longest || !clear(k)) break;
        counted[k] = true;
        stretch_end = points[k];
    }
}

// Which gaps (sorted by start, each of them a cut) are surely the boundaries their count makes
// them, where some gap may be a pause inside a track and a segue may hide a boundary elsewhere:
// those reached from the side's start or end across gaps clear by themselves only, and across no
// stretch long enough to hold two tracks, where the hidden boundary may lie.
std::vector<bool> counted_from_either_end(double start_secs, double end_secs,
                                          std::span<const Gap> gaps, std::size_t track_count,
                                          double cut_lead_secs) {
    // Where every gap is clear by itself, no segue hides a boundary: no stretch is too long.
    const bool all_clear = std::all_of(gaps.begin(), gaps.end(), clear_by_itself);
    const double longest =
        all_clear ? kInfinity : longest_uncut_stretch(start_secs, end_secs, track_count);
    const double shortest =
        kShortestTrack * (end_secs - start_secs) / static_cast<double>(track_count);
    std::vector<double> points;
    for (const Gap& gap : gaps) points.push_back(cut_point(gap, cut_lead_secs));
    // A gap parting off a stretch too short for a track may be a pause in a quiet opening or
    // ending, with the boundary hidden in a segue elsewhere.
    auto clear = [&](std::size_t k) {
        const double before = points[k] - (k == 0 ? start_secs : points[k - 1]);
        const double after = (k + 1 < points.size() ? points[k + 1] : end_secs) - points[k];
        return clear_by_itself(gaps[k]) && std::min(before, after) >= shortest;
    };
    std::vector<bool> counted(gaps.size(), false);
    double stretch_start = start_secs;
    for (std::size_t k = 0; k < gaps.size(); ++k) {
        if (points[k] - stretch_start > longest || !clear(k)) break;
        counted[k] = true;
        stretch_start = points[k];
    }
    count_from_end(points, end_secs, longest, clear, counted);
    return counted;
}

// A long gap late in the side, with sound after it, may end the listed tracks as it does before
// hidden audio on a listed side. When the candidates (sorted by start) hold one, the cut points the
// best path would take if the side ended at it; none when it holds none.
std::optional<std::vector<double>> cuts_before_unlisted_audio(double start_secs, double end_secs,
                                               std::span<const Gap> candidates,
                                               std::size_t track_count, double cut_lead_secs,
                                               std::optional<float> applause_db) {
    const std::optional<std::size_t> ending_at =
        unlisted_ending(start_secs, end_secs, candidates, applause_db);
    if (!ending_at) return std::nullopt;
    const auto ending = candidates.begin() + static_cast<std::ptrdiff_t>(*ending_at);
    const std::span<const Gap> before(candidates.begin(), ending);
    std::vector<double> points;
    if (before.size() <= track_count - 1) {
        for (const Gap& gap : before) points.push_back(cut_point(gap, cut_lead_secs));
        return points;
    }
    const PathSearch search(start_secs, ending->start, before, track_count, cut_lead_secs);
    for (std::size_t j : search.best(track_count - 1).chosen) {
        points.push_back(cut_point(before[j], cut_lead_secs));
    }
    return points;
}

std::vector<PlacedCut> place_without_durations(double start_secs, double end_secs,
                                               std::span<const Gap> gaps, std::size_t track_count,
                                               const PlacementOptions& options) {
    std::vector<Gap> candidates = gaps_within(gaps, start_secs, end_secs);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Gap& a, const Gap& b) { return sooner(a.start, b.start); });
    const std::size_t needed = track_count - 1;
    const std::optional<float> applause_db = live_applause_db(candidates, needed);

    // A long gap late in the side before audio too short for a track of the side is what a hidden
    // track follows: the listed tracks end at it, where gaps enough for them lie before it, and the
    // audio after it stays with the last of them. Where the count over the whole side would put a
    // cut elsewhere, that cut is a guess.
    if (candidates.size() > needed && needed > 0) {
        const double average = (end_secs - start_secs) / static_cast<double>(track_count);
        const std::optional<std::size_t> ending =
            unlisted_ending(start_secs, end_secs, candidates, applause_db);
        if (ending && *ending >= needed &&
            end_secs - candidates[*ending].end < kHiddenTailShare * average) {
            std::vector<PlacedCut> cuts = place_without_durations(
                start_secs, candidates[*ending].start, gaps, track_count, options);
            const PathSearch whole(start_secs, end_secs, candidates, track_count,
                                   options.cut_lead_secs);
            const std::vector<std::size_t> chosen = whole.best(needed).chosen;
            for (std::size_t k = 0; k < cuts.size(); ++k) {
                if (k < chosen.size() &&
                    cut_point(candidates[chosen[k]], options.cut_lead_secs) == cuts[k].secs) {
                    continue;
                }
                cuts[k].confidence = std::min(cuts[k].confidence, kPathConfidence);
                cuts[k].flagged = true;
            }
            return cuts;
        }
    }

    std::vector<PlacedCut> cuts;
    cuts.reserve(std::max(needed, candidates.size()));
    auto add = [&](const Gap& gap) {
        cuts.push_back({cut_point(gap, options.cut_lead_secs),
                        kPathConfidence * depth_factor(as_judged(gap)), true});
    };
    if (candidates.size() < needed) {
        for (const Gap& gap : candidates) add(gap);
    } else if (candidates.size() == needed) {
        // As many gaps as boundaries: each gap is a cut. A pause inside a track looks like a gap
        // and a segue leaves none, so with one of each on the side the same gaps would part other
        // tracks. The cuts are all sure when every gap is clear by itself and none parts off a
        // stretch too short for a track; otherwise those counted from either end up to the first
        // gap that is not, or to a stretch that may hide a boundary. A gap that barely stands out
        // may be a dip inside a track; a long gap late in the side may end the tracks before
        // unlisted audio, and then none is sure.
        const bool may_end_early =
            unlisted_ending(start_secs, end_secs, candidates, applause_db).has_value();
        const std::vector<bool> counted =
            may_end_early ? std::vector<bool>(candidates.size(), false)
                          : counted_from_either_end(start_secs, end_secs, candidates, track_count,
                                                    options.cut_lead_secs);
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const Gap& gap = candidates[k];
            add(gap);
            if (counted[k]) {
                cuts.back().confidence = depth_factor(as_judged(gap));
                cuts.back().flagged = cuts.back().confidence < options.min_confidence;
            }
        }
    } else {
        // A live record's tracks are parted by applause: no path cuts at a gap with none beside
        // it while pauses enough for every boundary are left (the silences around one applause
        // are one pause). Nor at a dip inside loud music, on a side of any kind.
        auto inside_a_track = [&](std::size_t j) {
            return pause_inside_live_track(candidates, j, applause_db) ||
                   (!applause_db && dip_in_loud_music(candidates[j]));
        };
        std::vector<bool> no_boundary(candidates.size());
        std::size_t pauses_left = 0;
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            no_boundary[j] = inside_a_track(j);
            if (!no_boundary[j] && !(j > 0 && same_pause(candidates, j - 1, j, applause_db))) {
                ++pauses_left;
            }
        }
        if (pauses_left < needed) no_boundary.assign(candidates.size(), false);
        const PathSearch search(start_secs, end_secs, candidates, track_count,
                                options.cut_lead_secs, no_boundary);
        const PathSearch::Path path = search.best(needed);
        std::vector<bool> barred(candidates.size());
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            barred[j] = no_boundary[j] ||
                        (joins_one_piece(candidates[j]) &&
                         std::find(path.chosen.begin(), path.chosen.end(), j) == path.chosen.end());
        }
        const PathSearch unlike_rivals(start_secs, end_secs, candidates, track_count,
                                       options.cut_lead_secs, std::move(barred));
        // Rival paths cost a search each: among many candidates the cuts stay guesses.
        const bool judged = candidates.size() <= kMostJudgedCandidates;
        const std::optional<std::vector<double>> cuts_if_unlisted =
            judged ? cuts_before_unlisted_audio(start_secs, end_secs, candidates, track_count,
                                                options.cut_lead_secs, applause_db)
                   : std::nullopt;
        // Which boundary a cut is, is the count of cuts before it: after a guess, which may be a
        // pause inside a track while a segue or a faint gap hides a boundary further on, every
        // later cut may be one boundary off, however clearly its own gap stands out. The count
        // runs from the side's start, as the listing does, and from its end where no unlisted
        // audio may lie there; a stretch without a cut far longer than the side's tracks may hide
        // a boundary, so the count from the end stops at one, and either count stops at a long
        // stretch that a gap the path passed over would part into two tracks.
        const std::size_t rows = path.chosen.size();
        auto clear = [&](std::size_t row) {
            return judged && !inside_a_track(path.chosen[row]) &&
                   clear_without_listing(search, unlike_rivals, path, row, candidates, applause_db);
        };
        std::vector<double> points;
        for (const std::size_t j : path.chosen) {
            points.push_back(cut_point(candidates[j], options.cut_lead_secs));
        }
        // The stretch up to the path's cut at `row` (up to the side's end when `row` is `rows`)
        // may be two tracks when it is long and a gap the path passed over in it, other than a
        // pause inside a track, would part it into two tracks of plausible length.
        const double average = (end_secs - start_secs) / static_cast<double>(track_count);
        auto parted_stretch = [&](std::size_t row) {
            const double from = row == 0 ? start_secs : points[row - 1];
            const double to = row == rows ? end_secs : points[row];
            if (to - from <= kPartedStretch * average) return false;
            const std::size_t first = row == 0 ? 0 : path.chosen[row - 1] + 1;
            const std::size_t last = row == rows ? candidates.size() : path.chosen[row];
            for (std::size_t j = first; j < last; ++j) {
                const double at = cut_point(candidates[j], options.cut_lead_secs);
                if (!inside_a_track(j) && std::min(at - from, to - at) >= kShortestPart * average) {
                    return true;
                }
            }
            return false;
        };
        std::vector<bool> counted(rows, false);
        for (std::size_t row = 0; row < rows; ++row) {
            // The same boundary whether or not the side ends early: the same cut at the same count.
            const bool kept_if_unlisted =
                !cuts_if_unlisted ||
                (row < cuts_if_unlisted->size() && (*cuts_if_unlisted)[row] == points[row]);
            if (!kept_if_unlisted || parted_stretch(row) || !clear(row)) break;
            counted[row] = true;
        }
        if (!cuts_if_unlisted) {
            count_from_end(points, end_secs,
                           longest_uncut_stretch(start_secs, end_secs, track_count),
                           [&](std::size_t row) {
                               return !parted_stretch(row + 1) && (counted[row] || clear(row));
                           },
                           counted);
        }
        for (std::size_t row = 0; row < rows; ++row) {
            const Gap& gap = candidates[path.chosen[row]];
            add(gap);
            // A dip that neither goes down to the groove noise nor stands well out of the music
            // is where two pieces cross: it may well be the boundary it is counted as, but the
            // next piece may start anywhere in it. A silence beside applause stands out as its
            // pause does, unless the sound after it is quieter than the pause's: the next piece
            // then opens under the applause's level, and may start anywhere in the silence.
            const std::size_t at = path.chosen[row];
            const bool opens_under_pause = at > 0 &&
                                           same_pause(candidates, at - 1, at, applause_db) &&
                                           gap.after_db < level_between(candidates[at - 1], gap);
            const bool crossing =
                judged_depth(gap) < kWeakGapDb &&
                (!bounds_pause(candidates, at, applause_db) || opens_under_pause);
            // Without a listing, only the other silence of its own pause may be the boundary.
            auto same_pause_as_cut = [&](std::size_t other) {
                return same_pause(candidates, other, at, applause_db);
            };
            if (counted[row] && !crossing &&
                !quieter_silence_beside(candidates, at, applause_db, same_pause_as_cut)) {
                cuts.back().confidence = depth_factor(as_judged(gap));
                cuts.back().flagged = cuts.back().confidence < options.min_confidence;
            }
        }
    }

    auto by_position = [](const PlacedCut& a, const PlacedCut& b) {
        return sooner(a.secs, b.secs);
    };
    // Too few usable gaps: split the longest stretch left until every boundary has a cut.
    while (cuts.size() < needed) {
        std::stable_sort(cuts.begin(), cuts.end(), by_position);
        std::vector<double> stretch_ends;
        stretch_ends.reserve(cuts.size() + 2);
        stretch_ends.push_back(start_secs);
        for (const PlacedCut& cut : cuts) stretch_ends.push_back(cut.secs);
        stretch_ends.push_back(end_secs);
        SONDREL_ASSERT(stretch_ends.size() >= 2, "at least one stretch");
        std::size_t longest = 0;
        for (std::size_t k = 1; k + 1 < stretch_ends.size(); ++k) {
            const double length = stretch_ends[k + 1] - stretch_ends[k];
            if (!total_less(length, stretch_ends[longest + 1] - stretch_ends[longest])) longest = k;
        }
        cuts.push_back({(stretch_ends[longest] + stretch_ends[longest + 1]) / 2.0, 0.0, true});
    }

    std::stable_sort(cuts.begin(), cuts.end(), by_position);
    enforce_spacing(start_secs, end_secs, cuts);
    return cuts;
}

}  // namespace

double cut_point(const Gap& gap, double cut_lead_secs) {
    return std::max(gap.start, gap.end - gap.early_secs - cut_lead_secs);
}

double gap_midpoint(const Gap& gap) {
    return (gap.start + gap.end) / 2.0;
}

double depth_factor(const Gap& gap) {
    return static_cast<double>(std::clamp(gap.depth / 20.0f, 0.0f, 1.0f));
}

double gap_strength(const Gap& gap) {
    return (gap.end - gap.start) * depth_factor(gap);
}

std::vector<Gap> gaps_within(std::span<const Gap> gaps, double lo, double hi) {
    std::vector<Gap> inside;
    for (const Gap& gap : gaps) {
        if (lo < gap.start && gap.end < hi) inside.push_back(gap);
    }
    return inside;
}

double gap_quality(const Gap& gap) {
    const double length =
        std::clamp(gap.end - gap.start, kShortestQualitySecs, kLongestQualitySecs);
    return static_cast<double>(gap.depth) + kLengthDbPerDecade * std::log10(length);
}

std::optional<SnappedCut> best_gap_near(double expected, double window, double lo, double hi,
                                        std::span<const Gap> candidates, double cut_lead_secs,
                                        std::optional<float> applause_db) {
    auto near = [&](const Gap& gap) {
        const double point = cut_point(gap, cut_lead_secs);
        return lo < point && point < hi &&
               distance_to_expected(gap, expected, window, cut_lead_secs) <= window;
    };
    // On a live record a pause inside a piece takes no cut while a pause between tracks, where
    // the applause is, lies near the listing's time: nor is it a rival to one.
    auto inside_live_track = [&](const Gap& gap) {
        return pause_inside_live_track(
            candidates, static_cast<std::size_t>(&gap - candidates.data()), applause_db);
    };
    const bool pause_between_tracks_near = std::any_of(
        candidates.begin(), candidates.end(),
        [&](const Gap& gap) { return near(gap) && !inside_live_track(gap); });
    auto qualifies = [&](const Gap& gap) {
        return near(gap) && !(pause_between_tracks_near && inside_live_track(gap));
    };
    // A gap bounding a pause with a neighbour is judged as the whole pause: its quality is that of
    // one gap from the first silence's start to the second's end, as deep as the deeper of them.
    // A silence shared with another pause (`apart_from`'s) does not lend its pause to this one.
    auto pause_quality = [&](const Gap& gap, std::optional<std::size_t> apart_from) {
        const auto at = static_cast<std::size_t>(&gap - candidates.data());
        double quality = judged_quality(gap);
        for (const std::size_t other : {at - 1, at + 1}) {
            if (other >= candidates.size() || !same_pause(candidates, other, at, applause_db) ||
                (apart_from && same_pause(candidates, other, *apart_from, applause_db))) {
                continue;
            }
            quality = std::max(quality, joined_quality(candidates[std::min(other, at)],
                                                       candidates[std::max(other, at)]));
        }
        return quality;
    };
    const Gap* best = nullptr;
    double best_quality = 0.0;
    double best_own_quality = 0.0;
    double best_distance = 0.0;
    for (const Gap& gap : candidates) {
        if (!qualifies(gap)) continue;
        const double quality = pause_quality(gap, std::nullopt);
        // Of one pause's silences, a long silence ending near the expected cut takes it: the
        // quiet sound after it opens the next track, not a dip inside that track's opening.
        const double own_quality =
            long_silence_ending_near(gap, expected, window, cut_lead_secs) ? kInfinity
                                                                           : judged_quality(gap);
        const double distance = distance_to_expected(gap, expected, window, cut_lead_secs);
        // Best quality first; of one pause's silences the better one; then nearest; a later
        // candidate wins a full tie.
        const bool better =
            best == nullptr || total_less(best_quality, quality) ||
            (!total_less(quality, best_quality) &&
             (total_less(best_own_quality, own_quality) ||
              (!total_less(own_quality, best_own_quality) && distance <= best_distance)));
        if (better) {
            best = &gap;
            best_quality = quality;
            best_own_quality = own_quality;
            best_distance = distance;
        }
    }
    if (best == nullptr) return std::nullopt;

    // A weak gap, another gap nearly as good, a much longer one, sound the gap's end was moved
    // past, faint sound throughout a short gap or under the next track's opening, or music going
    // on past it to where the sound changes makes the choice a guess. The silence on the other
    // side of the same pause is no rival by its quality: either parts the same tracks.
    const auto best_at = static_cast<std::size_t>(best - candidates.data());
    const double best_length = best->end - best->start;
    const bool rivalled = std::any_of(candidates.begin(), candidates.end(), [&](const Gap& gap) {
        if (&gap == best || !qualifies(gap)) return false;
        const double length = gap.end - gap.start;
        const auto at = static_cast<std::size_t>(&gap - candidates.data());
        return (pause_quality(gap, best_at) >= best_quality - kRivalDb &&
                !same_pause(candidates, at, best_at, applause_db)) ||
               (length >= kMuchLongerFactor * best_length && length >= kMuchLongerSecs &&
                !same_pause(candidates, at, best_at, applause_db));
    });
    // A silence holding the listing's time, much longer than the chosen one and better by itself,
    // rivals it even as the other silence of its pause: the chosen one won by the quality of a
    // pause, and a dip inside the music beside a quiet stretch passes for a pause as well.
    const bool outdone_at_listing = std::any_of(
        candidates.begin(), candidates.end(), [&](const Gap& gap) {
            const double length = gap.end - gap.start;
            return &gap != best && qualifies(gap) && gap.start <= expected &&
                   expected <= gap.end && length >= kMuchLongerFactor * best_length &&
                   length >= kMuchLongerSecs && judged_quality(gap) > judged_quality(*best);
        });
    // How far a gap's middle or its cut, whichever is nearer, lies from the listing's time.
    auto nearness = [&](const Gap& gap) {
        return std::min(distance_to_expected(gap, expected, window, cut_lead_secs),
                        std::abs(cut_point(gap, cut_lead_secs) - expected));
    };
    // A gap at the listing's time, as long as the chosen one, rivals it from further down where
    // it lies clearly away from that time: where a record's quiet passages leave many gaps
    // alike, the listing tells them apart.
    auto from_listing = [&](const Gap& gap) {
        return std::max({0.0, gap.start - expected, expected - gap.end});
    };
    // Whether another candidate, not of the chosen one's pause, that `where` holds true for comes
    // within `kListingRivalDb` of its quality.
    auto rivalled_where = [&](const auto& where) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const Gap& gap) {
            const auto at = static_cast<std::size_t>(&gap - candidates.data());
            return &gap != best && qualifies(gap) && where(gap) &&
                   !same_pause(candidates, at, best_at, applause_db) &&
                   pause_quality(gap, best_at) >= best_quality - kListingRivalDb;
        });
    };
    const bool rivalled_at_listing =
        from_listing(*best) > kBeyondListingSecs && rivalled_where([&](const Gap& gap) {
            return from_listing(gap) <= kBeyondListingSecs && gap.end - gap.start >= best_length;
        });
    // A gap taken at the far end of the window rivals one clearly nearer the listing's time from
    // further down: the quality that carried it so far is no clear choice.
    const bool rivalled_nearer =
        nearness(*best) > kFarInWindow * window && rivalled_where([&](const Gap& gap) {
            return nearness(gap) + kBeyondListingSecs <= nearness(*best);
        });
    // Of a pause's two silences the one farther from the listing's time was taken, yet the sound
    // between them is as loud as the music on one side: it may open the next track as well as
    // close the last, and then the other silence is the boundary.
    bool other_side_of_pause = false;
    // A dip that stands out only as one silence of such a pause is as weak as it is alone: the
    // sound between may be the next track's quiet start, crossing from the last one's end. So it
    // is where the other silence lies too far from the listing's time to take the cut itself.
    bool weak_but_for_music = false;
    for (const std::size_t other : {best_at - 1, best_at + 1}) {
        if (other >= candidates.size() || !same_pause(candidates, other, best_at, applause_db)) {
            continue;
        }
        const Gap& first = candidates[std::min(other, best_at)];
        const Gap& second = candidates[std::max(other, best_at)];
        const float between = level_between(first, second);
        if (applause_db && between <= *applause_db + kApplauseSpreadDb) continue;
        const float quieter_music = std::min(first.before_db, second.after_db);
        if (between > quieter_music - kStretchBelowMusicDb && qualifies(candidates[other]) &&
            nearness(candidates[other]) + kNearerPauseSideSecs < nearness(*best)) {
            other_side_of_pause = true;
        }
        if (between > quieter_music - kAlikeLevelDb && judged_quality(*best) < kWeakGapDb) {
            weak_but_for_music = true;
        }
    }
    // A silence keeping faint sound beside one near the listing's time that goes down to the
    // groove noise may lie inside the next track's quiet start or the last one's quiet end.
    const bool quieter_silence_near = quieter_silence_beside(
        candidates, best_at, applause_db,
        [&](std::size_t other) { return qualifies(candidates[other]); });
    // A silence of a pause is judged with the pause: faint sound in it is no sign by itself.
    const bool faint_dip =
        (faint_sound_throughout(*best) || opens_under_faint_sound(*best)) &&
        !bounds_pause(candidates, best_at, applause_db);
    const bool doubtful = rivalled || outdone_at_listing || rivalled_at_listing ||
                          rivalled_nearer || other_side_of_pause || weak_but_for_music ||
                          faint_dip || quieter_silence_near ||
                          piece_goes_on_past(candidates, best_at, qualifies, applause_db) ||
                          best_quality < kWeakGapDb || best->end_uncertain;
    // A silence bounding one pause with its neighbour stands out as deep as the pause does.
    float pause_depth = judged_depth(*best);
    for (const std::size_t other : {best_at - 1, best_at + 1}) {
        if (other < candidates.size() && same_pause(candidates, other, best_at, applause_db)) {
            pause_depth = std::max(pause_depth, judged_depth(candidates[other]));
        }
    }
    Gap pause = *best;
    pause.depth = pause_depth;
    // The cut is as far from the listing's time as its gap's middle or the cut itself, whichever
    // is nearer: a long gap ending where the listing puts the next track is no guess.
    const double confidence = (1.0 - 0.5 * nearness(*best) / window) * depth_factor(pause);
    return SnappedCut{cut_point(*best, cut_lead_secs),
                      doubtful ? kDoubtFactor * confidence : confidence, doubtful, best_at};
}

void enforce_spacing(double start_secs, double end_secs, std::vector<PlacedCut>& cuts) {
    if (cuts.empty()) return;
    const double spacing =
        std::min(kMaxSpacingSecs, (end_secs - start_secs) / static_cast<double>(cuts.size() + 1));
    std::vector<double> before(cuts.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) before[i] = cuts[i].secs;

    double prev = start_secs;
    for (PlacedCut& cut : cuts) {
        cut.secs = std::max(cut.secs, prev + spacing);
        prev = cut.secs;
    }
    double next = end_secs;
    for (std::size_t i = cuts.size(); i-- > 0;) {
        cuts[i].secs = std::min(cuts[i].secs, next - spacing);
        next = cuts[i].secs;
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        if (cuts[i].secs != before[i]) {
            cuts[i].confidence = 0.0;
            cuts[i].flagged = true;
        }
    }
}

namespace {

// The listed lengths, with one missing among several filled in, and how many are still missing
// (0 where none is left).
struct KnownLengths {
    std::vector<double> secs;
    std::size_t missing = 0;
};

KnownLengths known_lengths(double start_secs, double end_secs,
                           std::span<const std::optional<double>> durations) {
    const std::size_t track_count = durations.size();
    std::vector<double> known;
    known.reserve(track_count);
    std::size_t missing_at = track_count;
    std::size_t missing = 0;
    for (std::size_t i = 0; i < track_count; ++i) {
        if (durations[i]) {
            known.push_back(*durations[i]);
        } else {
            ++missing;
            missing_at = i;
            known.push_back(0.0);
        }
    }
    // One missing length among several is whatever the others leave of the side.
    if (track_count >= 2 && missing == 1) {
        double sum = 0.0;
        for (std::size_t i = 0; i < track_count; ++i) {
            if (i != missing_at) sum += known[i];
        }
        const double remainder = (end_secs - start_secs) - sum;
        if (remainder > 0.0) {
            known[missing_at] = remainder;
            missing = 0;
        }
    }
    return {std::move(known), missing};
}

}  // namespace

bool places_without_lengths(double start_secs, double end_secs,
                            std::span<const std::optional<double>> durations) {
    return known_lengths(start_secs, end_secs, durations).missing > 0 && durations.size() >= 2;
}

CutPlacement place_cuts(double start_secs, double end_secs, std::span<const Gap> gaps,
                        std::span<const std::optional<double>> durations,
                        const PlacementOptions& options) {
    CutPlacement placement;
    placement.start_secs = start_secs;
    placement.end_secs = end_secs;
    const std::size_t track_count = durations.size();
    const KnownLengths known = known_lengths(start_secs, end_secs, durations);

    if (known.missing == 0) {
        placement.cuts = place_with_durations(start_secs, end_secs, gaps, known.secs, options,
                                              placement.hidden, placement.end_secs);
    } else if (track_count >= 2) {
        placement.cuts = place_without_durations(start_secs, end_secs, gaps, track_count, options);
    }
    // A lone track without a listed length needs no cuts, and the gaps inside it say nothing.
    return placement;
}

}  // namespace sondrel
