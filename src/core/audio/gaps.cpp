#include "core/audio/gaps.hpp"

#include <algorithm>
#include <limits>

#include "core/audio/groove_stretches.hpp"
#include "core/audio/sound_edges.hpp"
#include "core/util/assert.hpp"
#include "core/util/level_ranks.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

std::vector<float> sorted_copy(std::span<const float> levels) {
    std::vector<float> sorted(levels.begin(), levels.end());
    sort_total(sorted);
    return sorted;
}

// Index round((n - 1) * fraction) of a sorted list of n > 0 values.
std::size_t rank_at(std::size_t count, double fraction) {
    const auto index = round_to<std::size_t>(static_cast<double>(count - 1) * fraction);
    return std::min(index, count - 1);
}

// Element round((n - 1) * fraction) of a sorted list.
float sorted_at(std::span<const float> sorted, double fraction) {
    return sorted[rank_at(sorted.size(), fraction)];
}


// Where in the sorted levels the floor is taken when no whole second can give it.
constexpr double kLowFloorFraction = 0.02;

std::size_t block_windows(double hop_secs) {
    return std::max<std::size_t>(windows_for_secs(1.0, hop_secs), 1);
}

// a + b, at most `limit` (a <= limit).
std::size_t add_up_to(std::size_t a, std::size_t b, std::size_t limit) {
    return b > limit - a ? limit : a + b;
}

// Runs of mask[from, to), with absolute window indexes.
std::vector<Run> runs_between(const std::vector<bool>& mask, std::size_t from, std::size_t to) {
    std::vector<Run> runs;
    for (std::size_t start = from; start < to;) {
        const std::size_t end = run_end(mask, start, to);
        runs.push_back({start, mask[start], end});
        start = end;
    }
    return runs;
}

// Sound this far above the noise floor, lasting this long, is a note, not groove noise.
constexpr float kNoteAboveFloorDb = 12.0F;
constexpr double kNoteSecs = 0.1;
// The windows before a gap's end this far above its noise already belong to the next track.
constexpr float kRisingAboveNoiseDb = 3.0F;
constexpr double kRisingSecs = 0.05;
// A fade-in's first faint notes may lie this far apart.
constexpr double kFaintPauseSecs = 0.5;
// A beat of ticks opening a track: at least this many, this far above the band's noise, each this
// close to the next, sought this far back from where the track's sound starts, and this many
// times as thick as the crackle as loud heard before them.
constexpr std::size_t kBeatTicks = 3;
constexpr float kBeatTickAboveNoiseDb = 12.0F;
constexpr double kBeatSpacingSecs = 0.15;
constexpr double kBeatReachSecs = 0.5;
constexpr double kBeatOverCrackle = 3.0;
// Sound this far above a gap's noise that its end was moved past leaves that end uncertain.
constexpr float kBlipAboveNoiseDb = 8.0F;
// A note's attack stays above the threshold this long at least (crackle lasts a few milliseconds),
// and a note too short for `kNoteSecs` above it keeps ringing this far above the noise for all but
// this share of `kNoteSecs`.
constexpr double kAttackSecs = 0.05;
constexpr float kRingingAboveNoiseDb = 4.0F;
constexpr double kRingingQuietShare = 0.3;
// Above the rumble the groove noise is steady, so the last seconds of a gap are searched there for
// a fade-in's first notes: its noise is judged on this much of the gap's end, sound is sought this
// far back (at most half the gap), and the notes may lie this far apart, as slow beats do.
constexpr double kBandNoiseSecs = 2.0;
constexpr double kBandReachSecs = 2.0;
constexpr double kBandPauseSecs = 1.0;
// A note's attack lies this far above the band's groove noise for this long: a click touches a
// window or two.
constexpr float kBandAttackDb = 8.0F;
constexpr double kBandAttackSecs = 0.03;
// Music this far above the band's groove noise, held up to the gap's end, is the next track.
constexpr float kBandMusicAboveNoiseDb = 8.0F;
// The band levels are measured this far past a gap's end, for the ends a side's own levels give.
constexpr double kBandPastEndSecs = 0.3;
// A quiet intro inside a long stretch the silence mask heard as silent: a step up from the groove
// noise that holds every second at least this far above the noise's quietest second, lies this
// far above it over its first seconds and on the whole, lasts this long at least and reaches the
// gap's end. Rumble or noise growing creeps up a little at a time instead; the silence before the
// step must last a second at least.
constexpr float kStepHoldDb = 3.0F;
constexpr float kStepDb = 5.0F;
constexpr double kStepSecs = 2.0;

// A gap this long may hide the next track's faint start in its last seconds (this many, at most
// half the gap): half-second stretches there this far above the noise before them, ending this far
// before the sound the gap ends at, leave its end uncertain.
constexpr double kSwellGapSecs = 4.0;
constexpr double kSwellReachSecs = 3.0;
constexpr double kSwellChunkSecs = 0.5;
constexpr double kSwellMarginSecs = 0.25;
constexpr float kSwellAboveNoiseDb = 4.0F;
// The swell rises inside those last seconds: the noise in this long before them stays within this
// much of the gap's.
constexpr double kSwellSettledSecs = 1.0;
constexpr float kSwellSettledDb = 2.0F;
// A swell held that far above the noise for this long is the next track rising out of the groove,
// not a burst of noise. It starts with the earliest of the half-second stretches leading up to it
// that lie this far above the noise: a slow swell climbs out of it a little at a time.
constexpr double kSwellHeldSecs = 1.0;
constexpr float kSwellRiseDb = 1.5F;
// Above the rumble a swell stands out far more clearly, even one the plain levels never hear: the
// band levels of a long gap are measured over this much of its end, the last seconds searched and
// as long again of noise.
constexpr double kSwellBandSecs = 2.0 * kSwellReachSecs;
// A long gap may end in the next track's quiet first phrase, sought this far back (at most half
// the gap): it rises clearly above the noise, sags back towards it and swells again. What follows
// its rise up to the sound the gap ends at lies this far above the noise on the whole, for this
// long at least; a burst of noise falls back to the noise and stays there.
constexpr double kPhraseReachSecs = 2.0 * kSwellReachSecs;
constexpr float kPhraseAboveNoiseDb = 2.0F;
constexpr double kPhraseSecs = 2.0;

// Tells notes from clicks and blips in the groove noise between tracks. A note rises clearly
// above the floor (its median `note_level` or more) and either stays above the threshold for
// `note` windows, or has an attack of at least `attack` windows and rings on above the noise
// around it, for `note` windows from its start, like a struck or plucked note decaying. A flutter
// of blips falls back to the noise between them, and a pop stops dead.
class NoteFinder {
public:
    NoteFinder(const Envelope& envelope, const std::vector<bool>& mask, float note_level,
               std::size_t note, std::size_t attack)
        : m_levels(envelope.levels),
          m_mask(mask),
          m_note_level(note_level),
          m_note(note),
          m_attack(attack) {}

    bool is_note(const Run& run, float noise_db) {
        const std::size_t length = run.end - run.start;
        if (run.silent || length < m_attack) return false;
        if (median_below(m_levels.subspan(run.start, length), m_note_level)) return false;
        if (length >= m_note) return true;
        if (run.start + m_note > m_levels.size()) return false;
        // A note decays: the window after its attack still sounds. A pop stops dead.
        if (!(m_levels[run.end] >= noise_db + kRingingAboveNoiseDb)) return false;
        const auto quiet =
            static_cast<std::size_t>(static_cast<double>(m_note) * kRingingQuietShare);
        return m_ranks.at_rank(m_levels.subspan(run.start, m_note), quiet) >=
               noise_db + kRingingAboveNoiseDb;
    }

    // Whether mask[from, to) holds a note.
    bool holds_note(std::size_t from, std::size_t to, float noise_db) {
        for (const Run& run : runs_between(m_mask, from, to)) {
            if (is_note(run, noise_db)) return true;
        }
        return false;
    }

private:
    std::span<const float> m_levels;
    const std::vector<bool>& m_mask;
    float m_note_level;
    std::size_t m_note;
    std::size_t m_attack;
    RankSelector m_ranks;
};

struct WindowGap {
    std::size_t start;
    std::size_t end;
    // Where the faint end of the sound before the gap dies away: the gap's start as reported. Its
    // depth is still measured from `start`, where the silence mask fell silent.
    std::size_t quiet_from;
    // The end was moved past sound the mask heard, taken into the gap as blips.
    bool absorbed_sound;
    // Where the next track's first sound lies, heard above the rumble: at `end` or before it.
    std::size_t sound_from;
};

float median_or(RankSelector& ranks, std::span<const float> values, float fallback) {
    return values.empty() ? fallback : ranks.median(values);
}

std::vector<Gap> gap_depths(const Envelope& envelope, const LevelStats& stats,
                            const std::vector<bool>& mask, std::span<const WindowGap> gaps,
                            std::size_t context) {
    const std::size_t n = envelope.levels.size();
    std::vector<Gap> result;
    result.reserve(gaps.size());
    std::vector<float> around;
    std::vector<float> inside;
    RankSelector ranks;
    for (const WindowGap& gap : gaps) {
        around.clear();
        inside.clear();
        const std::size_t before = gap.start > context ? gap.start - context : 0;
        const std::size_t after = add_up_to(gap.end, context, n);
        for (std::size_t i = before; i < gap.start; ++i)
            if (!mask[i]) around.push_back(envelope.levels[i]);
        const std::size_t sounding_before = around.size();
        for (std::size_t i = gap.end; i < after; ++i)
            if (!mask[i]) around.push_back(envelope.levels[i]);
        const std::span<const float> sounding(around);
        const float before_db = median_or(ranks, sounding.first(sounding_before), kSilenceDb);
        const float after_db = median_or(ranks, sounding.subspan(sounding_before), kSilenceDb);
        for (std::size_t i = gap.start; i < gap.end; ++i)
            if (mask[i]) inside.push_back(envelope.levels[i]);
        const float noise_db = median_or(ranks, inside, stats.floor_db);
        const float depth = median_or(ranks, around, stats.reference_db) - noise_db;

        auto secs = [&](std::size_t window) {
            const double t = static_cast<double>(window) * envelope.hop_secs;
            return t > envelope.duration_secs ? envelope.duration_secs : t;  // NaN: no clamp
        };
        const double end = secs(gap.end);
        result.push_back({secs(gap.quiet_from), end, depth > 0.0F ? depth : 0.0F,
                          gap.absorbed_sound, end - secs(gap.sound_from), before_db, after_db,
                          std::nullopt, std::nullopt, noise_db, noise_db - stats.floor_db});
    }
    return result;
}

// Whether any level lies below `lowest` or is NaN. One pass without an early exit, which the
// compiler turns into vector code.
bool dips_below(std::span<const float> levels, float lowest) {
    bool dips = false;
    for (const float level : levels) dips |= !(level >= lowest);
    return dips;
}

// Floor and threshold for reference level R. The floor is the quietest whole second's median;
// `low_level` gives the fallback when no second qualifies (the element at kLowFloorFraction of
// the sorted levels), and is asked only then.
template <typename LowLevel>
LevelStats stats_for_reference(const Envelope& envelope, float reference_db, LowLevel low_level) {
    const std::span<const float> levels(envelope.levels);
    const std::size_t block = block_windows(envelope.hop_secs);
    const float lowest_allowed = reference_db - kBelowGrooveNoiseDb;

    // Blocks of digital silence, or that dip into it or a dropout, never set the floor; groove
    // noise whose windows flicker below the line does. Only a block whose median lies below the
    // floor so far needs its median selected.
    RankSelector ranks;
    bool found = false;
    float floor_db = 0.0F;
    for (std::size_t start = 0; block <= levels.size() - start; start += block) {
        const auto blk = levels.subspan(start, block);
        if (found && !median_below(blk, floor_db)) continue;
        // As may_set_floor, without finding the lowest level unless the block dips.
        const float median = ranks.median(blk);
        if (dips_below(blk, lowest_allowed) &&
            !(median >= lowest_allowed && !dips_below(blk, median - kDropoutDb))) {
            continue;
        }
        floor_db = median;
        found = true;
    }
    if (!found) floor_db = low_level();

    const float threshold =
        std::min(reference_db - 10.0F,
                 std::max(floor_db + 6.0F, floor_db + 0.3F * (reference_db - floor_db)));
    return {floor_db, reference_db, threshold};
}

}  // namespace

bool may_set_floor(float median_db, float lowest_db, float reference_db) {
    const float lowest_allowed = reference_db - kBelowGrooveNoiseDb;
    return lowest_db >= lowest_allowed ||
           (median_db >= lowest_allowed && lowest_db >= median_db - kDropoutDb);
}

std::size_t windows_for_secs(double secs, double hop_secs) {
    return round_to<std::size_t>(secs / hop_secs);
}

float block_median(std::span<const float> levels) {
    return median_of(levels);
}

LevelStats median_stats(const Envelope& envelope) {
    const std::span<const float> levels(envelope.levels);
    if (levels.empty()) return level_stats(envelope, {}, kSilenceDb);
    RankSelector ranks;
    const float reference = ranks.at_rank(levels, rank_at(levels.size(), 0.5));
    return stats_for_reference(envelope, reference, [&] {
        return ranks.at_rank(levels, rank_at(levels.size(), kLowFloorFraction));
    });
}

LevelStats reference_stats(const Envelope& envelope) {
    const std::vector<float> sorted = sorted_copy(envelope.levels);
    if (sorted.empty()) return level_stats(envelope, sorted, kSilenceDb);

    const std::span<const float> levels(envelope.levels);
    const std::size_t block = block_windows(envelope.hop_secs);
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t start = 0, length = 0; start < levels.size(); start += length) {
        length = std::min(block, levels.size() - start);
        quietest = std::min(quietest, block_median(levels.subspan(start, length)));
    }

    const float music_from = quietest + 10.0F;
    const auto first_music = std::find_if(sorted.begin(), sorted.end(),
                                          [&](float level) { return level >= music_from; });
    const std::span<const float> music(first_music, sorted.end());
    // Fewer than two seconds of music: the median of everything is the better guess.
    const float reference =
        music.size() / 2 < block ? sorted_at(sorted, 0.5) : sorted_at(music, 0.5);
    return level_stats(envelope, sorted, reference);
}

LevelStats level_stats(const Envelope& envelope, std::span<const float> sorted_levels,
                       float reference_db) {
    return stats_for_reference(envelope, reference_db, [&] {
        return sorted_levels.empty() ? kSilenceDb : sorted_at(sorted_levels, kLowFloorFraction);
    });
}

std::vector<bool> silence_mask(const Envelope& envelope, const LevelStats& stats) {
    const std::span<const float> levels(envelope.levels);
    const std::size_t n = levels.size();
    const float threshold = stats.threshold_db;
    const std::size_t click = windows_for_secs(0.03, envelope.hop_secs);
    // Runs are found on the levels and filled a word at a time.
    std::vector<bool> mask(n);
    for (std::size_t start = 0; start < n;) {
        const bool silent = levels[start] < threshold;
        std::size_t end = start + 1;
        while (end < n && (levels[end] < threshold) == silent) ++end;
        const bool click_inside = start != 0 && end < n && end - start <= click;
        if (silent || click_inside) {
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(start),
                      mask.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
        start = end;
    }
    return mask;
}

std::size_t run_end(const std::vector<bool>& mask, std::size_t start, std::size_t to) {
    SONDREL_ASSERT(start < to && to <= mask.size(), "run starts inside the mask");
    // Iterators step through the bits far faster than indexing each one.
    auto at = mask.begin() + static_cast<std::ptrdiff_t>(start);
    const auto stop = mask.begin() + static_cast<std::ptrdiff_t>(to);
    const bool value = *at;
    while (++at != stop && *at == value) {
    }
    return static_cast<std::size_t>(at - mask.begin());
}

std::vector<Run> run_lengths(const std::vector<bool>& mask) {
    return runs_between(mask, 0, mask.size());
}

std::vector<Gap> find_gaps(const Envelope& envelope, const LevelStats& stats,
                           const std::vector<bool>& mask, BandView band) {
    const std::size_t n = envelope.levels.size();
    SONDREL_ASSERT(mask.size() == n, "silence mask has one flag per envelope window");
    const double hop = envelope.hop_secs;
    const std::size_t shortest = windows_for_secs(0.5, hop);
    const std::size_t merge = windows_for_secs(1.0, hop);
    const std::size_t context = windows_for_secs(2.0, hop);
    const std::size_t onset_silence = windows_for_secs(0.2, hop);

    const std::size_t note = std::max<std::size_t>(windows_for_secs(kNoteSecs, hop), 1);
    const std::size_t attack = std::max<std::size_t>(windows_for_secs(kAttackSecs, hop), 1);
    const std::size_t rising = std::max<std::size_t>(windows_for_secs(kRisingSecs, hop), 1);
    const std::size_t longest_rise = merge;
    const std::size_t faint_pause = windows_for_secs(kFaintPauseSecs, hop);
    const float note_level = stats.floor_db + kNoteAboveFloorDb;

    const std::span<const float> levels(envelope.levels);
    NoteFinder notes(envelope, mask, note_level, note, attack);
    RankSelector ranks;
    // Whether the mask heard sound clearly above the noise in [from, to) that the gap's end was
    // moved past: a blip, or the next track's first faint sound.
    auto absorbs_blip = [&](std::size_t from, std::size_t to, float noise) {
        for (std::size_t i = from; i < to; ++i) {
            if (!mask[i] && levels[i] >= noise + kBlipAboveNoiseDb) return true;
        }
        return false;
    };
    // Whether the last seconds before `end` hold a burst the merging of silences bridged: as long
    // as a note's attack and clearly above the floor, but stopping dead. Crackle lasts a window or
    // two; a burst this long may be a struck first note of the next track.
    auto holds_burst = [&](std::size_t start, std::size_t end, float noise) {
        const std::size_t from = std::max(start, end - std::min(end, context));
        for (const Run& run : runs_between(mask, from, end)) {
            if (!run.silent && run.end - run.start >= attack &&
                !median_below(levels.subspan(run.start, run.end - run.start), note_level) &&
                !notes.is_note(run, noise)) {
                return true;
            }
        }
        return false;
    };
    auto noise_in = [&](const WindowGap& gap) {
        return ranks.median(levels.subspan(gap.start, gap.end - gap.start));
    };
    const std::size_t band_noise_span = windows_for_secs(kBandNoiseSecs, hop);
    const std::size_t band_reach = windows_for_secs(kBandReachSecs, hop);
    const std::size_t band_pause = windows_for_secs(kBandPauseSecs, hop);
    const std::size_t band_attack =
        std::max<std::size_t>(windows_for_secs(kBandAttackSecs, hop), 1);
    // The median of the quietest half second of band levels; infinity when none fits.
    const std::size_t band_half_second = std::max<std::size_t>(windows_for_secs(0.5, hop), 1);
    auto quietest_band_noise = [&](std::span<const float> band_levels) {
        float quietest = std::numeric_limits<float>::infinity();
        for (std::size_t at = 0; at + band_half_second <= band_levels.size();
             at += std::max<std::size_t>(band_half_second / 2, 1)) {
            quietest = std::min(quietest, ranks.median(band_levels.subspan(at, band_half_second)));
        }
        return quietest;
    };
    // Where the sound above the rumble that reaches the gap's end begins, and where a first note
    // heard there before it begins; `end` when the band levels do not reach there, or show only
    // groove noise before it.
    struct BandStart {
        std::size_t sound;
        std::size_t note;
    };
    // Where a beat of ticks leading up to `found` in the band levels begins, a hi-hat's or a
    // shaker's: `found` when there is none. Each tick is as short as crackle; what tells them from
    // it is that they come closely one after another, far more often than the crackle heard before
    // rises as high. Taken in where the gap holds only crackle, it moves the cut within the gap.
    const std::size_t beat_reach = windows_for_secs(kBeatReachSecs, hop);
    const std::size_t beat_spacing = windows_for_secs(kBeatSpacingSecs, hop);
    auto beat_before = [&](std::span<const float> band_levels, std::size_t found, float noise) {
        const float loud = noise + kBeatTickAboveNoiseDb;
        const std::size_t from = found - beat_reach;
        if (from == 0) return found;  // no crackle heard before to judge the ticks by
        const auto crackle = std::count_if(band_levels.begin(), band_levels.begin() + from,
                                           [&](float level) { return level >= loud; });
        const double per_window = static_cast<double>(crackle) / static_cast<double>(from);
        std::size_t beat = found;
        std::size_t ticks = 0;
        std::size_t last = found;
        for (std::size_t i = found; i-- > from;) {
            if (!(band_levels[i] >= loud)) continue;
            if (last - i > beat_spacing) break;
            last = i;
            ++ticks;
            const double as_crackle =
                kBeatOverCrackle * per_window * static_cast<double>(found - i);
            if (ticks >= kBeatTicks && static_cast<double>(ticks) >= as_crackle) beat = i;
        }
        return beat;
    };
    std::vector<float> steady;
    auto band_sound_start = [&](std::size_t start, std::size_t end) -> BandStart {
        const std::size_t length = end - start;
        const BandLevels::Part part = band.ending_at(end - std::min(length, band_noise_span), end);
        const std::size_t size = part.levels.size();
        if (size == 0) return {end, end};
        // Crackle touches a window or two and has nothing of a note's sustain: each window is
        // judged by the quietest of it and its neighbours.
        steady.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t lo = i == 0 ? 0 : i - 1;
            const std::size_t hi = std::min(i + 2, size);
            steady[i] = *std::min_element(part.levels.begin() + lo, part.levels.begin() + hi);
        }
        // The noise is the level the quieter third stays under: a fade-in may fill the rest.
        const float band_noise = ranks.at_rank(steady, size / 3);
        const std::size_t reach = std::min({band_reach, length / 2, size});
        const std::size_t from = size - reach;
        std::size_t found =
            sound_start_before(steady, from, size, {band_noise, note, band_pause, reach, false});
        // Where the next track fills more than two thirds of those seconds, the quieter third is
        // its music, and only its loudest part stands out above that. The groove noise then lies
        // in a half second far below it, and music held well above that noise up to the gap's end
        // starts where it rises out of it.
        const float quiet = quietest_band_noise(steady);
        if (quiet <= band_noise - kBandMusicAboveNoiseDb) {
            const std::size_t rise =
                sound_start_before(steady, from, size, {quiet, note, band_pause, reach, false});
            if (rise < found &&
                !median_below(std::span<const float>(steady).subspan(rise, size - rise),
                              quiet + kBandMusicAboveNoiseDb)) {
                found = rise;
            }
        }
        // Sound reaching back to where the search stops is noise growing, not a track beginning.
        if (found < from + note) return {end, end};
        // A note's first window rises out of the noise, where the last note of the track before
        // dies away into it.
        auto rises_out_of_noise = [&](std::size_t i) {
            return part.levels[i - 1] < band_noise + kRisingAboveNoiseDb;
        };
        // A plucked or struck first note stands out above the rumble only for its attack, then
        // rings away into the noise, and a slow fade-in's next note may come seconds later; a
        // click stops dead instead.
        for (std::size_t i = from + 1; i + band_attack + note <= found; ++i) {
            if (!rises_out_of_noise(i)) continue;
            if (!dips_below(part.levels.subspan(i, band_attack), band_noise + kBandAttackDb) &&
                median_at_least(part.levels.subspan(i + band_attack, note),
                                band_noise + kRisingAboveNoiseDb)) {
                return {part.first + found, part.first + i};
            }
        }
        // A track may open with a beat of ticks, each as short as crackle.
        const std::size_t beat =
            found >= from + beat_reach ? beat_before(part.levels, found, band_noise) : found;
        // A faint start, heard here well before the plain levels hear it, may open with a struck
        // note that pokes out of the noise for a window and sinks back under it until the rest
        // rises, as far before as a fade-in's first notes lie apart.
        if (end - (part.first + found) >= faint_pause) {
            for (std::size_t i = std::max(from + 1, found - std::min(found, faint_pause));
                 i < found; ++i) {
                if (rises_out_of_noise(i) && part.levels[i] >= band_noise + kBandAttackDb) {
                    found = i;
                    break;
                }
            }
        }
        return {part.first + found, part.first + std::min(found, beat)};
    };

    // Where a quiet intro that the mask heard as silence starts inside [start, end): a step up from
    // the gap's groove noise lasting to its end. `end` when there is none.
    const std::size_t second = block_windows(hop);
    const std::size_t step_shortest = windows_for_secs(kStepSecs, hop);
    std::vector<float> second_medians;
    auto step_up_start = [&](std::size_t start, std::size_t end) {
        if (end - start < second + step_shortest) return end;
        // The medians of the gap's whole seconds, counted back from its end. Where the needle was
        // lifted (digital silence, no groove noise) the gap lies between two sides, and what
        // follows is the next side's lead-in or rumble, for the trimming to judge.
        second_medians.clear();
        for (std::size_t to = end; to - start >= second; to -= second) {
            const float median = ranks.median(levels.subspan(to - second, second));
            if (median < stats.reference_db - kBelowGrooveNoiseDb) return end;
            second_medians.push_back(median);
        }
        const float quietest = *std::min_element(second_medians.begin(), second_medians.end());
        const float noise = std::max(stats.floor_db, quietest);
        std::size_t held = 0;
        while (held < second_medians.size() && second_medians[held] >= noise + kStepHoldDb) {
            ++held;
        }
        const std::size_t from = end - held * second;
        if (end - from < step_shortest || from - start < second ||
            median_below(levels.subspan(from, step_shortest), noise + kStepDb) ||
            median_below(levels.subspan(from, end - from), noise + kStepDb)) {
            return end;
        }
        // The step's first sound lies in its first second or in the noise just before it.
        return sound_start_before(levels, start, from + second,
                                  {noise, note, faint_pause, 2 * second});
    };

    // The groove noise of windows [start, end) where it is quietest: the median of its quietest
    // half second, never below the floor; infinity when no half second fits. A faint start filling
    // much of a short gap raises the gap's median to its own level; this stays under it.
    const std::size_t half_second = std::max<std::size_t>(windows_for_secs(0.5, hop), 1);
    auto quietest_noise = [&](std::size_t start, std::size_t end) {
        float quietest = std::numeric_limits<float>::infinity();
        for (std::size_t at = start; at + half_second <= end; at += half_second) {
            quietest = std::min(quietest, ranks.median(levels.subspan(at, half_second)));
        }
        return std::max(stats.floor_db, quietest);
    };

    // Sound swelling above the groove noise of a long gap in the last seconds before `end`, where
    // the next track's faint start may lie: a slow swell, or a fade-in that sags back towards the
    // noise before the music. Held long enough, it is that start, and `rise` is where it leaves
    // the noise; shorter, it may be a burst of noise as well, too faint to place the start by.
    struct Swell {
        bool found = false;
        bool held = false;
        std::size_t at = 0;  // where it was found
        float noise = kSilenceDb;
        std::size_t rise = 0;
    };
    const std::size_t swell_gap = windows_for_secs(kSwellGapSecs, hop);
    const std::size_t swell_reach = windows_for_secs(kSwellReachSecs, hop);
    const std::size_t swell_chunk =
        std::max<std::size_t>(windows_for_secs(kSwellChunkSecs, hop), 1);
    const std::size_t swell_step = std::max<std::size_t>(swell_chunk / 2, 1);
    const std::size_t swell_margin = windows_for_secs(kSwellMarginSecs, hop);
    const std::size_t swell_settled = windows_for_secs(kSwellSettledSecs, hop);
    const std::size_t swell_held = windows_for_secs(kSwellHeldSecs, hop);
    const std::size_t phrase_reach = windows_for_secs(kPhraseReachSecs, hop);
    const std::size_t phrase_shortest = windows_for_secs(kPhraseSecs, hop);
    auto swell_in = [&](std::span<const float> heard, std::size_t start, std::size_t end,
                        std::size_t reach, bool settled_before = true) {
        Swell swell;
        if (end < start + swell_gap) return swell;
        const std::size_t from = end - std::min(reach, (end - start) / 2);
        const float noise = ranks.median(heard.subspan(start, from - start));
        // Noise that has grown already before the last seconds is the groove's, or the next
        // side's lead-in after the needle was lifted: unless `settled_before` is false, as where
        // only a doubt rests on the swell.
        const std::size_t settled = std::min(swell_settled, from - start);
        if (settled_before &&
            median_at_least(heard.subspan(from - settled, settled), noise + kSwellSettledDb)) {
            return swell;
        }
        const float above = noise + kSwellAboveNoiseDb;
        std::size_t at = from;
        while (at + swell_chunk + swell_margin <= end &&
               !median_at_least(heard.subspan(at, swell_chunk), above)) {
            at += swell_step;
        }
        if (at + swell_chunk + swell_margin > end) return swell;
        swell.found = true;
        swell.at = at;
        swell.noise = noise;
        std::size_t last = at;
        while (last + swell_step + swell_chunk <= end &&
               median_at_least(heard.subspan(last + swell_step, swell_chunk), above)) {
            last += swell_step;
        }
        swell.held = last + swell_chunk - at >= swell_held;
        const std::size_t lowest = std::max(start, at - std::min(at, swell_reach));
        swell.rise = at;
        while (swell.rise >= lowest + swell_step &&
               median_at_least(heard.subspan(swell.rise - swell_step, swell_chunk),
                               noise + kSwellRiseDb)) {
            swell.rise -= swell_step;
        }
        return swell;
    };
    auto swell_before = [&](std::size_t start, std::size_t end) {
        return swell_in(levels, start, end, swell_reach);
    };
    // A phrase stays above the noise on the whole from where it was found up to the end.
    auto phrase_before = [&](std::size_t start, std::size_t end) -> std::optional<std::size_t> {
        const Swell swell = swell_in(levels, start, end, phrase_reach);
        if (!swell.found || end - swell.at < phrase_shortest ||
            !median_at_least(levels.subspan(swell.at, end - swell.at),
                             swell.noise + kPhraseAboveNoiseDb)) {
            return std::nullopt;
        }
        return swell.rise;
    };
    auto swell_falling_back = [&](std::size_t start, std::size_t end) {
        const Swell swell = swell_in(levels, start, end, phrase_reach, false);
        if (!swell.found) return false;
        const std::size_t tail = std::min(swell_settled, end - start);
        return !median_at_least(levels.subspan(end - tail, tail), swell.noise + kSwellSettledDb);
    };
    const std::size_t swell_band = windows_for_secs(kSwellBandSecs, hop);
    auto band_swell_before = [&](std::size_t start, std::size_t end) {
        const BandLevels::Part part = band.ending_at(end - std::min(end - start, swell_band), end);
        Swell swell = swell_in(part.levels, 0, part.levels.size(), swell_reach);
        swell.rise += part.first;
        return swell;
    };

    // Silences less than a second apart are one gap, unless music sounds between them.
    std::vector<WindowGap> kept;
    for (const Run& run : run_lengths(mask)) {
        if (!run.silent || run.end - run.start < shortest) continue;
        if (!kept.empty() && run.start - kept.back().end < merge &&
            !notes.holds_note(kept.back().end, run.start, noise_in(kept.back()))) {
            kept.back().end = run.end;
        } else {
            kept.push_back({run.start, run.end, run.start, false, run.end});
        }
    }
    // A long gap holding a quiet track, or a quiet track's start or end, is gaps only where its
    // level goes down to the groove noise: that of the quietest gap before it, where there is one,
    // since a whole album's sides may lie on grooves of different noise.
    std::vector<WindowGap> parted;
    parted.reserve(kept.size());
    const std::size_t long_quiet = windows_for_secs(kLongQuietStretchSecs, hop);
    float quietest_before = std::numeric_limits<float>::infinity();
    std::size_t measured = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const WindowGap& gap = kept[k];
        float groove_noise = stats.floor_db;
        if (gap.end - gap.start >= long_quiet) {
            for (; measured < k; ++measured) {
                quietest_before = std::min(quietest_before, noise_in(kept[measured]));
            }
            if (measured > 0) groove_noise = std::max(groove_noise, quietest_before);
        }
        for (const WindowSpan& part :
             groove_noise_stretches(levels, hop, groove_noise, gap.start, gap.end)) {
            parted.push_back({part.from, part.to, part.from, false, part.to});
        }
    }

    // Let the gap run up to the last real silence before the music starts again, so that quiet
    // blips in the groove just before the onset do not end it early; a quiet first note clearly
    // above the noise still belongs to the next track.
    const float onset_level = stats.reference_db - 12.0F;
    std::vector<WindowGap> gaps;
    for (const WindowGap& gap : parted) {
        if (!gaps.empty() && gaps.back().end >= gap.start) {
            gaps.back().end = std::max(gaps.back().end, gap.end);
            continue;
        }
        std::size_t end = gap.end;
        const std::size_t search_end = add_up_to(gap.end, context, n);
        for (std::size_t i = gap.end; i < search_end; ++i) {
            if (!(envelope.levels[i] >= onset_level)) continue;
            std::vector<Run> runs = runs_between(mask, gap.end, i);
            const float gap_noise = noise_in(gap);
            const auto first_note = std::find_if(runs.begin(), runs.end(), [&](const Run& run) {
                return notes.is_note(run, gap_noise);
            });
            runs.erase(first_note, runs.end());
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
                if (run->silent && run->end - run->start >= onset_silence) {
                    end = run->end;
                    break;
                }
            }
            break;
        }
        end = step_up_start(gap.start, end);
        // Take in the start of a fade-in that the silence mask still counted as silent: the
        // windows before the end that rise above the gap's own groove noise.
        // Judged on 50 ms medians, so that the dips of a noisy fade-in do not stop the search.
        // A rise longer than a second is rumble or noise growing, not a fade-in emerging.
        const float noise = ranks.median(levels.subspan(gap.start, end - gap.start));
        const float rise_noise = std::min(noise, quietest_noise(gap.start, end));
        std::size_t emerging = end;
        while (emerging >= gap.start + rising + 1 &&
               median_above(levels.subspan(emerging - rising, rising),
                            rise_noise + kRisingAboveNoiseDb)) {
            --emerging;
        }
        if (end - emerging <= longest_rise) end = emerging;
        // The first notes of a quiet start or a fade-in may sit at the noise's own level, where
        // the mask saw silence up to the music: the gap ends where they begin, however faint.
        // Sound reaching back a second or half the gap is rumble or noise growing instead, and
        // blips the end was moved past stay in the gap.
        if (end <= gap.end) {
            const std::size_t reach = std::min(longest_rise, (end - gap.start) / 2);
            const std::size_t faint =
                sound_start_before(levels, gap.start, end, {noise, note, faint_pause, reach});
            if (end - faint < reach) end = faint;
        }
        // Likewise the last notes of a fade-out ring on at the noise's level after the mask fell
        // silent: the gap starts where they end, so that a side ending at it keeps them.
        std::size_t quiet_from = gap.start;
        const std::size_t tail_reach = std::min(longest_rise, (end - gap.start) / 2);
        const std::size_t tail_end =
            sound_end_after(levels, gap.start, end, {noise, note, faint_pause, tail_reach});
        if (tail_end - gap.start < tail_reach) quiet_from = tail_end;
        // Above the rumble the next track may be heard starting earlier still: its cut goes there,
        // while the gap is judged on what the plain levels heard. So does a first note's attack
        // that stands apart from its sustain by less than a real silence, short enough for the
        // mask to fill it as a click; a click taken in instead costs nothing.
        const BandStart heard = band_sound_start(gap.start, end);
        std::size_t sound_from = std::min(end, heard.sound);
        const std::size_t attack_reach = std::min(onset_silence, (end - gap.start) / 2);
        for (std::size_t i = end - attack_reach; i < sound_from; ++i) {
            if (levels[i] >= noise + kBlipAboveNoiseDb) {
                sound_from = i;
                break;
            }
        }
        // A swell above the rumble too short to place the start by may still be the next track's
        // first faint note, as one in the plain levels may; so may a swell in the plain levels
        // as far back as a phrase is sought, even one rising before those seconds, that falls
        // back to the noise before the gap's end: a fade-in's first phrase may sag for seconds
        // before the music, where noise that grew stays up. Where nothing else of the track was
        // heard before the gap's end, either leaves it uncertain.
        bool band_swell_unheld = false;
        if (const Swell swell = swell_before(gap.start, sound_from); swell.held) {
            sound_from = std::min(sound_from, swell.rise);
        } else if (const Swell above = band_swell_before(gap.start, sound_from); above.held) {
            sound_from = std::min(sound_from, above.rise);
        } else if (const auto phrase = phrase_before(gap.start, sound_from)) {
            sound_from = std::min(sound_from, *phrase);
        } else {
            band_swell_unheld = above.found;
        }
        const bool unheard_start =
            sound_from == end && (band_swell_unheld || swell_falling_back(gap.start, end));
        const bool uncertain = absorbs_blip(gap.end, sound_from, noise) ||
                               holds_burst(gap.start, sound_from, noise) ||
                               swell_before(gap.start, sound_from).found || unheard_start;
        // A first note heard above the rumble before all that starts the track, however far
        // before the rest it lies.
        sound_from = std::min(sound_from, heard.note);
        gaps.push_back({gap.start, end, quiet_from, uncertain, sound_from});
    }

    return gap_depths(envelope, stats, mask, gaps, context);
}

std::vector<WindowSpan> gap_end_spans(const Envelope& envelope, std::span<const Gap> gaps) {
    const double hop = envelope.hop_secs;
    const std::size_t n = envelope.levels.size();
    const std::size_t noise_span = windows_for_secs(kBandNoiseSecs, hop);
    const std::size_t past_end = windows_for_secs(kBandPastEndSecs, hop);
    const std::size_t swell_gap = windows_for_secs(kSwellGapSecs, hop);
    const std::size_t swell_band = windows_for_secs(kSwellBandSecs, hop);
    std::vector<WindowSpan> spans;
    spans.reserve(gaps.size());
    for (const Gap& gap : gaps) {
        const std::size_t start = std::min(windows_for_secs(gap.start, hop), n);
        const std::size_t end = std::min(windows_for_secs(gap.end, hop), n);
        if (end <= start) continue;
        // A slow fade-in may climb out of the groove noise seconds before the plain levels hear
        // it over the rumble: a long gap's end is measured as far back as a swell is sought.
        const bool swell = end - start >= swell_gap;
        const std::size_t span = swell ? std::max(noise_span, swell_band) : noise_span;
        spans.push_back({std::max(start, end - std::min(end, span)), add_up_to(end, past_end, n)});
    }
    return spans;
}

}  // namespace sondrel
