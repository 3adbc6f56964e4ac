#include "core/split/trim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/split/notes.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/swells.hpp"
#include "core/split/tick_beat.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/level_ranks.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// Medians of level ranges through one reused buffer; the lead-in search takes thousands of them.
// Every range is limited to the envelope, and an empty range has no median. A median only compared
// with a level is found by counting.
class LevelMedians {
public:
    explicit LevelMedians(const std::vector<float>& levels) : m_levels(levels) {}

    std::optional<float> of(std::size_t from, std::size_t to) {
        const auto range = limited(from, to);
        if (range.empty()) return std::nullopt;
        return m_ranks.median(range);
    }

    // Median of |level[i + 1] - level[i]| over windows [from, to); none for fewer than two windows.
    std::optional<float> of_steps(std::size_t from, std::size_t to) {
        to = std::min(to, m_levels.size());
        if (from >= to || to - from < 2) return std::nullopt;
        m_steps.clear();
        for (std::size_t i = from; i + 1 < to; ++i) {
            m_steps.push_back(std::abs(m_levels[i + 1] - m_levels[i]));
        }
        return m_ranks.median(m_steps);
    }

    // True when the range has a median of at least `level`.
    bool reaches(std::size_t from, std::size_t to, float level) {
        const auto range = limited(from, to);
        return !range.empty() && median_at_least(range, level);
    }

    // True when the range has a median below `level`.
    bool below(std::size_t from, std::size_t to, float level) {
        const auto range = limited(from, to);
        return !range.empty() && median_below(range, level);
    }

private:
    std::span<const float> limited(std::size_t from, std::size_t to) const {
        to = std::min(to, m_levels.size());
        if (from >= to) return {};
        return std::span(m_levels).subspan(from, to - from);
    }

    const std::vector<float>& m_levels;
    RankSelector m_ranks;
    std::vector<float> m_steps;
};

// Window counts of the durations the trimming steps use: a decay's step, the shortest note, a loud
// onset's fall, a short pause, the block of levels a median is judged on, a long pause, a short
// run, the span the groove's noise is judged over, the longest lead-in.
struct Counts {
    explicit Counts(double hop_secs)
        : decay_step(windows_for_secs(kDecayStepSecs, hop_secs)),
          shortest_note(windows_for_secs(kNoteSecs, hop_secs)),
          onset_fall(windows_for_secs(kOnsetFallSecs, hop_secs)),
          short_pause(windows_for_secs(kBridgedPauseSecs, hop_secs)),
          block(windows_for_secs(kLevelBlockSecs, hop_secs)),
          long_pause(windows_for_secs(kLongPauseSecs, hop_secs)),
          short_run(windows_for_secs(kShortRunSecs, hop_secs)),
          groove_span(windows_for_secs(kGrooveSpanSecs, hop_secs)),
          longest_lead_in(windows_for_secs(kLongestLeadInStretchSecs, hop_secs)),
          hop(hop_secs) {}

    std::size_t decay_step, shortest_note, onset_fall, short_pause, block, long_pause, short_run,
        groove_span, longest_lead_in;
    double hop;
};

// The start of the music after a loud onset, and whether the onset may have been a click.
struct OpeningOnset {
    std::size_t start = 0;
    bool doubtful = false;
};

double window_secs(std::size_t index, const Envelope& envelope) {
    return std::min(static_cast<double>(index) * envelope.hop_secs, envelope.duration_secs);
}

std::size_t window_at(double value, std::size_t window_count) {
    return std::min(saturate_cast<std::size_t>(value), window_count);
}

class SideTrimmer {
public:
    SideTrimmer(const Envelope& envelope, const LevelStats& stats)
        : m_levels(envelope.levels),
          m_counts(envelope.hop_secs),
          m_medians(envelope.levels),
          m_notes(envelope.levels, stats.floor_db, envelope.hop_secs),
          m_floor(stats.floor_db),
          m_reference(stats.reference_db) {}

    std::optional<TrimResult> trim(const Envelope& envelope, const std::vector<bool>& silent,
                                   std::size_t from, std::size_t to) {
        const std::vector<WindowRun> scanned = trim_scan(envelope.hop_secs, silent, from, to);
        std::vector<WindowRun> runs = scanned;
        drop_faint_ends(runs);
        drop_run_out_tail(runs);
        drop_lead_in_head(runs);
        if (runs.empty()) return std::nullopt;

        std::size_t start = widen_start(runs.front().start, from);
        const std::size_t end = music_end(silent, scanned, runs.back().end, start, to);
        const std::size_t first_sound = start;
        // A loud hit after short notes is one more note of the music's opening, not the click of
        // the needle dropping into the groove.
        bool unclear_onset = false;
        if (take_in_opening_notes(silent, start, from) == start) {
            const OpeningOnset onset = skip_needle_drop(start, end);
            start = onset.start;
            unclear_onset = onset.doubtful;
        }
        std::optional<std::size_t> music = lead_in_end(start, end);
        // Groove noise is steady; a stretch that leaps well above it may be quiet music, and so
        // may one that lies clearly above it for a time no lead-in groove plays: a pad or a
        // drone opening the side, or its quiet first notes.
        bool doubtful =
            music && (sounds_like_music(start, *music) || rises(start, *music) ||
                      falls_silent(silent, start, *music) || unlike_lead_in_groove(start, *music));
        if (doubtful) music.reset();
        if (!music && start == first_sound) {
            start = take_in_opening_notes(silent, start, from);
            // Faint sound before the music may be its quiet start or lead-in groove noise: it is
            // kept, and the start asks for a look when much was taken in. Runs dropped as the
            // needle's bursts before the music stay dropped.
            const std::size_t faint = take_in_faint_phrases(take_in_faint_start(start, from),
                                                            last_end_before(scanned, start, from));
            doubtful = doubtful || start - faint >= m_counts.short_pause;
            start = faint;
        }
        if (!music) {
            const OpeningOnset opening = take_in_opening_beat(silent, scanned, start, from);
            start = opening.start;
            doubtful = doubtful || opening.doubtful;
        }
        // Lead-in groove noise the silence mask heard as sound: on a quiet side its threshold may
        // lie under the noise.
        if (!music && !doubtful) music = after_groove_head(start, from, end);
        TrimResult result(window_secs(music.value_or(start), envelope), window_secs(end, envelope),
                          music.has_value());
        result.doubtful_start = doubtful || unclear_onset;
        if (!music) {
            if (auto head = swelling_head(start, from)) {
                result.left_out_before =
                    TimeSpan{window_secs(head->start, envelope), window_secs(start, envelope)};
                result.doubtful_start = true;
            }
        }
        if (auto left = left_out_after(silent, scanned, runs.back().end, end, to)) {
            result.left_out =
                TimeSpan{window_secs(left->start, envelope), window_secs(left->end, envelope)};
        }
        return result;
    }

    // Where the music ends: the last run widened, with its closing notes, a faint end and a fading
    // tail taken in and the groove's tail left out, up to a quiet second.
    std::size_t music_end(const std::vector<bool>& silent, const std::vector<WindowRun>& scanned,
                          std::size_t last_run_end, std::size_t start, std::size_t to) {
        std::size_t end = widen_end(last_run_end, to);
        end = take_in_closing_notes(silent, end, next_run_start(scanned, last_run_end, to), to);
        end = take_in_faint_end(end, to);
        end = before_groove_tail(end, start, to);
        end = take_in_fading_tail(end, start, to);
        return extend_to_quiet_second(end, to);
    }

    // Ticks keeping time into the music are its opening beat, not the needle's clicks: they are
    // kept, and the start asks for a look. So it does for a note clearly above the groove noise
    // left out before the start, too far ahead of the music to join it, which may be its first,
    // and for a faint phrase further ahead.
    OpeningOnset take_in_opening_beat(const std::vector<bool>& silent,
                                      const std::vector<WindowRun>& scanned, std::size_t start,
                                      std::size_t from) {
        const std::size_t beat = opening_beat(start, from);
        const bool doubtful = beat < start || note_before(silent, beat, from) ||
                              faint_phrase_before(beat, last_end_before(scanned, beat, from),
                                                  m_counts.groove_span) < beat;
        return {beat, doubtful};
    }

    // Whether windows [from, to) fade on above the run-out groove's noise after `end` (up to
    // `limit`): every second of them audibly above it and none louder than the last seconds
    // before `from`. False when too little groove follows `end` to tell its level.
    bool fades_through(std::size_t from, std::size_t to, std::size_t end, std::size_t limit) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        if (from < second || to < from + second || limit < end + 2 * second) return false;
        const float noise = run_out_noise(end, limit);
        if (!(noise < m_floor + kGrooveTailAboveFloorDb)) return false;
        const float music = loudest_second_before(from, 0);
        const float audible = noise + kFadeTailAboveGrooveDb;
        for (std::size_t at = from; at + second <= to; at += second) {
            const float level = m_medians.of(at, at + second).value();
            if (!(level >= audible) || !(level <= music)) return false;
        }
        return m_medians.below(to, end, music);
    }

private:
    // The loudest second of the five before `end`, none of them before `start`.
    float loudest_second_before(std::size_t end, std::size_t start) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        float music = m_medians.of(end - second, end).value();
        for (std::size_t at = end - second; at >= start + second && at + m_counts.short_run > end;
             at -= second) {
            music = std::max(music, m_medians.of(at - second, at).value());
        }
        return music;
    }

    // Whether the run's median lies below `level`; runs are never empty.
    bool below(const WindowRun& run, float level) {
        SONDREL_ASSERT(run.start < run.end, "a run of sound holds windows");
        return m_medians.below(run.start, run.end, level);
    }

    bool faint(const WindowRun& run) { return below(run, m_reference - kFaintBelowMusicDb); }

    bool short_quiet(const WindowRun& run) {
        return run.end - run.start <= m_counts.short_run &&
               below(run, m_reference - kQuietBelowMusicDb);
    }

    // Whether windows [from, to) before the music lie audibly above the groove noise for longer
    // than a lead-in groove plays: a quiet opening, such as an ambience, not the needle finding
    // the groove.
    bool quiet_opening(std::size_t from, std::size_t to) {
        return to - from > windows_for_secs(kLongestLeadInSecs, m_counts.hop) &&
               m_medians.reaches(from, to, m_floor + kAudiblyAboveFloorDb);
    }

    void drop_faint_ends(std::vector<WindowRun>& runs) {
        while (!runs.empty() && faint(runs.back())) runs.pop_back();
        std::size_t first = 0;
        while (first < runs.size() && faint(runs[first])) ++first;
        if (first < runs.size() && quiet_opening(runs.front().start, runs[first].start)) return;
        runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(first));
    }

    // Bursts of quiet sound after a pause at the end of a side are run-out groove, not music.
    void drop_run_out_tail(std::vector<WindowRun>& runs) {
        const std::size_t count = runs.size();
        if (count < 2) return;
        std::size_t quiet = 0;
        while (quiet < count && short_quiet(runs[count - 1 - quiet])) ++quiet;
        const std::size_t last_end = runs.back().end;
        for (std::size_t j = std::max<std::size_t>(count - quiet, 1); j + 2 <= count; ++j) {
            if (runs[j].start - runs[j - 1].end >= m_counts.long_pause &&
                below({runs[j].start, last_end}, m_reference - kGrooveBelowMusicDb)) {
                runs.resize(j);
                return;
            }
        }
    }

    // The same for quiet bursts before the music: the needle finding the lead-in groove.
    void drop_lead_in_head(std::vector<WindowRun>& runs) {
        const std::size_t count = runs.size();
        if (count < 3) return;
        std::size_t quiet = 0;
        while (quiet < count && short_quiet(runs[quiet])) ++quiet;
        const std::size_t first_start = runs.front().start;
        for (std::size_t j = std::min(quiet, count - 1); j >= 2; --j) {
            if (runs[j].start - runs[j - 1].end >= m_counts.long_pause &&
                below({first_start, runs[j - 1].end}, m_reference - kGrooveBelowMusicDb) &&
                !quiet_opening(first_start, runs[j].start)) {
                runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(j));
                return;
            }
        }
    }

    // Whether windows [from, to) leap about like music: their loudest tenth lies clearly above
    // the groove noise and well above their lower quartile. Sparse notes over a quiet bed leave
    // the upper quartile near the noise; their loudest tenth is not.
    bool sounds_like_music(std::size_t from, std::size_t to) {
        if (to < from + 10) return false;
        const auto levels = std::span(m_levels).subspan(from, to - from);
        const float lower = m_ranks.at_rank(levels, levels.size() / 4);
        const float upper = m_ranks.at_rank(levels, levels.size() * 9 / 10);
        return upper >= m_floor + kClearlyAboveFloorDb && upper - lower >= kMusicSpreadDb;
    }

    // Whether windows [from, to) lie above the groove noise for a time no lead-in groove plays:
    // clearly above it for less than one turn of the record, or audibly above it for longer than
    // a few turns, as a quiet opening under loud rumble does.
    bool unlike_lead_in_groove(std::size_t from, std::size_t to) {
        const std::size_t length = to - from;
        if (length > windows_for_secs(kLongestLeadInSecs, m_counts.hop)) {
            return m_medians.reaches(from, to, m_floor + kAudiblyAboveFloorDb);
        }
        return length < windows_for_secs(kShortestLeadInSecs, m_counts.hop) &&
               m_medians.reaches(from, to, m_floor + kClearlyAboveFloorDb);
    }

    // Whether windows [from, to) rise like a slow fade-in, from their first quarter to their last.
    bool rises(std::size_t from, std::size_t to) {
        const std::size_t quarter = (to - from) / 4;
        const auto first = m_medians.of(from, from + quarter);
        const auto last = m_medians.of(to - quarter, to);
        return first && last && *last > *first + kSlowRiseDb;
    }

    // Whether windows [from, to) hold sound clearly above the groove noise and then fall silent
    // for half a second or more: a phrase of quiet music or a burst, where the groove noise that
    // the silence mask hears goes on unbroken.
    bool falls_silent(const std::vector<bool>& silent, std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to;) {
            const std::size_t next = run_end(silent, at, to);
            if (silent[at] && at > from && next - at >= m_counts.short_pause) {
                const auto before = std::span(m_levels).subspan(from, at - from);
                return m_ranks.at_rank(before, before.size() * 3 / 4) >=
                       m_floor + kClearlyAboveFloorDb;
            }
            at = next;
        }
        return false;
    }

    bool clearly_above_noise(const WindowRun& run) {
        SONDREL_ASSERT(run.start < run.end, "a run of sound holds windows");
        return m_medians.reaches(run.start, run.end, m_floor + kClearlyAboveFloorDb);
    }

    // A stretch of sound in the mask that is a note, judged against the noise floor.
    bool is_note(const WindowRun& run) const {
        return m_notes.is_note(Run{run.start, false, run.end}, m_floor);
    }

    // The stretch from the side's end to the last sound after it, when that sound may be music: a
    // dropped run clearly above the groove noise, or notes lasting half a second together. It is
    // shown rather than lost, pauses and all: a pause before the first left-out note may lie inside
    // the music as well as the notes do.
    std::optional<WindowRun> left_out_after(const std::vector<bool>& silent,
                                            const std::vector<WindowRun>& scanned,
                                            std::size_t kept_end, std::size_t end, std::size_t to) {
        std::size_t last = end;
        bool audible = false;
        for (const WindowRun& run : scanned) {
            if (run.start < kept_end) continue;
            last = std::max(last, run.end);
            audible = audible || clearly_above_noise(run);
        }
        std::size_t notes = 0;
        for (std::size_t at = end; at < to;) {
            const std::size_t next = run_end(silent, at, to);
            if (!silent[at] && is_note({at, next})) {
                last = std::max(last, next);
                notes += next - at;
            }
            at = next;
        }
        audible = audible || notes >= m_counts.short_pause;
        if (const std::size_t faint = faint_notes_end(end, to); faint > end) {
            last = std::max(last, faint);
            audible = true;
        }
        if (const auto swell = swell_end(end, to)) {
            last = std::max(last, *swell);
            audible = true;
        }
        if (!audible || last == end) return std::nullopt;
        return WindowRun{end, last};
    }

    // Where the faint last notes of a sparse ending end after `end`: a tenth of a second or more
    // audibly above the run-out groove's noise, each at most 2 s after the sound before it, which
    // the silence mask may take for groove. `end` when there are none. Rumble can hide a note this
    // faint as well as mimic one, so they are shown rather than kept.
    std::size_t faint_notes_end(std::size_t end, std::size_t to) {
        return faint_sound_end(end, to,
                               {.chunk = std::max<std::size_t>(m_counts.shortest_note, 1),
                                .max_quiet = m_counts.long_pause,
                                .reach = m_counts.groove_span,
                                .notes = false,
                                .rise_db = kAudiblyAboveFloorDb});
    }

    // Where the last swell of sound above the run-out groove's noise in windows [end, to) ends:
    // seconds in a row lying audibly above the groove's level, as a quiet hidden piece does that
    // the silence mask cannot hear. None when there is no such swell.
    std::optional<std::size_t> swell_end(std::size_t end, std::size_t to) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        const std::size_t shortest = windows_for_secs(kShortestSwellSecs, m_counts.hop);
        const std::size_t shortest_lift = windows_for_secs(kShortestPeakLiftSecs, m_counts.hop);
        if (to - end < shortest) return std::nullopt;
        const float noise = groove_noise(end, to);
        const std::vector<std::optional<SecondPeaks>> peaks = second_peaks(end, to);
        const std::optional<SecondPeaks> groove = median_peaks(peaks);
        std::optional<std::size_t> swell;
        for (const SwellRun& run :
             swell_runs(m_levels, end, to, noise, {second, second, kSwellAboveNoiseDb})) {
            if (run.to - run.from >= shortest) swell = run.to;
        }
        std::size_t lifted_from = end;
        for (std::size_t at = end, i = 0; at + second <= to; at += second, ++i) {
            if (!lifted(peaks[i], groove, kSwellTopAboveGrooveDb)) {
                lifted_from = at + second;
            } else if (at + second - lifted_from >= shortest_lift) {
                swell = std::max(swell.value_or(at + second), at + second);
            }
        }
        if (!swell) return std::nullopt;
        // With its fading tail: the seconds whose peaks still lie above the groove's.
        for (std::size_t i = (*swell - end) / second;
             i < peaks.size() && lifted(peaks[i], groove, kLiftTailAboveGrooveDb); ++i) {
            *swell += second;
        }
        const EdgeSearch search{noise, std::max<std::size_t>(m_counts.short_pause, 1),
                                m_counts.short_pause, to - *swell};
        return sound_end_after(m_levels, *swell, to, search);
    }

    // Where the music starts after a stretch of lead-in groove noise that the silence mask heard as
    // sound, if it does: the stretch lasts as long as a lead-in groove plays, at the level of the
    // groove before `start` (or, where none plays, of its own first second), that level lying near
    // the noise floor, with no note in it, and sound rising out of it stays above it.
    std::optional<std::size_t> after_groove_head(std::size_t start, std::size_t from,
                                                 std::size_t end) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        const std::size_t chunk = std::max<std::size_t>(m_counts.short_pause, 1);
        const std::size_t shortest = windows_for_secs(kShortestLeadInSecs, m_counts.hop);
        const std::size_t longest = windows_for_secs(kLongestLeadInSecs, m_counts.hop);
        if (end < start + longest + 2 * second) return std::nullopt;
        const std::size_t before = start - std::min(m_counts.groove_span, start - from);
        const bool groove_before = start >= before + second &&
                                   m_medians.reaches(before, start, m_floor - kDigitalSilenceDb);
        const float noise = groove_before ? m_medians.of(before, start).value()
                                          : m_medians.of(start, start + second).value();
        if (!(noise < m_floor + kGrooveTailAboveFloorDb)) return std::nullopt;
        const EdgeSearch search{noise, chunk, 0, longest + chunk, true, kLeadInRiseDb};
        const std::size_t music_start = sound_start_after(m_levels, start, end, search);
        const std::size_t length = music_start - start;
        if (length < shortest || length > longest ||
            !m_medians.below(start, music_start, noise + kGrooveTailSteadyDb) ||
            !m_medians.reaches(music_start, music_start + second, noise + kLeadInRiseDb)) {
            return std::nullopt;
        }
        return music_start;
    }

    // Where the music ends before a stretch of groove noise that the silence mask heard as sound:
    // on a quiet side its threshold may lie under the noise, and the run-out is kept. The stretch
    // lasts a second or more at the level of the run-out groove after `end` (or, where none plays
    // on, of its own last second), that level lying near the noise floor, with no note in it; `end`
    // when the music runs on to it, or when nothing but the noise is heard. A fade-out sinking
    // slowly into the noise lies above the groove after it and stays. The walk stops at `start`.
    std::size_t before_groove_tail(std::size_t end, std::size_t start, std::size_t to) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        const std::size_t chunk = std::max<std::size_t>(m_counts.short_pause, 1);
        if (end < start + 2 * second) return end;
        const std::size_t after = std::min(end + m_counts.groove_span, to);
        const bool groove_after =
            after >= end + second && m_medians.reaches(end, after, m_floor - kDigitalSilenceDb);
        const float noise = groove_after ? m_medians.of(end, after).value()
                                         : m_medians.of(end - second, end).value();
        if (!(noise < m_floor + kGrooveTailAboveFloorDb)) return end;
        const EdgeSearch search{noise, chunk, 0, end - start};
        const std::size_t music_end = sound_end_before(m_levels, start, end, search);
        if (music_end == start || end - music_end < second) return end;
        return m_medians.below(music_end, end, noise + kGrooveTailSteadyDb) ? music_end : end;
    }

    // The level of the run-out groove's noise after `end`, when a fade-out may lie at its start:
    // the quietest median of its first blocks of seconds, so that the fade does not raise it.
    // Blocks of digital silence, such as the needle lifted to turn the record, are no groove.
    // Never below the noise floor.
    float run_out_noise(std::size_t end, std::size_t to) {
        const std::size_t block = std::max<std::size_t>(m_counts.short_run, 1);
        const std::size_t limit = std::min(to, end + 6 * block);
        if (limit < end + 2 * block) return groove_noise(end, limit);
        return std::max(m_floor, quietest_groove(end, limit, block).value_or(m_floor));
    }

    // The quietest median of the blocks of `block` windows in [from, to) that hold no digital
    // silence, such as the needle lifted or not yet dropped: they are no groove. None when no
    // block does.
    std::optional<float> quietest_groove(std::size_t from, std::size_t to, std::size_t block) {
        std::optional<float> quietest;
        for (std::size_t at = from; at + block <= to; at += block) {
            if (holds_digital_silence(at, at + block)) continue;
            const float level = m_medians.of(at, at + block).value();
            quietest = std::min(level, quietest.value_or(level));
        }
        return quietest;
    }

    // The loudest tenth of a second, and how far it lies above the second's median.
    struct SecondPeaks {
        float top = 0.0F;
        float spread = 0.0F;
    };

    // The peaks of every second of windows [from, to): crackle keeps them steady over the groove,
    // and the gusts of a piece too quiet to lift the median lift them, far above that median.
    // None for seconds of digital silence, such as the needle lifted to turn the record: they are
    // no groove.
    std::vector<std::optional<SecondPeaks>> second_peaks(std::size_t from, std::size_t to) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        std::vector<std::optional<SecondPeaks>> peaks;
        for (std::size_t at = from; at + second <= to; at += second) {
            if (holds_digital_silence(at, at + second)) {
                peaks.emplace_back();
                continue;
            }
            const auto levels = std::span(m_levels).subspan(at, second);
            const float top = m_ranks.at_rank(levels, second * 9 / 10);
            peaks.push_back(SecondPeaks{top, top - m_ranks.median(levels)});
        }
        return peaks;
    }

    // The median peaks of the seconds that have them; none when none has.
    std::optional<SecondPeaks> median_peaks(const std::vector<std::optional<SecondPeaks>>& peaks) {
        std::vector<float> tops;
        std::vector<float> spreads;
        for (const std::optional<SecondPeaks>& second : peaks) {
            if (!second) continue;
            tops.push_back(second->top);
            spreads.push_back(second->spread);
        }
        if (tops.empty()) return std::nullopt;
        return SecondPeaks{m_ranks.median(tops), m_ranks.median(spreads)};
    }

    // Whether the peaks of a second lie above the groove's by `top_db`, and leap further above
    // its median than the groove's do: a level raised throughout, as rumble swells, lifts its
    // peaks no more than its median.
    static bool lifted(const std::optional<SecondPeaks>& second,
                       const std::optional<SecondPeaks>& groove, float top_db) {
        return second && groove && second->top >= groove->top + top_db &&
               second->spread >= groove->spread + kGustSpreadDb;
    }

    // Whether a tenth or more of windows [from, to) lies at digital silence, far below the groove.
    bool holds_digital_silence(std::size_t from, std::size_t to) const {
        const float groove = m_floor - kDigitalSilenceDb;
        const auto first = m_levels.begin() + static_cast<std::ptrdiff_t>(from);
        const auto silent = std::count_if(first, first + static_cast<std::ptrdiff_t>(to - from),
                                          [groove](float level) { return level < groove; });
        return static_cast<std::size_t>(silent) * 10 >= to - from;
    }

    // Whether windows [from, to) lie audibly above the seconds after them, up to `limit`, as a
    // fade does above the groove it sinks into; a stretch of groove louder than its quietest
    // seconds goes on at its own level.
    bool sinks_into_groove(std::size_t from, std::size_t to, std::size_t limit) {
        const std::size_t after = std::min(limit, to + m_counts.long_pause);
        if (from >= to || after <= to) return false;
        const float groove = m_medians.of(to, after).value();
        return m_medians.reaches(from, to, groove + kFadeTailAboveGrooveDb);
    }

    // Where a fade-out that sinks slowly into the run-out groove's noise after `end` ends: seconds
    // in a row lying audibly above the groove's level and no louder than the music's last seconds,
    // down to where they reach it. The silence mask may hear such a tail as silence, yet it is
    // music heard over the noise. `end` when the seconds after it lie at the groove's level, or
    // when they never get there within a fade's length: that is no tail but more sound, left to be
    // shown.
    std::size_t take_in_fading_tail(std::size_t end, std::size_t start, std::size_t to) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        const std::size_t step = std::max<std::size_t>(m_counts.short_pause, 1);
        if (end < start + second || to < end + 2 * second) return end;
        const float noise = run_out_noise(end, to);
        if (!(noise < m_floor + kGrooveTailAboveFloorDb)) return end;
        const float music = loudest_second_before(end, start);
        const std::size_t longest = windows_for_secs(kLongestFadeTailSecs, m_counts.hop);
        const float audible = noise + kFadeTailAboveGrooveDb;
        std::optional<std::size_t> last_heard;  // the last second heard above the groove
        std::size_t misses = 0;                 // seconds in a row at the groove's level
        for (std::size_t at = end; at + second <= to; at += step) {
            if (at >= end + longest) return end;
            const float level = m_medians.of(at, at + second).value();
            if (level >= audible) {
                if (!(level <= music)) return end;
                last_heard = at;
                misses = 0;
                continue;
            }
            // Sound that runs on at one level into digital silence never sank into the groove.
            if (holds_digital_silence(at, at + second)) return end;
            // A dip of the fade to the groove's level for less than a second is not its end.
            if (++misses == 2) {
                if (!last_heard) return end;
                // It ends inside the last second heard: in its first half or its second.
                const std::size_t middle = *last_heard + step;
                const std::size_t tail_end =
                    m_medians.reaches(middle, *last_heard + second, audible) ? *last_heard + second
                                                                             : middle;
                return sinks_into_groove(end, tail_end, to) ? tail_end : end;
            }
        }
        return end;
    }

    // The faint sound before `start`, after any digital silence, that may hold a quiet piece
    // rather than lead-in groove noise: it runs on for longer than a lead-in groove plays, and
    // seconds on end of it swell above its quietest second, where groove noise keeps its level.
    // None when the stretch is short or steady.
    std::optional<WindowRun> swelling_head(std::size_t start, std::size_t from) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        std::size_t head = from;
        while (head < start && m_levels[head] < m_floor - kDigitalSilenceDb) ++head;
        const std::size_t longest = windows_for_secs(kLongestLeadInSecs, m_counts.hop);
        if (start < head + longest + 2 * second) return std::nullopt;
        float quietest = std::numeric_limits<float>::infinity();
        for (std::size_t at = head; at + second <= start; at += second) {
            quietest = std::min(quietest, m_medians.of(at, at + second).value());
        }
        const std::size_t shortest = windows_for_secs(kShortestSwellSecs, m_counts.hop);
        for (const SwellRun& run :
             swell_runs(m_levels, head, start, quietest, {second, second, kPhraseAboveNoiseDb})) {
            if (run.to - run.from >= shortest) return WindowRun{head, start};
        }
        return std::nullopt;
    }

    // Whether windows [from, start) hold a note: sound in the mask lasting a tenth of a second or
    // more, clearly above the groove noise.
    bool note_before(const std::vector<bool>& silent, std::size_t start, std::size_t from) {
        for (std::size_t at = from; at < start;) {
            const std::size_t next = run_end(silent, at, start);
            if (!silent[at] && is_note({at, next})) return true;
            at = next;
        }
        return false;
    }

    // Where the first run of the scan at or after window `at` starts; `to` when there is none.
    static std::size_t next_run_start(const std::vector<WindowRun>& scanned, std::size_t at,
                                      std::size_t to) {
        for (const WindowRun& run : scanned) {
            if (run.start >= at) return run.start;
        }
        return to;
    }

    // Short last notes, each at most 2 s after the music before it, are part of the music: a
    // sparse ending whose notes ring apart is not run-out groove, whose clicks are far too short
    // for a note. The walk stops before the next run of the scan: runs dropped as run-out stay
    // dropped.
    std::size_t take_in_closing_notes(const std::vector<bool>& silent, std::size_t end,
                                      std::size_t limit, std::size_t to) {
        std::size_t taken = end;
        std::size_t at = end;
        while (at < limit && at - taken < m_counts.long_pause) {
            const std::size_t next = run_end(silent, at, limit);
            const WindowRun run{at, next};
            if (!silent[at] && next < limit && is_note(run)) {
                taken = std::min(widen_end(run.end, to), limit);
                at = taken;
            } else {
                at = next;
            }
        }
        return taken;
    }

    // Short first notes (shorter than the runs the scan keeps), clearly above the groove noise and
    // each at most 2 s before the music that follows, are part of the music; blips too short for a
    // note between them count as silence.
    std::size_t take_in_opening_notes(const std::vector<bool>& silent, std::size_t start,
                                      std::size_t from) {
        std::size_t taken = start;
        std::size_t at = start;
        while (at > from && taken - at < m_counts.long_pause) {
            const bool quiet = silent[at - 1];
            std::size_t run_from = at;
            while (run_from > from && silent[run_from - 1] == quiet) --run_from;
            const WindowRun run{run_from, at};
            if (!quiet && run.end - run.start < m_counts.block && is_note(run)) {
                taken = widen_start(run.start, from);
                at = taken;
            } else {
                at = run_from;
            }
        }
        return taken;
    }

    // Where a beat of short ticks leading into the music at `start` begins, each far above the
    // groove noise and ringing on, the onsets a steady beat apart with no pause before the music;
    // `start` when there is no such beat. Clicks of the record stop dead, fall at random and seldom
    // so close together.
    std::size_t opening_beat(std::size_t start, std::size_t from) const {
        const std::size_t beat =
            beat_start(m_levels, from, start, m_floor, opening_beat_rule(m_counts.hop));
        return beat < start ? widen_start(beat, from) : start;
    }

    // The level of the groove noise in windows [from, to): their median, but never below the noise
    // floor, so that digital silence between the sides of an album does not pass for it.
    float groove_noise(std::size_t from, std::size_t to) {
        return std::max(m_floor, m_medians.of(from, to).value());
    }

    // The level of the lead-in groove's noise in windows [from, to) that may end in the rising
    // first notes of a fade-in: the quietest median of its seconds, so that the fade does not
    // raise the noise it is judged against. Never below the noise floor.
    float lead_in_noise(std::size_t from, std::size_t to) {
        const std::size_t second = std::max<std::size_t>(m_counts.block, 1);
        if (to - from <= second) return groove_noise(from, to);
        float quietest = m_medians.of(from, from + second).value();
        for (std::size_t at = from + second; at + second <= to; at += second) {
            quietest = std::min(quietest, m_medians.of(at, at + second).value());
        }
        return std::max(m_floor, quietest);
    }

    // The first notes of a fade-in or a quiet intro that lie at the level of the groove noise
    // before them.
    std::size_t take_in_faint_start(std::size_t start, std::size_t from) {
        const std::size_t noise_from = start - std::min(m_counts.groove_span, start - from);
        if (noise_from == start) return start;
        const float noise = lead_in_noise(noise_from, start);
        const EdgeSearch search{noise, std::max<std::size_t>(m_counts.shortest_note, 1),
                                m_counts.short_pause, m_counts.short_run};
        return sound_start_before(m_levels, from, start, search);
    }

    // Where the first of the faint phrases before `start` begins, each ending at most 2 s before
    // the sound after it: a quiet intro pausing before the music. `start` when there is none.
    std::size_t take_in_faint_phrases(std::size_t start, std::size_t lo) {
        for (;;) {
            const std::size_t phrase = faint_phrase_before(start, lo, m_counts.long_pause);
            if (phrase == start) return start;
            start = phrase;
        }
    }

    // Where the latest faint phrase in windows [lo, start) begins, when it ends at least half a
    // second and at most `farthest` windows before `start`: a second or more swelling a few dB
    // above the quietest second of the groove before `start`, which the silence mask holds as
    // silent, with half a second of that groove before it. Groove noise keeps its level, and
    // crackle or the needle's thump is over far sooner. `start` when there is no such phrase.
    std::size_t faint_phrase_before(std::size_t start, std::size_t lo, std::size_t farthest) {
        const std::size_t noise_from = start - std::min(m_counts.groove_span, start - lo);
        const std::optional<float> groove =
            quietest_groove(noise_from, start, std::max<std::size_t>(m_counts.block, 1));
        if (!groove) return start;
        const float noise = std::max(m_floor, *groove);
        const std::size_t chunk = std::max<std::size_t>(m_counts.shortest_note, 1);
        const std::size_t pause = std::min(farthest, start - lo);
        const EdgeSearch plain{noise, chunk, 0, pause, true, kPhraseAboveNoiseDb};
        const std::size_t end = sound_end_before(m_levels, lo, start, plain);
        if (end <= start - pause || end + m_counts.short_pause > start) return start;
        const EdgeSearch phrase{noise, chunk, chunk, end - lo, true, kPhraseAboveNoiseDb};
        const std::size_t begin = sound_start_before(m_levels, lo, end, phrase);
        if (end - begin < m_counts.block ||
            !m_medians.reaches(begin, end, noise + kPhraseAboveNoiseDb)) {
            return start;
        }
        // It rises out of the groove as well: a step from louder groove noise, such as the
        // run-out of the side before with no lift of the needle between, is no phrase.
        const std::size_t before = std::min(m_counts.short_pause, begin - lo);
        if (before < m_counts.short_pause || holds_digital_silence(begin - before, begin) ||
            !m_medians.below(begin - before, begin, noise + kPhraseAboveNoiseDb)) {
            return start;
        }
        return begin;
    }

    // Where the last run of the scan ending at or before `start` ends; `from` when none does.
    static std::size_t last_end_before(const std::vector<WindowRun>& scanned, std::size_t start,
                                       std::size_t from) {
        std::size_t last = from;
        for (const WindowRun& run : scanned) {
            if (run.end <= start) last = std::max(last, run.end);
        }
        return last;
    }

    // The last notes of a fade-out that lie at the level of the run-out groove after them.
    std::size_t take_in_faint_end(std::size_t end, std::size_t to) {
        return faint_sound_end(end, to,
                               {.chunk = std::max<std::size_t>(m_counts.shortest_note, 1),
                                .max_quiet = m_counts.short_pause,
                                .reach = m_counts.long_pause});
    }

    // Where the sound after `end` that `search` finds ends, judged against the run-out groove's
    // noise over the 10 s after `end`; `end` when nothing follows it.
    std::size_t faint_sound_end(std::size_t end, std::size_t to, EdgeSearch search) {
        const std::size_t noise_to = end + std::min(m_counts.groove_span, to - end);
        if (noise_to == end) return end;
        search.noise_db = groove_noise(end, noise_to);
        return sound_end_after(m_levels, end, to, search);
    }

    // Take in the fade-in that the silence mask counted as silent.
    std::size_t widen_start(std::size_t start, std::size_t from) const {
        while (start > from && m_levels[start - 1] > m_floor + kDecayAboveFloorDb) --start;
        return start;
    }

    // Take in the decay, in steps no longer than 50 ms.
    std::size_t widen_end(std::size_t end, std::size_t to) const {
        for (;;) {
            const std::size_t limit = std::min(end + m_counts.decay_step, to);
            std::size_t i = end;
            while (i < limit && !(m_levels[i] > m_floor + kDecayAboveFloorDb)) ++i;
            if (i == limit) return end;
            end = i + 1;
        }
    }

    // End where a full second of near silence begins, when one follows within 5 s.
    std::size_t extend_to_quiet_second(std::size_t end, std::size_t to) const {
        const std::size_t count = m_levels.size();
        if (count < m_counts.block) return end;
        const std::size_t limit = std::min({end + m_counts.short_run, to, count - m_counts.block});
        const float quiet = m_reference - kBelowGrooveNoiseDb;
        for (std::size_t c = end; c <= limit; ++c) {
            const auto first = m_levels.begin() + static_cast<std::ptrdiff_t>(c);
            const auto last = first + static_cast<std::ptrdiff_t>(m_counts.block);
            if (std::all_of(first, last, [quiet](float level) { return level < quiet; })) return c;
        }
        return end;
    }

    // Where the music starts after a loud onset right at the start that falls quiet at once: the
    // click of the needle dropping into the groove is skipped, a hit of the music is kept. A click
    // is over in a few milliseconds, a hit rings on with a body and a decay; a sound too long for
    // a click yet too short for a hit is kept, and the start asks for a look.
    OpeningOnset skip_needle_drop(std::size_t start, std::size_t end) const {
        const OpeningOnset kept{start, false};
        const std::size_t onset_end = std::min(start + 2, end);
        if (start >= onset_end) return kept;
        const float before = start > 0 ? m_levels[start - 1] : m_floor;
        const float top =
            *std::max_element(m_levels.begin() + static_cast<std::ptrdiff_t>(start),
                              m_levels.begin() + static_cast<std::ptrdiff_t>(onset_end));
        if (!(top >= m_reference && top - before >= kLoudOnsetRiseDb)) return kept;
        const std::size_t limit = std::min(start + m_counts.onset_fall, end);
        for (std::size_t i = start + 1; i < limit; ++i) {
            if (m_levels[i] >= m_reference - kFaintBelowMusicDb) continue;
            const std::size_t sounding = i - start;
            if (sounding <= kClickWindows) return {i, false};
            return {start, sounding < std::max<std::size_t>(m_counts.shortest_note, 1)};
        }
        return kept;
    }

    // Where the music begins after a stretch of lead-in groove noise at the start, if there is one.
    std::optional<std::size_t> lead_in_end(std::size_t start, std::size_t end) {
        const Counts& w = m_counts;
        const float music = m_reference - kQuietBelowMusicDb;
        if (end < w.long_pause) return std::nullopt;
        const std::size_t last = std::min(end - w.long_pause, start + w.longest_lead_in);
        if (start > last) return std::nullopt;

        // Narrow down the onset of music-level sound: 2 s, then 0.5 s, then 0.1 s, then one window.
        auto first_reaching = [&](std::size_t from, std::size_t to,
                                  std::size_t span) -> std::optional<std::size_t> {
            for (std::size_t i = from; i < to; ++i) {
                if (m_medians.reaches(i, i + span, music)) return i;
            }
            return std::nullopt;
        };
        const auto i = first_reaching(start, last + 1, w.long_pause);
        if (!i) return std::nullopt;
        const auto j = first_reaching(*i, *i + w.long_pause, w.short_pause);
        if (!j) return std::nullopt;
        const auto k = first_reaching(*j, *j + w.short_pause, w.shortest_note);
        if (!k) return std::nullopt;
        std::optional<std::size_t> onset;
        for (std::size_t x = *k; x < std::min(*k + w.shortest_note, m_levels.size()); ++x) {
            if (m_levels[x] >= music) {
                onset = x;
                break;
            }
        }
        if (!onset) return std::nullopt;
        std::size_t q = *onset;
        while (q > start && m_levels[q - 1] >= m_reference - kGrooveBelowMusicDb) --q;
        if (q == start) return std::nullopt;

        const std::size_t length = q - start;
        if (length < w.short_pause || length > w.longest_lead_in) return std::nullopt;
        const float noise = m_medians.of(start, q).value();
        if (noise > music) return std::nullopt;
        if (noise > m_reference - kGrooveBelowMusicDb) {
            // Groove noise this loud must at least flutter like noise.
            const auto steps = m_medians.of_steps(start, q);
            if (!steps || !(*steps >= kGrooveFlutterDb)) return std::nullopt;
        }
        // Music fading in rises; groove noise stays level.
        const std::size_t middle = start + length / 2;
        const auto first_half = m_medians.of(start, middle);
        const auto second_half = m_medians.of(middle, q);
        if (!first_half || !second_half || !(*first_half + kFadeInRiseDb >= *second_half)) {
            return std::nullopt;
        }
        // A fade-in rises steadily, so its halves may differ little while its ends differ a lot.
        const std::size_t quarter = length / 4;
        const auto first_quarter = m_medians.of(start, start + quarter);
        const auto last_quarter = m_medians.of(q - quarter, q);
        if (first_quarter && last_quarter && *last_quarter > *first_quarter + kFadeInRiseDb) {
            return std::nullopt;
        }
        return q;
    }

    const std::vector<float>& m_levels;
    Counts m_counts;
    LevelMedians m_medians;
    NoteFinder m_notes;
    RankSelector m_ranks;
    float m_floor;
    float m_reference;
};

}  // namespace

std::vector<WindowRun> trim_scan(double hop_secs, const std::vector<bool>& silent, std::size_t from,
                                 std::size_t to) {
    SONDREL_ASSERT(from <= to && to <= silent.size(), "trim range lies inside the envelope");
    const std::size_t bridge = windows_for_secs(kBridgedPauseSecs, hop_secs);
    const std::size_t shortest = windows_for_secs(kShortestRunSecs, hop_secs);

    std::vector<WindowRun> runs;
    bool in_sound = false;
    std::size_t sound_from = from;
    auto close_sound = [&](std::size_t at) {
        if (in_sound && at - sound_from >= shortest) runs.push_back({sound_from, at});
        in_sound = false;
    };
    for (std::size_t i = from; i < to;) {
        const bool is_silent = silent[i];
        const std::size_t j = run_end(silent, i, to);
        // Short pauses inside music are bridged; those touching the range's ends are not.
        const bool sound = !is_silent || (i != from && j != to && j - i < bridge);
        if (sound && !in_sound) {
            in_sound = true;
            sound_from = i;
        } else if (!sound) {
            close_sound(i);
        }
        i = j;
    }
    close_sound(to);
    return runs;
}

std::vector<SoundSpan> sound_spans(const Envelope& envelope, const LevelStats& stats,
                                   const std::vector<bool>& silent, std::size_t from,
                                   std::size_t to, std::size_t chunk) {
    SONDREL_ASSERT(silent.size() == envelope.levels.size(), "silence mask matches the envelope");
    LevelMedians medians(envelope.levels);
    const float reference = stats.reference_db;
    std::vector<SoundSpan> spans;
    for (const WindowRun& run : trim_scan(envelope.hop_secs, silent, from, to)) {
        bool loud = medians.reaches(run.start, run.end, reference - kFaintBelowMusicDb);
        if (!loud) {
            SONDREL_ASSERT(chunk != 0, "chunk size must be non-zero");
            for (std::size_t c = run.start; c < run.end && !loud; c += chunk) {
                loud = medians.reaches(c, std::min(c + chunk, run.end),
                                       reference - kQuietBelowMusicDb);
            }
        }
        spans.push_back({window_secs(run.start, envelope), window_secs(run.end, envelope), loud});
    }
    return spans;
}

bool fades_through(const Envelope& envelope, const LevelStats& stats, const TimeSpan& stretch,
                   double end_secs, double limit_secs) {
    const std::size_t count = envelope.levels.size();
    const std::size_t from = window_at(std::ceil(stretch.start_secs / envelope.hop_secs), count);
    const std::size_t to =
        std::max(from, window_at(std::floor(stretch.end_secs / envelope.hop_secs), count));
    const std::size_t end =
        std::max(to, window_at(std::floor(end_secs / envelope.hop_secs), count));
    const std::size_t limit =
        std::max(end, window_at(std::floor(limit_secs / envelope.hop_secs), count));
    SideTrimmer trimmer(envelope, stats);
    return trimmer.fades_through(from, to, end, limit);
}

double faint_end_within(const Envelope& envelope, const LevelStats& stats, double end_secs,
                        double limit_secs) {
    const std::size_t count = envelope.levels.size();
    const std::size_t from = window_at(std::ceil(end_secs / envelope.hop_secs), count);
    const std::size_t to = window_at(std::floor(limit_secs / envelope.hop_secs), count);
    const Counts counts(envelope.hop_secs);
    const std::size_t second = std::max<std::size_t>(counts.block, 1);
    if (to < from + 2 * second) return end_secs;
    // The gap's noise: its quietest second, never below the noise floor.
    LevelMedians medians(envelope.levels);
    float noise = medians.of(from, from + second).value();
    for (std::size_t at = from + second; at + second <= to; at += second) {
        noise = std::min(noise, medians.of(at, at + second).value());
    }
    const std::size_t chunk = std::max<std::size_t>(counts.short_pause, 1);
    const EdgeSearch search{std::max(noise, stats.floor_db), chunk, chunk, to - from};
    const std::size_t end = sound_end_after(envelope.levels, from, to, search);
    return end == from ? end_secs : window_secs(end, envelope);
}

std::optional<TrimResult> trim_side(const Envelope& envelope, const LevelStats& stats,
                                    const std::vector<bool>& silent, double start_secs,
                                    double end_secs) {
    SONDREL_ASSERT(silent.size() == envelope.levels.size(), "silence mask matches the envelope");
    const std::size_t count = envelope.levels.size();
    const std::size_t from = window_at(std::ceil(start_secs / envelope.hop_secs), count);
    const std::size_t to =
        std::max(from, window_at(std::floor(end_secs / envelope.hop_secs), count));
    SideTrimmer trimmer(envelope, stats);
    return trimmer.trim(envelope, silent, from, to);
}

}  // namespace sondrel
