#include "core/split/trim.hpp"

#include <algorithm>
#include <cmath>

#include "core/split/lead_in.hpp"
#include "core/split/left_out.hpp"
#include "core/split/music_end.hpp"
#include "core/split/music_start.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/trim_levels.hpp"
#include "core/split/trim_runs.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

double window_secs(std::size_t index, const Envelope& envelope) {
    return std::min(static_cast<double>(index) * envelope.hop_secs, envelope.duration_secs);
}

std::size_t window_at(double value, std::size_t window_count) {
    return std::min(saturate_cast<std::size_t>(value), window_count);
}

// The windows [from, to) of the envelope that trimming [start_secs, end_secs] looks at.
WindowSpan trim_range(const Envelope& envelope, double start_secs, double end_secs) {
    const std::size_t count = envelope.levels.size();
    const std::size_t from = window_at(std::ceil(start_secs / envelope.hop_secs), count);
    const std::size_t to =
        std::max(from, window_at(std::floor(end_secs / envelope.hop_secs), count));
    return {from, to};
}

// The music's bounds inside windows [from, to) before its start is judged: the runs of sound the
// scan found, the end of the last one kept, the first kept one's start widened to take in its
// fade-in, and where the music ends.
struct MusicBounds {
    std::vector<WindowRun> scanned;
    std::size_t last_run_end = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// None when no run of sound is kept. Where the music ends never depends on how its start is
// judged, so the end alone costs no more than this.
std::optional<MusicBounds> music_bounds(TrimLevels& side, const Envelope& envelope,
                                        const std::vector<bool>& silent, std::size_t from,
                                        std::size_t to) {
    MusicBounds bounds{trim_scan(envelope.hop_secs, silent, from, to)};
    std::vector<WindowRun> runs = bounds.scanned;
    drop_faint_ends(side, runs);
    drop_run_out_tail(side, runs);
    drop_lead_in_head(side, runs);
    if (runs.empty()) return std::nullopt;
    bounds.last_run_end = runs.back().end;
    bounds.start = side.widen_start(runs.front().start, from);
    bounds.end = music_end(side, silent, bounds.scanned, bounds.last_run_end, bounds.start, to);
    return bounds;
}

// The music inside windows [from, to): the runs of sound kept, their start moved past lead-in
// groove noise or widened to take in what belongs to the music, their end taken to where the music
// ends, and the sound before and after it that may be music too.
std::optional<TrimResult> trim_music(TrimLevels& side, const Envelope& envelope,
                                     const std::vector<bool>& silent, std::size_t from,
                                     std::size_t to) {
    const std::optional<MusicBounds> bounds = music_bounds(side, envelope, silent, from, to);
    if (!bounds) return std::nullopt;
    const std::vector<WindowRun>& scanned = bounds->scanned;
    std::size_t start = bounds->start;
    const std::size_t end = bounds->end;
    const std::size_t first_sound = start;
    // A loud hit after short notes is one more note of the music's opening, not the click of
    // the needle dropping into the groove.
    bool unclear_onset = false;
    if (take_in_opening_notes(side, silent, start, from) == start) {
        const OpeningOnset onset = skip_needle_drop(side, start, end);
        start = onset.start;
        unclear_onset = onset.doubtful;
    }
    std::optional<std::size_t> music = lead_in_end(side, start, end);
    bool doubtful = music && may_be_quiet_music(side, silent, start, *music);
    if (doubtful) music.reset();
    if (!music && start == first_sound) {
        start = take_in_opening_notes(side, silent, start, from);
        // Faint sound before the music may be its quiet start or lead-in groove noise: it is
        // kept, and the start asks for a look when much was taken in. Runs dropped as the
        // needle's bursts before the music stay dropped.
        const std::size_t faint = take_in_faint_phrases(
            side, take_in_faint_start(side, start, from), last_end_before(scanned, start, from));
        doubtful = doubtful || start - faint >= side.windows.short_pause;
        start = faint;
        // A fade-in may open still further back, under the lead-in groove's noise.
        const std::size_t creep = take_in_creeping_start(side, start, from);
        doubtful = doubtful || creep < start;
        start = creep;
    }
    if (!music) {
        const OpeningOnset opening = take_in_opening_beat(side, silent, scanned, start, from);
        start = opening.start;
        doubtful = doubtful || opening.doubtful;
    }
    // Lead-in groove noise the silence mask heard as sound: on a quiet side its threshold may
    // lie under the noise.
    if (!music && !doubtful) music = after_groove_head(side, start, from, end);
    TrimResult result(window_secs(music.value_or(start), envelope), window_secs(end, envelope),
                      music.has_value());
    result.doubtful_start = doubtful || unclear_onset;
    if (!music) {
        if (auto head = swelling_head(side, start, from)) {
            result.left_out_before =
                TimeSpan{window_secs(head->start, envelope), window_secs(start, envelope)};
            result.doubtful_start = true;
        }
    }
    if (auto left = left_out_after(side, silent, scanned, bounds->last_run_end, end, to)) {
        result.left_out =
            TimeSpan{window_secs(left->start, envelope), window_secs(left->end, envelope)};
    }
    return result;
}

// Where sound above the quietest second of `stretch` (never below the noise floor) ends, walking
// on from the stretch's start: up to a short pause, or across pauses of any length to the
// stretch's end, where only a note's steady level, not its attack, counts as sound, since a
// crackle's attack is no note. The stretch's start when no sound follows it.
double end_above_quietest_second(const Envelope& envelope, const LevelStats& stats,
                                 const TimeSpan& stretch, bool across_pauses) {
    const std::size_t count = envelope.levels.size();
    const std::size_t from = window_at(std::ceil(stretch.start_secs / envelope.hop_secs), count);
    const std::size_t to = window_at(std::floor(stretch.end_secs / envelope.hop_secs), count);
    const TrimWindows counts(envelope.hop_secs);
    const std::size_t second = std::max<std::size_t>(counts.block, 1);
    if (to < from + 2 * second) return stretch.start_secs;
    LevelMedians medians(envelope.levels);
    float noise = medians.of(from, from + second).value();
    for (std::size_t at = from + second; at + second <= to; at += second) {
        noise = std::min(noise, medians.of(at, at + second).value());
    }
    const std::size_t chunk = std::max<std::size_t>(counts.short_pause, 1);
    EdgeSearch search{std::max(noise, stats.floor_db), chunk, across_pauses ? to - from : chunk,
                      to - from};
    search.notes = !across_pauses;
    const std::size_t end = sound_end_after(envelope.levels, from, to, search);
    return end == from ? stretch.start_secs : window_secs(end, envelope);
}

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
    TrimLevels side(envelope, stats);
    return fades_through(side, from, to, end, limit);
}

std::optional<WindowSpan> run_out_band_span(const Envelope& envelope, const LevelStats& stats,
                                            const std::vector<bool>& silent) {
    SONDREL_ASSERT(silent.size() == envelope.levels.size(), "silence mask matches the envelope");
    const WindowSpan range = trim_range(envelope, 0.0, envelope.duration_secs);
    TrimLevels side(envelope, stats);
    const auto bounds = music_bounds(side, envelope, silent, range.from, range.to);
    if (!bounds) return std::nullopt;
    // Where trim_side ends the music, in seconds and back.
    const double end_secs = window_secs(bounds->end, envelope);
    const std::size_t count = envelope.levels.size();
    const std::size_t end = window_at(std::round(end_secs / envelope.hop_secs), count);
    const std::size_t span = windows_for_secs(kGrooveSpanSecs, envelope.hop_secs);
    return WindowSpan{end, std::min(end + span, count)};
}

double faint_end_within(const Envelope& envelope, const LevelStats& stats, double end_secs,
                        double limit_secs) {
    return end_above_quietest_second(envelope, stats, {end_secs, limit_secs}, false);
}

double quiet_close_within(const Envelope& envelope, const LevelStats& stats, double end_secs,
                          double limit_secs) {
    return end_above_quietest_second(envelope, stats, {end_secs, limit_secs}, true);
}

std::optional<TrimResult> trim_side(const Envelope& envelope, const LevelStats& stats,
                                    const std::vector<bool>& silent, double start_secs,
                                    double end_secs) {
    SONDREL_ASSERT(silent.size() == envelope.levels.size(), "silence mask matches the envelope");
    const WindowSpan range = trim_range(envelope, start_secs, end_secs);
    TrimLevels side(envelope, stats);
    return trim_music(side, envelope, silent, range.from, range.to);
}

}  // namespace sondrel
