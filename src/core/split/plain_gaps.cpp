#include "core/split/plain_gaps.hpp"

#include <algorithm>
#include <limits>

#include "core/split/groove_stretches.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {

// Silences less than a second apart are one gap, unless music sounds between them.
std::vector<FoundGap> PlainGaps::silences() const {
    std::vector<FoundGap> kept;
    for (const Run& run : run_lengths(m_mask)) {
        if (!run.silent || run.end - run.start < m_windows.shortest_gap) continue;
        if (!kept.empty() && run.start - kept.back().silent_end < m_windows.merge &&
            !m_notes.holds_note(m_mask, kept.back().silent_end, run.start, noise_in(kept.back()))) {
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
std::vector<FoundGap> PlainGaps::parted(const std::vector<FoundGap>& kept) const {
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
std::vector<FoundGap> PlainGaps::ended(const std::vector<FoundGap>& parts) const {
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

// A quiet intro's step, a fade-in's first notes and a fade-out's last ones move the ends.
FoundGap PlainGaps::ended(FoundGap gap) const {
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

FoundGap PlainGaps::gap_of(std::size_t start, std::size_t end) const {
    return {start, end, end, end, start, 0.0F};
}

float PlainGaps::noise_in(const FoundGap& gap) const {
    return m_ranks.median(m_levels.subspan(gap.start, gap.silent_end - gap.start));
}

// The end of the gap's last silence of a real length before the onset of music, short of the
// first note; the gap's own end when no music starts within its context.
std::size_t PlainGaps::onset_end(const FoundGap& gap) const {
    const float onset_level = m_stats.reference_db - kOnsetBelowMusicDb;
    const std::size_t search_end = add_up_to(gap.silent_end, m_windows.context, m_levels.size());
    for (std::size_t i = gap.silent_end; i < search_end; ++i) {
        if (!(m_levels[i] >= onset_level)) continue;
        std::vector<Run> runs = runs_between(m_mask, gap.silent_end, i);
        const float gap_noise = noise_in(gap);
        const auto first_note = std::ranges::find_if(
            runs, [&](const Run& run) { return m_notes.is_note(run, gap_noise); });
        runs.erase(first_note, runs.end());
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (run->silent && run->end - run->start >= m_windows.onset_silence) return run->end;
        }
        return gap.silent_end;
    }
    return gap.silent_end;
}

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

}  // namespace sondrel
