/*
 * Finds the stretches between neighbouring gaps whose treble is worth knowing and attaches that
 * treble to the earlier gap. One pass measures them with an open reader; a later pass looks its
 * own stretches up among those results and reads the recording again only for the ones not found.
 * Both passes choose stretches through the same function, because a lookup succeeds only when the
 * frame spans are equal.
 */
#include "core/analysis/side_treble.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/split/side_gaps.hpp"
#include "core/split/tuning.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

// A stretch whose treble tells whether it is applause: the gap it follows and its frames.
struct AskedStretch {
    // Index into the gaps the stretches were chosen from, so it holds only while that sequence
    // keeps its order.
    std::size_t earlier = 0;
    FrameSpan span;
};

std::vector<AskedStretch> asked_stretches(const AudioFormat& format, std::span<const Gap> gaps,
                                          double start_secs, double end_secs) {
    std::vector<AskedStretch> asked;
    // Comparing j + 1 keeps an empty list from wrapping size() - 1; fewer than two gaps give no
    // stretch.
    for (std::size_t j = 0; j + 1 < gaps.size(); ++j) {
        const Gap& earlier = gaps[j];
        const Gap& later = gaps[j + 1];
        // A stretch clearly below the music on both sides is a pause by its level alone.
        if (earlier.start < start_secs || later.end > end_secs || !pause_apart(earlier, later) ||
            clearly_below_quieter_music(earlier, later)) {
            continue;
        }
        // The middle of a long stretch tells as well as the whole, clear of fades at either end.
        const double middle = (earlier.end + later.start) / 2.0;
        // Between a gap ending at 100 s and one starting at 110 s the middle is 105 s; the span is
        // the whole 10 s if kTrebleSecs is at least that, else kTrebleSecs centred on 105 s.
        const double half = std::min(later.start - earlier.end, kTrebleSecs) / 2.0;
        asked.push_back({j,
                         {secs_to_frame(middle - half, format.sample_rate, format.frames),
                          secs_to_frame(middle + half, format.sample_rate, format.frames)}});
    }
    return asked;
}

const StretchTreble* measured_at(std::span<const StretchTreble> measured, const FrameSpan& span) {
    const auto found = std::find_if(measured.begin(), measured.end(),
                                    [&](const StretchTreble& m) { return m.span == span; });
    return found == measured.end() ? nullptr : &*found;
}

}  // namespace

std::expected<std::vector<StretchTreble>, AudioError> measure_stretch_trebles(
    AudioReader& reader, std::span<const Gap> gaps) {
    // Infinite bounds drop no gap for its position, since the sides' limits are not given here.
    constexpr double kEverywhere = std::numeric_limits<double>::infinity();
    std::vector<FrameSpan> spans;
    for (const AskedStretch& stretch :
         asked_stretches(reader.format(), gaps, -kEverywhere, kEverywhere)) {
        spans.push_back(stretch.span);
    }
    const auto trebles = SONDREL_TRY(measure_treble(reader, spans));
    std::vector<StretchTreble> measured;
    for (std::size_t k = 0; k < spans.size(); ++k) measured.push_back({spans[k], trebles[k]});
    return measured;
}

void add_stretch_trebles(const std::filesystem::path* path, const AudioFormat& format,
                         std::span<const StretchTreble> measured, double start_secs,
                         double end_secs, std::span<Gap> gaps) {
    std::vector<std::size_t> unread;
    std::vector<FrameSpan> spans;
    for (const AskedStretch& stretch : asked_stretches(format, gaps, start_secs, end_secs)) {
        if (const StretchTreble* known = measured_at(measured, stretch.span)) {
            // A known stretch without treble is copied as none too, so it is not read again.
            gaps[stretch.earlier].treble_after = known->treble;
        } else {
            unread.push_back(stretch.earlier);
            spans.push_back(stretch.span);
        }
    }
    // The recording is opened only when a stretch is still unknown.
    if (spans.empty() || path == nullptr) return;
    auto reader = open_recording(*path);
    if (!reader || (*reader)->format() != format) return;
    const auto trebles = measure_treble(**reader, spans);
    if (!trebles) return;
    // Both vectors were filled together, so entry k of each belongs to the same stretch.
    for (std::size_t k = 0; k < unread.size(); ++k) gaps[unread[k]].treble_after = (*trebles)[k];
}

}  // namespace sondrel
