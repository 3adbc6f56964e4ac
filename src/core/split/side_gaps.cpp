#include "core/split/side_gaps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/split/cuts.hpp"
#include "core/split/tuning.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// A stretch between two neighbouring silences a pause's length apart, and the place it belongs to:
// stretches that follow one another across single silences are one place.
struct Stretch {
    float level;
    std::size_t place;
};

// The stretches between neighbouring candidates a pause's length apart (`every`), and of them
// those clearly quieter than the music beside them (`below_music`).
struct Stretches {
    std::vector<Stretch> every;
    std::vector<Stretch> below_music;
};

Stretches stretches_between(const SideGaps& side) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    Stretches found;
    std::size_t place = 0;
    std::size_t last_later = kNone;
    for (std::size_t j = 0; j + 1 < side.size(); ++j) {
        const Gap& earlier = side[j];
        const Gap& later = side[j + 1];
        if (!pause_apart(earlier, later)) continue;
        if (j != last_later) ++place;
        last_later = j + 1;
        found.every.push_back({level_between(earlier, later), place});
        if (side.bound_one_pause(earlier, later) || sounds_like_applause(earlier)) {
            found.below_music.push_back(found.every.back());
        }
    }
    return found;
}

std::vector<float> levels_of(const std::vector<Stretch>& stretches) {
    std::vector<float> levels;
    for (const Stretch& s : stretches) levels.push_back(s.level);
    return levels;
}

// The places where a stretch sounds like `median`.
std::size_t places_alike(const std::vector<Stretch>& stretches, float median) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t count = 0;
    std::size_t counted = kNone;
    for (const Stretch& s : stretches) {
        if (std::abs(s.level - median) > kApplauseSpreadDb || s.place == counted) continue;
        ++count;
        counted = s.place;
    }
    return count;
}

// The loudest applause sounding like `median`, where such stretches below the music part the
// tracks at places enough and stretches alike lie at half the boundaries or more.
std::optional<float> applause_at(const Stretches& found, float median, std::size_t boundaries) {
    float loudest = kSilenceDb;
    for (const Stretch& s : found.below_music) {
        if (std::abs(s.level - median) <= kApplauseSpreadDb) loudest = std::max(loudest, s.level);
    }
    if (places_alike(found.below_music, median) >= kFewestLivePauses &&
        2 * places_alike(found.every, median) >= boundaries) {
        return loudest;
    }
    return std::nullopt;
}

}  // namespace

bool sound_heard_around(const Gap& gap) {
    return gap.before_db > kSilenceDb && gap.after_db > kSilenceDb;
}

bool sounds_alike(const Gap& gap) {
    const float level_apart = std::abs(gap.before_db - gap.after_db);
    if (!gap.before_width_db || !gap.after_width_db) return level_apart <= kSameSoundDb;
    const float before = *gap.before_width_db;
    const float after = *gap.after_width_db;
    if (std::abs(before - after) > kAlikeWidthDb) return false;
    const bool stereo = before > kMonoWidthDb && after > kMonoWidthDb;
    return level_apart <= (stereo ? kAlikeLevelDb : kSameSoundDb);
}

bool parts_different_sound(const Gap& gap) {
    return sound_heard_around(gap) && !sounds_alike(gap);
}

bool joins_one_piece(const Gap& gap) {
    return sound_heard_around(gap) && sounds_alike(gap);
}

bool down_to_groove_noise(const Gap& gap) {
    return gap.above_floor_db && *gap.above_floor_db <= kAtGrooveNoiseDb &&
           sound_heard_around(gap) &&
           std::min(gap.before_db, gap.after_db) >= gap.noise_db + kHeardOverNoiseDb;
}

float judged_depth(const Gap& gap) {
    return down_to_groove_noise(gap) ? std::max(gap.depth, static_cast<float>(kWeakGapDb))
                                     : gap.depth;
}

Gap as_judged(const Gap& gap) {
    Gap judged = gap;
    judged.depth = judged_depth(gap);
    return judged;
}

double judged_quality(const Gap& gap) {
    return gap_quality(as_judged(gap));
}

double joined_quality(const Gap& first, const Gap& second) {
    return gap_quality(
        {first.start, second.end, std::max(judged_depth(first), judged_depth(second))});
}

bool faint_sound_in(const Gap& gap) {
    return gap.above_floor_db && *gap.above_floor_db >= kFaintDipOverNoiseDb;
}

bool dip_in_loud_music(const Gap& gap) {
    return faint_sound_in(gap) &&
           std::min(gap.before_db, gap.after_db) >= gap.noise_db + kLoudAroundDipDb;
}

bool opens_barely_above(const Gap& gap) {
    return gap.after_db < gap.noise_db + kLoudAroundDipDb;
}

bool opens_under_faint_sound(const Gap& gap) {
    return faint_sound_in(gap) && opens_barely_above(gap);
}

bool may_open_unheard_in(const Gap& gap) {
    const bool above_groove_noise = gap.above_floor_db && *gap.above_floor_db > kAtGrooveNoiseDb;
    return faint_sound_in(gap) ||
           (above_groove_noise && gap.early_secs < kSwellHeldSecs && opens_barely_above(gap));
}

bool faint_sound_throughout(const Gap& gap) {
    return gap.end - gap.start < kFaintDipSecs && faint_sound_in(gap);
}

bool dip_beside_longer_gap(const Gap& gap, const Gap& longer) {
    const double length = gap.end - gap.start;
    const double longer_length = longer.end - longer.start;
    return gap.above_floor_db && *gap.above_floor_db > kAtGrooveNoiseDb &&
           longer_length >= kMuchLongerFactor * length && longer_length >= kMuchLongerSecs;
}

bool long_gap_before_audio(const Gap& gap, double end_secs) {
    return gap.end - gap.start >= kHiddenMinGapSecs && end_secs - gap.end >= kHiddenMinAudioSecs;
}

bool clear_by_itself(const Gap& gap) {
    return gap.end - gap.start >= kClearGapSecs && gap_quality(gap) >= kWeakGapDb &&
           parts_different_sound(gap);
}

float level_between(const Gap& earlier, const Gap& later) {
    return std::max(earlier.after_db, later.before_db);
}

bool clearly_below_music(const Gap& earlier, const Gap& later, float music) {
    return level_between(earlier, later) <= music - kStretchBelowMusicDb;
}

bool clearly_below_quieter_music(const Gap& earlier, const Gap& later) {
    return clearly_below_music(earlier, later, std::min(earlier.before_db, later.after_db));
}

bool sounds_like_applause(const Gap& earlier) {
    return earlier.treble_after && earlier.treble_after->share_db >= kApplauseTrebleDb &&
           std::abs(earlier.treble_after->width_db) <= kApplauseTrebleWidthDb;
}

bool pause_apart(const Gap& earlier, const Gap& later) {
    const double stretch = later.start - earlier.end;
    return stretch >= kShortestStretchSecs && stretch <= kLongestStretchSecs;
}

// The chord, ringing out, measures quieter than the music before the stop; it is judged only unlike
// the next track's opening, which it would be were it the first notes of that track.
bool final_chord_between(const Gap& stop, const Gap& later) {
    const double stop_secs = stop.end - stop.start;
    return stop_secs < kChordStopSecs && later.start - stop.end <= kFinalChordSecs &&
           later.end - later.start >= stop_secs && down_to_groove_noise(later) &&
           later.after_db <= stop.before_db - kQuieterAfterChordDb &&
           level_between(stop, later) > later.after_db + kAlikeLevelDb;
}

// Quiet passages inside tracks may sit between two silences too, but the applause of one record
// sounds alike at every boundary. Where the music fades out or in as quiet as the applause, the
// stretch between the silences stands no lower than the music, yet sounds like the applause heard
// elsewhere: it shows applause at its boundary too. One pause below the music may be a quiet
// opening rather than applause: the level most stretches between silences share then tells which
// of those pauses are applause.
SideGaps SideGaps::of(std::span<const Gap> candidates, std::size_t boundaries) {
    SideGaps side{candidates, std::nullopt};
    const Stretches found = stretches_between(side);
    if (found.below_music.size() < kFewestLivePauses) return side;
    side.applause_db = applause_at(found, median_of(levels_of(found.below_music)), boundaries);
    if (!side.applause_db) {
        side.applause_db = applause_at(found, median_of(levels_of(found.every)), boundaries);
    }
    return side;
}

bool SideGaps::bound_applause(const Gap& earlier, const Gap& later) const {
    return applause_db && pause_apart(earlier, later) &&
           level_between(earlier, later) <= *applause_db + kApplauseSpreadDb;
}

bool SideGaps::bound_one_pause(const Gap& earlier, const Gap& later) const {
    return pause_apart(earlier, later) &&
           (clearly_below_music(earlier, later, std::max(earlier.before_db, later.after_db)) ||
            bound_applause(earlier, later));
}

bool SideGaps::same_pause(std::size_t i, std::size_t j) const {
    const auto [first, second] = std::minmax(i, j);
    return first == second || (second == first + 1 && bound_one_pause(gaps[first], gaps[second]));
}

bool SideGaps::bounds_pause(std::size_t at) const {
    return (at > 0 && same_pause(at - 1, at)) || (at + 1 < size() && same_pause(at, at + 1));
}

// Every boundary of a live record is applauded, so a gap with music on both sides, as far above
// the applause as music stands above a pause, and no applause beside it, is a pause inside a track.
bool SideGaps::inside_live_track(std::size_t at) const {
    if (!applause_db) return false;
    const Gap& gap = gaps[at];
    return std::min(gap.before_db, gap.after_db) >= *applause_db + kStretchBelowMusicDb &&
           !bounds_pause(at);
}

// That sound may be the quiet start of the next track as well as the quiet end of the last, and
// then the neighbour, the real silence, is the boundary.
bool SideGaps::quieter_neighbour(std::size_t at, std::size_t other) const {
    if (!down_to_groove_noise(gaps[other])) return false;
    const Gap& first = gaps[std::min(other, at)];
    const Gap& second = gaps[std::max(other, at)];
    const double stretch = second.start - first.end;
    if (stretch < kShortestStretchSecs || stretch > kLongestStretchSecs) return false;
    const float between = level_between(first, second);
    if (applause_db && between <= *applause_db + kApplauseSpreadDb) return false;
    return between > std::min(first.before_db, second.after_db) - kStretchBelowMusicDb;
}

// The candidate is then a pause inside one piece, however long and deep, and the piece may end at
// the other, where the sound changes. A stretch clearly quieter than the music beside it is a
// pause of its own, and judged as one.
bool SideGaps::music_goes_on_to(std::size_t at, std::size_t other) const {
    if (same_pause(other, at) || judged_quality(gaps[other]) < kWeakGapDb) return false;
    const Gap& first = gaps[std::min(other, at)];
    const Gap& second = gaps[std::max(other, at)];
    const double stretch = second.start - first.end;
    if (!sound_heard_around(first) || !sound_heard_around(second) ||
        !(stretch >= kShortestStretchSecs && stretch <= kLongestStretchSecs)) {
        return false;
    }
    const float between = level_between(first, second);
    const float beyond_chosen = other > at ? first.before_db : second.after_db;
    const float beyond_other = other > at ? second.after_db : first.before_db;
    return std::abs(between - beyond_chosen) <= kAlikeLevelDb &&
           std::abs(between - beyond_other) >= kStretchBelowMusicDb;
}

}  // namespace sondrel
