#include "core/split/gap_search.hpp"

#include <algorithm>
#include <limits>

#include "core/split/groove_stretches.hpp"
#include "core/split/notes.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/swells.hpp"
#include "core/split/tick_beat.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {
namespace {

// a + b, at most `limit` (a <= limit).
std::size_t add_up_to(std::size_t a, std::size_t b, std::size_t limit) {
    return b > limit - a ? limit : a + b;
}

float median_or(RankSelector& ranks, std::span<const float> values, float fallback) {
    return values.empty() ? fallback : ranks.median(values);
}

// Whether any level lies below `lowest` or is NaN.
bool dips_below(std::span<const float> levels, float lowest) {
    bool dips = false;
    for (const float level : levels) dips |= !(level >= lowest);
    return dips;
}

std::size_t at_least_one(std::size_t windows) {
    return std::max<std::size_t>(windows, 1);
}

// The window counts of the durations the gap finding reads, at one envelope's hop.
struct GapWindows {
    explicit GapWindows(double hop)
        : shortest_gap(windows_for_secs(kShortestGapSecs, hop)),
          merge(windows_for_secs(kMergeGapsSecs, hop)),
          context(windows_for_secs(kGapContextSecs, hop)),
          onset_silence(windows_for_secs(kOnsetSilenceSecs, hop)),
          note(at_least_one(windows_for_secs(kNoteSecs, hop))),
          rising(at_least_one(windows_for_secs(kRisingSecs, hop))),
          faint_pause(windows_for_secs(kFaintPauseSecs, hop)),
          second(at_least_one(windows_for_secs(1.0, hop))),
          half_second(at_least_one(windows_for_secs(0.5, hop))),
          step_shortest(windows_for_secs(kStepSecs, hop)),
          long_quiet(windows_for_secs(kLongQuietStretchSecs, hop)),
          hop_secs(hop) {}

    std::size_t shortest_gap, merge, context, onset_silence;
    std::size_t note, rising, faint_pause;
    std::size_t second, half_second, step_shortest, long_quiet;
    double hop_secs;
};

// The stages that find the gaps and judge their ends on the plain levels.
class PlainGaps {
public:
    PlainGaps(const Envelope& envelope, const LevelStats& stats, const std::vector<bool>& mask)
        : m_levels(envelope.levels),
          m_stats(stats),
          m_mask(mask),
          m_windows(envelope.hop_secs),
          m_notes(m_levels, stats.floor_db, envelope.hop_secs) {}

    // Silences less than a second apart are one gap, unless music sounds between them.
    std::vector<FoundGap> silences() const {
        std::vector<FoundGap> kept;
        for (const Run& run : run_lengths(m_mask)) {
            if (!run.silent || run.end - run.start < m_windows.shortest_gap) continue;
            if (!kept.empty() && run.start - kept.back().silent_end < m_windows.merge &&
                !m_notes.holds_note(m_mask, kept.back().silent_end, run.start,
                                    noise_in(kept.back()))) {
                kept.back().silent_end = run.end;
            } else {
                kept.push_back(gap_of(run.start, run.end));
            }
        }
        return kept;
    }

    // A long gap holding a quiet track, or a quiet track's start or end, is gaps only where its
    // level goes down to the groove noise: that of the quietest gap before it, where there is one,
    // since a whole album's sides may lie on grooves of different noise.
    std::vector<FoundGap> parted(const std::vector<FoundGap>& kept) const {
        std::vector<FoundGap> parts;
        parts.reserve(kept.size());
        float quietest_before = std::numeric_limits<float>::infinity();
        std::size_t measured = 0;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const FoundGap& gap = kept[k];
            float groove_noise = m_stats.floor_db;
            if (gap.silent_end - gap.start >= m_windows.long_quiet) {
                for (; measured < k; ++measured) {
                    quietest_before = std::min(quietest_before, noise_in(kept[measured]));
                }
                if (measured > 0) groove_noise = std::max(groove_noise, quietest_before);
            }
            for (const WindowSpan& part : groove_noise_stretches(
                     m_levels, m_windows.hop_secs, groove_noise, gap.start, gap.silent_end)) {
                parts.push_back(gap_of(part.from, part.to));
            }
        }
        return parts;
    }

    // Each gap runs up to the last real silence before the music starts again, so that quiet
    // blips in the groove just before the onset do not end it early; a quiet first note clearly
    // above the noise still belongs to the next track. Its ends are then judged on the plain
    // levels. A gap whose end reaches past the next one's start takes it in, as it was judged.
    std::vector<FoundGap> ended(const std::vector<FoundGap>& parts) const {
        std::vector<FoundGap> gaps;
        for (const FoundGap& gap : parts) {
            if (!gaps.empty() && gaps.back().end >= gap.start) {
                gaps.back().end = std::max(gaps.back().end, gap.silent_end);
                continue;
            }
            gaps.push_back(ended(gap));
        }
        return gaps;
    }

private:
    // A quiet intro's step, a fade-in's first notes and a fade-out's last ones move the ends.
    FoundGap ended(FoundGap gap) const {
        std::size_t end = step_up_start(gap.start, onset_end(gap));
        const float noise = m_ranks.median(m_levels.subspan(gap.start, end - gap.start));
        end = before_rising(gap.start, end, std::min(noise, quietest_noise(gap.start, end)));
        end = before_faint_start(gap, end, noise);
        gap.quiet_from = after_faint_tail(gap.start, end, noise);
        gap.judged_end = end;
        gap.end = end;
        gap.noise_db = noise;
        return gap;
    }

    FoundGap gap_of(std::size_t start, std::size_t end) const {
        return {start, end, end, end, start, 0.0F};
    }

    float noise_in(const FoundGap& gap) const {
        return m_ranks.median(m_levels.subspan(gap.start, gap.silent_end - gap.start));
    }

    // The end of the gap's last silence of a real length before the onset of music, short of the
    // first note; the gap's own end when no music starts within its context.
    std::size_t onset_end(const FoundGap& gap) const {
        const float onset_level = m_stats.reference_db - kOnsetBelowMusicDb;
        const std::size_t search_end =
            add_up_to(gap.silent_end, m_windows.context, m_levels.size());
        for (std::size_t i = gap.silent_end; i < search_end; ++i) {
            if (!(m_levels[i] >= onset_level)) continue;
            std::vector<Run> runs = runs_between(m_mask, gap.silent_end, i);
            const float gap_noise = noise_in(gap);
            const auto first_note = std::ranges::find_if(
                runs, [&](const Run& run) { return m_notes.is_note(run, gap_noise); });
            runs.erase(first_note, runs.end());
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
                if (run->silent && run->end - run->start >= m_windows.onset_silence)
                    return run->end;
            }
            return gap.silent_end;
        }
        return gap.silent_end;
    }

    std::size_t step_up_start(std::size_t start, std::size_t end) const;
    float quietest_noise(std::size_t start, std::size_t end) const;
    std::size_t before_rising(std::size_t start, std::size_t end, float noise) const;
    std::size_t before_faint_start(const FoundGap& gap, std::size_t end, float noise) const;
    std::size_t after_faint_tail(std::size_t start, std::size_t end, float noise) const;

    std::span<const float> m_levels;
    const LevelStats& m_stats;
    const std::vector<bool>& m_mask;
    GapWindows m_windows;
    NoteFinder m_notes;
    mutable RankSelector m_ranks;
    mutable std::vector<float> m_second_medians;
};

// Where a quiet intro that the mask heard as silence starts inside [start, end): a step up from
// the gap's groove noise lasting to its end; `end` when there is none. Where the needle was lifted
// (digital silence, no groove noise) the gap lies between two sides, and what follows is the next
// side's lead-in or rumble, for the trimming to judge.
std::size_t PlainGaps::step_up_start(std::size_t start, std::size_t end) const {
    const std::size_t second = m_windows.second;
    const std::size_t shortest = m_windows.step_shortest;
    if (end - start < second + shortest) return end;
    // The medians of the gap's whole seconds, counted back from its end.
    m_second_medians.clear();
    for (std::size_t to = end; to - start >= second; to -= second) {
        const float median = m_ranks.median(m_levels.subspan(to - second, second));
        if (median < m_stats.reference_db - kBelowGrooveNoiseDb) return end;
        m_second_medians.push_back(median);
    }
    const float quietest = *std::ranges::min_element(m_second_medians);
    const float noise = std::max(m_stats.floor_db, quietest);
    std::size_t held = 0;
    while (held < m_second_medians.size() && m_second_medians[held] >= noise + kStepHoldDb) ++held;
    const std::size_t from = end - held * second;
    if (end - from < shortest || from - start < second ||
        median_below(m_levels.subspan(from, shortest), noise + kStepDb) ||
        median_below(m_levels.subspan(from, end - from), noise + kStepDb)) {
        return end;
    }
    // The step's first sound lies in its first second or in the noise just before it.
    return sound_start_before(m_levels, start, from + second,
                              {noise, m_windows.note, m_windows.faint_pause, 2 * second});
}

// The groove noise of windows [start, end) where it is quietest: the median of its quietest half
// second, never below the floor; infinity when no half second fits. A faint start filling much of
// a short gap raises the gap's median to its own level; this stays under it.
float PlainGaps::quietest_noise(std::size_t start, std::size_t end) const {
    const std::size_t half = m_windows.half_second;
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t at = start; at + half <= end; at += half) {
        quietest = std::min(quietest, m_ranks.median(m_levels.subspan(at, half)));
    }
    return std::max(m_stats.floor_db, quietest);
}

// Takes in the start of a fade-in that the silence mask still counted as silent: the windows
// before the end that rise above the gap's own groove noise, judged on medians a few windows long
// so that the dips of a noisy fade-in do not stop the search. A rise longer than the merge
// distance is rumble or noise growing, not a fade-in emerging.
std::size_t PlainGaps::before_rising(std::size_t start, std::size_t end, float noise) const {
    const std::size_t rising = m_windows.rising;
    std::size_t emerging = end;
    while (emerging >= start + rising + 1 &&
           median_above(m_levels.subspan(emerging - rising, rising), noise + kRisingAboveNoiseDb)) {
        --emerging;
    }
    return end - emerging <= m_windows.merge ? emerging : end;
}

// The first notes of a quiet start or a fade-in may sit at the noise's own level, where the mask
// saw silence up to the music: the gap ends where they begin, however faint. Sound reaching back
// as far as the merge distance or half the gap is rumble or noise growing instead, and blips the
// end was moved past stay in the gap.
std::size_t PlainGaps::before_faint_start(const FoundGap& gap, std::size_t end, float noise) const {
    if (end > gap.silent_end) return end;
    const std::size_t reach = std::min(m_windows.merge, (end - gap.start) / 2);
    const std::size_t faint = sound_start_before(
        m_levels, gap.start, end, {noise, m_windows.note, m_windows.faint_pause, reach});
    return end - faint < reach ? faint : end;
}

// Likewise the last notes of a fade-out ring on at the noise's level after the mask fell silent:
// the gap starts where they end, so that a side ending at it keeps them.
std::size_t PlainGaps::after_faint_tail(std::size_t start, std::size_t end, float noise) const {
    const std::size_t reach = std::min(m_windows.merge, (end - start) / 2);
    const std::size_t tail_end = sound_end_after(
        m_levels, start, end, {noise, m_windows.note, m_windows.faint_pause, reach});
    return tail_end - start < reach ? tail_end : start;
}

// Sound swelling above the groove noise of a long gap in the last seconds before its end, where
// the next track's faint start may lie: a slow swell, or a fade-in that sags back towards the
// noise before the music. Held long enough, it is that start, and `rise` is where it leaves the
// noise; shorter, it may be a burst of noise as well, too faint to place the start by.
struct Swell {
    bool found = false;
    bool held = false;
    std::size_t at = 0;  // where it was found
    float noise = kSilenceDb;
    std::size_t rise = 0;
};

// The window counts of the searches for the next track's first sound, at one envelope's hop.
struct StartWindows {
    explicit StartWindows(double hop)
        : band_noise(windows_for_secs(kBandNoiseSecs, hop)),
          band_reach(windows_for_secs(kBandReachSecs, hop)),
          band_pause(windows_for_secs(kBandPauseSecs, hop)),
          beat_reach(windows_for_secs(kBeatReachSecs, hop)),
          swell_gap(windows_for_secs(kSwellGapSecs, hop)),
          swell_reach(windows_for_secs(kSwellReachSecs, hop)),
          swell_chunk(at_least_one(windows_for_secs(kSwellChunkSecs, hop))),
          swell_step(at_least_one(swell_chunk / 2)),
          swell_margin(windows_for_secs(kSwellMarginSecs, hop)),
          swell_settled(windows_for_secs(kSwellSettledSecs, hop)),
          swell_held(windows_for_secs(kSwellHeldSecs, hop)),
          swell_band(windows_for_secs(kSwellBandSecs, hop)),
          phrase_reach(windows_for_secs(kPhraseReachSecs, hop)),
          phrase_shortest(windows_for_secs(kPhraseSecs, hop)) {}

    std::size_t band_noise, band_reach, band_pause, beat_reach;
    std::size_t swell_gap, swell_reach, swell_chunk, swell_step, swell_margin, swell_settled;
    std::size_t swell_held, swell_band, phrase_reach, phrase_shortest;
};

// What the evidence says of where the next track starts in a gap.
struct StartJudgement {
    bool uncertain = false;      // it may start before the gap's end
    std::size_t sound_from = 0;  // where its first sound was heard
};

// Where the sound above the rumble that reaches a gap's end begins, and where a first note heard
// there before it begins; the gap's end when the band levels do not reach there, or show only
// groove noise before it.
struct BandStart {
    std::size_t sound;
    std::size_t note;
};

// The evidence of where the next track starts in a gap found on the plain levels: what the plain
// levels and the band above the rumble hear before the gap's end.
class StartEvidence {
public:
    StartEvidence(const Envelope& envelope, const LevelStats& stats, const std::vector<bool>& mask,
                  BandView band)
        : m_levels(envelope.levels),
          m_mask(mask),
          m_gap_windows(envelope.hop_secs),
          m_windows(envelope.hop_secs),
          m_notes(m_levels, stats.floor_db, envelope.hop_secs),
          m_band(band),
          m_band_beat(band_beat_rule(envelope.hop_secs)) {}

    // Whether the next track may start before the gap's end, and where its first sound lies.
    StartJudgement judge(const FoundGap& gap) const;

private:
    Swell swell_in(std::span<const float> heard, std::size_t start, std::size_t end,
                   std::size_t reach, bool settled_before = true) const;
    Swell swell_before(std::size_t start, std::size_t end) const {
        return swell_in(m_levels, start, end, m_windows.swell_reach);
    }
    Swell band_swell_before(std::size_t start, std::size_t end) const;
    std::optional<std::size_t> phrase_before(std::size_t start, std::size_t end) const;
    bool swell_falling_back(std::size_t start, std::size_t end) const;
    bool absorbs_blip(std::size_t from, std::size_t to, float noise) const;
    std::size_t first_attack_before(const FoundGap& gap, std::size_t sound_from) const;
    BandStart band_sound_start(std::size_t start, std::size_t end) const;
    std::size_t band_found(std::span<const float> steady, std::size_t from, std::size_t reach,
                           float band_noise) const;
    std::optional<std::size_t> band_pluck(std::span<const float> levels, std::size_t from,
                                          std::size_t found, float band_noise) const;
    std::size_t band_poke(std::span<const float> levels, std::size_t from, std::size_t found,
                          float band_noise) const;
    float quietest_band_noise(std::span<const float> band_levels) const;

    std::span<const float> m_levels;
    const std::vector<bool>& m_mask;
    GapWindows m_gap_windows;
    StartWindows m_windows;
    NoteFinder m_notes;
    BandView m_band;
    BeatRule m_band_beat;
    mutable RankSelector m_ranks;
    mutable std::vector<float> m_steady;
};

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
    return {true, run.to - run.from >= w.swell_held, run.from, noise, rise};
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
// that starts the track, however far before the rest it lies.
StartJudgement StartEvidence::judge(const FoundGap& gap) const {
    const std::size_t start = gap.start;
    const std::size_t end = gap.judged_end;
    const BandStart heard = band_sound_start(start, end);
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
    const bool unheard_start =
        sound_from == end && (band_swell_unheld || swell_falling_back(start, end));
    const std::size_t burst_from =
        std::max(start, sound_from - std::min(sound_from, m_gap_windows.context));
    const bool uncertain = absorbs_blip(gap.silent_end, sound_from, gap.noise_db) ||
                           m_notes.holds_burst(m_mask, burst_from, sound_from, gap.noise_db) ||
                           swell_before(start, sound_from).found || unheard_start;
    return {uncertain, std::min(sound_from, heard.note)};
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

BandStart StartEvidence::band_sound_start(std::size_t start, std::size_t end) const {
    const std::size_t length = end - start;
    const BandLevels::Part part =
        m_band.ending_at(end - std::min(length, m_windows.band_noise), end);
    const std::size_t size = part.levels.size();
    if (size == 0) return {end, end};
    m_steady.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t lo = i == 0 ? 0 : i - 1;
        m_steady[i] = *std::min_element(
            part.levels.begin() + static_cast<std::ptrdiff_t>(lo),
            part.levels.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, size)));
    }
    // The noise is the level the quieter third stays under: a fade-in may fill the rest.
    const float band_noise = m_ranks.at_rank(m_steady, size / 3);
    const std::size_t reach = std::min({m_windows.band_reach, length / 2, size});
    const std::size_t from = size - reach;
    std::size_t found = band_found(m_steady, from, reach, band_noise);
    // Sound reaching back to where the search stops is noise growing, not a track beginning.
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

// The gap's record with its depth and the sound around it: depth is the median of the sound around
// it less the median of its silence.
Gap gap_record(const Envelope& envelope, const LevelStats& stats, const std::vector<bool>& mask,
               const FoundGap& gap, const StartJudgement& judged) {
    const std::size_t n = envelope.levels.size();
    const std::size_t context = windows_for_secs(kGapContextSecs, envelope.hop_secs);
    std::vector<float> around;
    std::vector<float> inside;
    RankSelector ranks;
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
    return {secs(gap.quiet_from),
            end,
            depth > 0.0F ? depth : 0.0F,
            judged.uncertain,
            end - secs(judged.sound_from),
            before_db,
            after_db,
            std::nullopt,
            std::nullopt,
            noise_db,
            noise_db - stats.floor_db};
}

}  // namespace

GapSearch::GapSearch(const Envelope& envelope, const LevelStats& stats,
                     const std::vector<bool>& mask)
    : m_envelope(envelope), m_stats(stats), m_mask(mask) {
    SONDREL_ASSERT(mask.size() == envelope.levels.size(),
                   "silence mask has one flag per envelope window");
    const PlainGaps plain(envelope, stats, mask);
    m_found = plain.ended(plain.parted(plain.silences()));
}

std::vector<Gap> GapSearch::gaps(BandView band) const {
    const StartEvidence evidence(m_envelope, m_stats, m_mask, band);
    std::vector<Gap> gaps;
    gaps.reserve(m_found.size());
    for (const FoundGap& gap : m_found) {
        gaps.push_back(gap_record(m_envelope, m_stats, m_mask, gap, evidence.judge(gap)));
    }
    return gaps;
}

}  // namespace sondrel
