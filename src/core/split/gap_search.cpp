/*
 * Finds a side's gaps once, on construction, and turns them into full records each time `gaps` is
 * called. Each record joins levels measured around and inside the gap with a judgement of where
 * the next track's sound begins. That judgement depends on the band view passed in, while the gaps
 * found stay the same, so one search can serve several views.
 */
#include "core/split/gap_search.hpp"

#include "core/split/plain_gaps.hpp"
#include "core/split/start_evidence.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {
namespace {

float median_or(RankSelector& ranks, std::span<const float> values, float fallback) {
    return values.empty() ? fallback : ranks.median(values);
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
    // The window numbers are unsigned, so a gap nearer the start than the context would wrap
    // around if simply subtracted.
    const std::size_t before = gap.start > context ? gap.start - context : 0;
    const std::size_t after = add_up_to(gap.end, context, n);
    // Silent windows are passed over, so that another gap close by does not drag down the level of
    // the music.
    for (std::size_t i = before; i < gap.start; ++i)
        if (!mask[i]) around.push_back(envelope.levels[i]);
    // Marks where the sound before the gap stops in the shared list, so each side's median and the
    // joint one come from the same values.
    const std::size_t sounding_before = around.size();
    for (std::size_t i = gap.end; i < after; ++i)
        if (!mask[i]) around.push_back(envelope.levels[i]);
    const std::span<const float> sounding(around);
    const float before_db = median_or(ranks, sounding.first(sounding_before), kSilenceDb);
    const float after_db = median_or(ranks, sounding.subspan(sounding_before), kSilenceDb);
    // Windows inside the gap that count as sound, such as a short click, stay out of its noise
    // level.
    for (std::size_t i = gap.start; i < gap.end; ++i)
        if (mask[i]) inside.push_back(envelope.levels[i]);
    const float noise_db = median_or(ranks, inside, stats.floor_db);
    // Sound at -20 dB around noise at -55 dB gives a depth of 35. With no sound near the gap, the
    // side's reference level stands in.
    const float depth = median_or(ranks, around, stats.reference_db) - noise_db;
    auto secs = [&](std::size_t window) {
        const double t = static_cast<double>(window) * envelope.hop_secs;
        // The last window may reach past the recording: 101 windows of 0.1 s end at 10.1 s, which
        // a recording of 10.05 s caps.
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
            noise_db - stats.floor_db,
            judged.in_fade,
            judged.lone_note};
}

}  // namespace

GapSearch::GapSearch(const Envelope& envelope, const LevelStats& stats,
                     const std::vector<bool>& mask)
    : m_envelope(envelope), m_stats(stats), m_mask(mask) {
    // The records read mask and levels with one index, so a shorter mask would be read past its
    // end.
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
