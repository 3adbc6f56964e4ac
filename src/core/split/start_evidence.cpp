#include "core/split/start_evidence.hpp"

#include <algorithm>
#include <limits>

#include "core/split/sound_edges.hpp"
#include "core/split/swells.hpp"

namespace sondrel {
namespace {

// Whether any level lies below `lowest` or is NaN.
bool dips_below(std::span<const float> levels, float lowest) {
    bool dips = false;
    for (const float level : levels) dips |= !(level >= lowest);
    return dips;
}

}  // namespace

Swell StartEvidence::swell_in(std::span<const float> heard, std::size_t start, std::size_t end,
                              std::size_t reach, bool settled_before) const {
    const StartWindows& w = m_windows;
    Swell swell;
    if (end < start + w.swell_gap) return swell;
    const std::size_t from = end - std::min(reach, (end - start) / 2);
    const float noise = m_ranks.median(heard.subspan(start, from - start));
    // Noise that has grown already before the last seconds is the groove's, or the next side's
    // lead-in after the needle was lifted: unless `settled_before` is false, as where only a doubt
    // rests on the swell.
    const std::size_t settled = std::min(w.swell_settled, from - start);
    if (settled_before &&
        median_at_least(heard.subspan(from - settled, settled), noise + kSwellSettledDb)) {
        return swell;
    }
    // The first swell, a moment before the sound the gap ends at; it rises out of the noise where
    // the chunks before it climb a little above the noise at a time.
    const std::vector<SwellRun> runs =
        swell_runs(heard, from, end, noise, {w.swell_chunk, w.swell_step, kSwellAboveNoiseDb});
    if (runs.empty() || runs.front().from + w.swell_chunk + w.swell_margin > end) return swell;
    const SwellRun& run = runs.front();
    const std::size_t lowest = std::max(start, run.from - std::min(run.from, w.swell_reach));
    const std::size_t rise =
        swell_rise(heard, lowest, run.from, noise, {w.swell_chunk, w.swell_step, kSwellRiseDb});
    // Its first faint notes may stand apart from it by a faint pause, too short for a swell's
    // chunks to hear: they start it.
    const std::size_t first = sound_start_before(
        heard, lowest, rise, {noise, m_gap_windows.note, m_gap_windows.faint_pause, rise - lowest});
    return {true, run.to - run.from >= w.swell_held, run.from, noise, first};
}

// Above the rumble a swell stands out far more clearly, even one the plain levels never hear.
Swell StartEvidence::band_swell_before(std::size_t start, std::size_t end) const {
    const BandLevels::Part part =
        m_band.ending_at(end - std::min(end - start, m_windows.swell_band), end);
    Swell swell = swell_in(part.levels, 0, part.levels.size(), m_windows.swell_reach);
    swell.rise += part.first;
    return swell;
}

// A phrase stays above the noise on the whole from where it was found up to the end.
std::optional<std::size_t> StartEvidence::phrase_before(std::size_t start, std::size_t end) const {
    const Swell swell = swell_in(m_levels, start, end, m_windows.phrase_reach);
    if (!swell.found || end - swell.at < m_windows.phrase_shortest ||
        !median_at_least(m_levels.subspan(swell.at, end - swell.at),
                         swell.noise + kPhraseAboveNoiseDb)) {
        return std::nullopt;
    }
    return swell.rise;
}

// A swell as far back as a phrase is sought, even one rising before those seconds, that falls back
// to the noise before the gap's end.
bool StartEvidence::swell_falling_back(std::size_t start, std::size_t end) const {
    const Swell swell = swell_in(m_levels, start, end, m_windows.phrase_reach, false);
    if (!swell.found) return false;
    const std::size_t tail = std::min(m_windows.swell_settled, end - start);
    return !median_at_least(m_levels.subspan(end - tail, tail), swell.noise + kSwellSettledDb);
}

// Where a slow fade-in that rose at `rise` began under the gap's noise.
std::size_t StartEvidence::creep_before(std::size_t start, std::size_t rise) const {
    return creep_start(start, rise, m_windows.creep, [&](std::size_t at, std::size_t count) {
        return m_ranks.median(m_levels.subspan(at, count));
    });
}

// The same above the rumble, where the band levels reach back from `rise`: there the groove noise
// holds steady, and a fade-in lifts its seconds clear of it where the rumble hides that lift.
std::size_t StartEvidence::band_creep_before(std::size_t start, std::size_t rise) const {
    const BandLevels::Part part = m_band.ending_at(start, rise);
    if (part.levels.empty()) return rise;
    const std::size_t found =
        creep_start(0, part.levels.size(), m_windows.creep, [&](std::size_t at, std::size_t count) {
            return m_ranks.median(part.levels.subspan(at, count));
        });
    return part.first + found;
}

// Whether the mask heard sound clearly above the noise in [from, to) that the gap's end was moved
// past: a blip, or the next track's first faint sound.
bool StartEvidence::absorbs_blip(std::size_t from, std::size_t to, float noise) const {
    for (std::size_t i = from; i < to; ++i) {
        if (!m_mask[i] && m_levels[i] >= noise + kBlipAboveNoiseDb) return true;
    }
    return false;
}

// A first note's attack that stands apart from its sustain by less than a real silence, short
// enough for the mask to fill it as a click, starts the track; a click taken in instead costs
// nothing.
std::size_t StartEvidence::first_attack_before(const FoundGap& gap, std::size_t sound_from) const {
    const std::size_t end = gap.judged_end;
    const std::size_t reach = std::min(m_gap_windows.onset_silence, (end - gap.start) / 2);
    for (std::size_t i = end - reach; i < sound_from; ++i) {
        if (m_levels[i] >= gap.noise_db + kBlipAboveNoiseDb) return i;
    }
    return sound_from;
}

// Above the rumble the next track may be heard starting earlier than the plain levels hear it: its
// cut goes there, while the gap is judged on what the plain levels heard. A swell above the rumble
// too short to place the start by may still be the next track's first faint note, as one in the
// plain levels may; so may a swell in the plain levels as far back as a phrase is sought that
// falls back to the noise before the gap's end: a fade-in's first phrase may sag for seconds
// before the music, where noise that grew stays up. Where nothing else of the track was heard
// before the gap's end, either leaves it uncertain. A first note heard above the rumble before all
// that starts the track, however far before the rest it lies; one lying a second or more before
// it stands alone, and starts it only as a guess.
StartJudgement StartEvidence::judge(const FoundGap& gap) const {
    const std::size_t start = gap.start;
    const std::size_t end = gap.judged_end;
    const BandStart heard = band_sound_start(gap);
    std::size_t sound_from = first_attack_before(gap, std::min(end, heard.sound));
    bool band_swell_unheld = false;
    if (const Swell swell = swell_before(start, sound_from); swell.held) {
        sound_from = std::min(sound_from, swell.rise);
    } else if (const Swell above = band_swell_before(start, sound_from); above.held) {
        sound_from = std::min(sound_from, above.rise);
    } else if (const auto phrase = phrase_before(start, sound_from)) {
        sound_from = std::min(sound_from, *phrase);
    } else {
        band_swell_unheld = above.found;
    }
    sound_from = creep_before(start, sound_from);
    sound_from = band_creep_before(start, sound_from);
    const bool unheard_start =
        sound_from == end && (band_swell_unheld || swell_falling_back(start, end));
    const std::size_t burst_from =
        std::max(start, sound_from - std::min(sound_from, m_gap_windows.context));
    const bool uncertain = absorbs_blip(gap.silent_end, sound_from, gap.noise_db) ||
                           m_notes.holds_burst(m_mask, burst_from, sound_from, gap.noise_db) ||
                           swell_before(start, sound_from).found || unheard_start;
    const std::size_t first = std::min(sound_from, heard.note);
    const bool fade = fade_running_at(m_levels, start, first,
                                      {m_windows.fade_second, kFadeRunningDb, kFadeLeapDb});
    const bool lone_note =
        heard.note < sound_from && sound_from - heard.note >= m_windows.lone_note;
    return {uncertain, first, fade, lone_note};
}

// The median of the quietest half second of band levels, half seconds overlapping by half;
// infinity when none fits.
float StartEvidence::quietest_band_noise(std::span<const float> band_levels) const {
    const std::size_t half = m_gap_windows.half_second;
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t at = 0; at + half <= band_levels.size(); at += at_least_one(half / 2)) {
        quietest = std::min(quietest, m_ranks.median(band_levels.subspan(at, half)));
    }
    return quietest;
}

// Where the sound above the rumble that reaches the end of `steady` (each window the quietest of
// it and its neighbours, since crackle touches a window or two and has nothing of a note's
// sustain) begins, searched over its last `reach` windows. Where the next track fills more than
// two thirds of those seconds, the quieter third is its music, and only its loudest part stands
// out above that: the groove noise then lies in a half second far below it, and music held well
// above that noise up to the end starts where it rises out of it.
std::size_t StartEvidence::band_found(std::span<const float> steady, std::size_t from,
                                      std::size_t reach, float band_noise) const {
    const std::size_t size = steady.size();
    const EdgeSearch search{band_noise, m_gap_windows.note, m_windows.band_pause, reach, false};
    std::size_t found = sound_start_before(steady, from, size, search);
    const float quiet = quietest_band_noise(steady);
    if (quiet <= band_noise - kBandMusicAboveNoiseDb) {
        EdgeSearch under = search;
        under.noise_db = quiet;
        const std::size_t rise = sound_start_before(steady, from, size, under);
        if (rise < found &&
            !median_below(steady.subspan(rise, size - rise), quiet + kBandMusicAboveNoiseDb)) {
            found = rise;
        }
    }
    return found;
}

// A plucked or struck first note stands out above the rumble only for its attack, then rings
// away into the noise, and a slow fade-in's next note may come seconds later; a click stops dead
// instead. A note's first window rises out of the noise, where the last note of the track before
// dies away into it.
std::optional<std::size_t> StartEvidence::band_pluck(std::span<const float> levels,
                                                     std::size_t from, std::size_t found,
                                                     float band_noise) const {
    const std::size_t attack = kPastClickWindows;
    const std::size_t note = m_gap_windows.note;
    for (std::size_t i = from + 1; i + attack + note <= found; ++i) {
        if (!(levels[i - 1] < band_noise + kRisingAboveNoiseDb)) continue;
        if (!dips_below(levels.subspan(i, attack), band_noise + kBandAttackDb) &&
            median_at_least(levels.subspan(i + attack, note), band_noise + kRisingAboveNoiseDb)) {
            return i;
        }
    }
    return std::nullopt;
}

// A faint start, heard above the rumble well before the plain levels hear it, may open with a
// struck note that pokes out of the noise for a window and sinks back under it until the rest
// rises, as far before as a fade-in's first notes lie apart.
std::size_t StartEvidence::band_poke(std::span<const float> levels, std::size_t from,
                                     std::size_t found, float band_noise) const {
    const std::size_t reach = m_gap_windows.faint_pause;
    for (std::size_t i = std::max(from + 1, found - std::min(found, reach)); i < found; ++i) {
        if (levels[i - 1] < band_noise + kRisingAboveNoiseDb &&
            levels[i] >= band_noise + kBandAttackDb) {
            return i;
        }
    }
    return found;
}

// The band's groove noise in a gap: the level the quieter third of its last seconds' steady levels
// stays under, as a fade-in may fill the rest; or, where more of the gap was measured after the
// track before died away, the quieter third of all of it where that is lower, as a slow fade-in
// may fill more than two thirds of the last seconds.
float StartEvidence::band_noise_in(const FoundGap& gap, std::size_t length) const {
    float noise = m_ranks.at_rank(m_steady, m_steady.size() / 3);
    const std::size_t end = gap.judged_end;
    const BandLevels::Part measured = m_band.ending_at(
        std::max(gap.quiet_from, end - std::min(length, m_windows.swell_band)), end);
    if (measured.levels.size() > m_steady.size()) {
        steady_levels(measured.levels, m_measured_steady);
        noise = std::min(noise, m_ranks.at_rank(m_measured_steady, m_measured_steady.size() / 3));
    }
    return noise;
}

BandStart StartEvidence::band_sound_start(const FoundGap& gap) const {
    const std::size_t end = gap.judged_end;
    const std::size_t length = end - gap.start;
    const BandLevels::Part part =
        m_band.ending_at(end - std::min(length, m_windows.band_noise), end);
    const std::size_t size = part.levels.size();
    if (size == 0) return {end, end};
    steady_levels(part.levels, m_steady);
    const float band_noise = band_noise_in(gap, length);
    std::size_t reach = std::min({m_windows.band_reach, length / 2, size});
    std::size_t found = band_found(m_steady, size - reach, reach, band_noise);
    // Sound reaching back to where the search stops is noise growing, not a track beginning. The
    // search stops at half the gap, where the track before may still die away; where it had died
    // away before the measured seconds began, all of them are the gap's, and a quiet opening
    // filling more than half of it is sought as far back as they go.
    if (found < size - reach + m_gap_windows.note && part.first > gap.quiet_from) {
        reach = std::min(m_windows.band_reach, size);
        found = band_found(m_steady, size - reach, reach, band_noise);
    }
    const std::size_t from = size - reach;
    if (found < from + m_gap_windows.note) return {end, end};
    if (const auto pluck = band_pluck(part.levels, from, found, band_noise)) {
        return {part.first + found, part.first + *pluck};
    }
    // A track may open with a beat of ticks, each as short as crackle; taken in where the gap holds
    // only crackle, it moves the cut within the gap.
    const std::size_t beat =
        found >= from + m_windows.beat_reach
            ? beat_start(part.levels, found - m_windows.beat_reach, found, band_noise, m_band_beat)
            : found;
    if (end - (part.first + found) >= m_gap_windows.faint_pause) {
        found = band_poke(part.levels, from, found, band_noise);
    }
    return {part.first + found, part.first + std::min(found, beat)};
}

}  // namespace sondrel
