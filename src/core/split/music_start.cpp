#include "core/split/music_start.hpp"

#include <algorithm>
#include <limits>

#include "core/split/creep.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/swells.hpp"
#include "core/split/tick_beat.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// Whether windows [from, start) hold a note: sound in the mask lasting a tenth of a second or
// more, clearly above the groove noise.
bool note_before(TrimLevels& side, const std::vector<bool>& silent, std::size_t start,
                 std::size_t from) {
    for (std::size_t at = from; at < start;) {
        const std::size_t next = run_end(silent, at, start);
        if (!silent[at] && side.is_note({at, next})) return true;
        at = next;
    }
    return false;
}

// Where a beat of short ticks leading into the music at `start` begins, each far above the
// groove noise and ringing on, the onsets a steady beat apart with no pause before the music;
// `start` when there is no such beat. Clicks of the record stop dead, fall at random and seldom
// so close together.
std::size_t opening_beat(TrimLevels& side, std::size_t start, std::size_t from) {
    const std::size_t beat =
        beat_start(side.levels, from, start, side.floor_db, opening_beat_rule(side.windows.hop));
    return beat < start ? side.widen_start(beat, from) : start;
}

// The level of the lead-in groove's noise in windows [from, to) that may end in the rising
// first notes of a fade-in: the quietest median of its seconds, so that the fade does not
// raise the noise it is judged against. Never below the noise floor.
float lead_in_noise(TrimLevels& side, std::size_t from, std::size_t to) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    if (to - from <= second) return side.groove_noise(from, to);
    float quietest = side.medians.of(from, from + second).value();
    for (std::size_t at = from + second; at + second <= to; at += second) {
        quietest = std::min(quietest, side.medians.of(at, at + second).value());
    }
    return std::max(side.floor_db, quietest);
}

// Where the latest faint phrase in windows [lo, start) begins, when it ends at least half a
// second and at most `farthest` windows before `start`: a second or more swelling a few dB
// above the quietest second of the groove before `start`, which the silence mask holds as
// silent, with half a second of that groove before it. Groove noise keeps its level, and
// crackle or the needle's thump is over far sooner. `start` when there is no such phrase.
std::size_t faint_phrase_before(TrimLevels& side, std::size_t start, std::size_t lo,
                                std::size_t farthest) {
    const std::size_t noise_from = start - std::min(side.windows.groove_span, start - lo);
    const std::optional<float> groove =
        side.quietest_groove(noise_from, start, std::max<std::size_t>(side.windows.block, 1));
    if (!groove) return start;
    const float noise = std::max(side.floor_db, *groove);
    const std::size_t chunk = std::max<std::size_t>(side.windows.shortest_note, 1);
    const std::size_t pause = std::min(farthest, start - lo);
    const EdgeSearch plain{noise, chunk, 0, pause, true, kPhraseAboveNoiseDb};
    const std::size_t end = sound_end_before(side.levels, lo, start, plain);
    if (end <= start - pause || end + side.windows.short_pause > start) return start;
    const EdgeSearch phrase{noise, chunk, chunk, end - lo, true, kPhraseAboveNoiseDb};
    const std::size_t begin = sound_start_before(side.levels, lo, end, phrase);
    if (end - begin < side.windows.block ||
        !side.medians.reaches(begin, end, noise + kPhraseAboveNoiseDb)) {
        return start;
    }
    // It rises out of the groove as well: a step from louder groove noise, such as the
    // run-out of the side before with no lift of the needle between, is no phrase.
    const std::size_t before = std::min(side.windows.short_pause, begin - lo);
    if (before < side.windows.short_pause || side.holds_digital_silence(begin - before, begin) ||
        !side.medians.below(begin - before, begin, noise + kPhraseAboveNoiseDb)) {
        return start;
    }
    return begin;
}

// The first of windows [from, to) above digital silence, such as the needle not yet in the
// groove: `to` when there is none.
std::size_t after_digital_silence(const TrimLevels& side, std::size_t from, std::size_t to) {
    std::size_t head = from;
    while (head < to && side.levels[head] < side.floor_db - kDigitalSilenceDb) ++head;
    return head;
}

}  // namespace

std::size_t take_in_opening_notes(TrimLevels& side, const std::vector<bool>& silent,
                                  std::size_t start, std::size_t from) {
    std::size_t taken = start;
    std::size_t at = start;
    while (at > from && taken - at < side.windows.long_pause) {
        const bool quiet = silent[at - 1];
        std::size_t run_from = at;
        while (run_from > from && silent[run_from - 1] == quiet) --run_from;
        const WindowRun run{run_from, at};
        if (!quiet && run.end - run.start < side.windows.block && side.is_note(run)) {
            taken = side.widen_start(run.start, from);
            at = taken;
        } else {
            at = run_from;
        }
    }
    return taken;
}

OpeningOnset take_in_opening_beat(TrimLevels& side, const std::vector<bool>& silent,
                                  const std::vector<WindowRun>& scanned, std::size_t start,
                                  std::size_t from) {
    const std::size_t beat = opening_beat(side, start, from);
    const bool doubtful = beat < start || note_before(side, silent, beat, from) ||
                          faint_phrase_before(side, beat, last_end_before(scanned, beat, from),
                                              side.windows.groove_span) < beat;
    return {beat, doubtful};
}

std::size_t take_in_faint_start(TrimLevels& side, std::size_t start, std::size_t from) {
    const std::size_t noise_from = start - std::min(side.windows.groove_span, start - from);
    if (noise_from == start) return start;
    const float noise = lead_in_noise(side, noise_from, start);
    const EdgeSearch search{noise, std::max<std::size_t>(side.windows.shortest_note, 1),
                            side.windows.short_pause, side.windows.short_run};
    return sound_start_before(side.levels, from, start, search);
}

std::size_t take_in_faint_phrases(TrimLevels& side, std::size_t start, std::size_t lo) {
    for (;;) {
        const std::size_t phrase = faint_phrase_before(side, start, lo, side.windows.long_pause);
        if (phrase == start) return start;
        start = phrase;
    }
}

std::size_t take_in_creeping_start(TrimLevels& side, std::size_t start, std::size_t from) {
    return creep_start(after_digital_silence(side, from, start), start,
                       CreepWindows(side.windows.hop), [&](std::size_t at, std::size_t count) {
                           return std::max(side.floor_db, side.medians.of(at, at + count).value());
                       });
}

std::optional<WindowRun> swelling_head(TrimLevels& side, std::size_t start, std::size_t from) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    const std::size_t head = after_digital_silence(side, from, start);
    const std::size_t longest = windows_for_secs(kLongestLeadInSecs, side.windows.hop);
    if (start < head + longest + 2 * second) return std::nullopt;
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t at = head; at + second <= start; at += second) {
        quietest = std::min(quietest, side.medians.of(at, at + second).value());
    }
    const std::size_t shortest = windows_for_secs(kShortestSwellSecs, side.windows.hop);
    for (const SwellRun& run :
         swell_runs(side.levels, head, start, quietest, {second, second, kPhraseAboveNoiseDb})) {
        if (run.to - run.from >= shortest) return WindowRun{head, start};
    }
    return std::nullopt;
}

std::size_t last_end_before(const std::vector<WindowRun>& scanned, std::size_t start,
                            std::size_t from) {
    std::size_t last = from;
    for (const WindowRun& run : scanned) {
        if (run.end <= start) last = std::max(last, run.end);
    }
    return last;
}

}  // namespace sondrel
