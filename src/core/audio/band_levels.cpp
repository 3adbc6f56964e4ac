#include "core/audio/band_levels.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/decode.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/group_sums.hpp"
#include "core/audio/high_pass.hpp"
#include "core/audio/stretch_reader.hpp"
#include "core/util/numeric.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

// A second-order Butterworth high-pass this high keeps the rumble (up to about 30 Hz) 30 dB down
// and passes what a fade-in's first notes hold.
constexpr double kCutoffHz = 150.0;
// The filter settles within a few milliseconds; the stretch is read from this much earlier.
constexpr double kSettleSecs = 0.03;
// The channels are summed (records are cut mono-compatible, and the sum favours the music over the
// channels' independent hiss) and averaged over a few frames down to about this rate: what a
// fade-in's first notes hold lies mostly below its half, and the filter then runs on a tenth of
// the frames or fewer.
constexpr double kBandRate = 4000.0;

// Frames averaged into one filtered sample.
std::size_t frames_per_sample(std::uint32_t sample_rate) {
    return std::max<std::size_t>(round_to<std::size_t>(sample_rate / kBandRate), 1);
}

// The high-pass over samples that each sum `step` frames.
HighPassCoefficients band_filter(std::uint32_t sample_rate, std::size_t step) {
    return butterworth_high_pass(kCutoffHz,
                                 static_cast<double>(sample_rate) / static_cast<double>(step));
}

// The sums of `step` frames of every channel, of the interleaved float samples of a block (a
// partial group at its end is left out): in order, in double, then rounded to a float.
void sum_frames(std::span<const float> samples, std::size_t channels, std::size_t step,
                std::vector<float>& out) {
    const std::size_t group = channels * step;
    for (std::size_t at = 0; at + group <= samples.size(); at += group) {
        double sum = 0;
        for (std::size_t k = 0; k < group; ++k) sum += static_cast<double>(samples[at + k]);
        out.push_back(static_cast<float>(sum));
    }
}

}  // namespace

std::vector<WindowSpan> joined_spans(std::vector<WindowSpan> spans) {
    std::erase_if(spans, [](const WindowSpan& s) { return s.to <= s.from; });
    std::sort(spans.begin(), spans.end(),
              [](const WindowSpan& a, const WindowSpan& b) { return a.from < b.from; });
    std::vector<WindowSpan> out;
    for (const WindowSpan& span : spans) {
        if (!out.empty() && span.from <= out.back().to) {
            out.back().to = std::max(out.back().to, span.to);
        } else {
            out.push_back(span);
        }
    }
    return out;
}

BandLevels::Part BandLevels::ending_at(std::size_t from, std::size_t to) const {
    for (const BandStretch& stretch : stretches) {
        const std::size_t end = stretch.first + stretch.levels.size();
        if (to <= stretch.first || to > end) continue;
        const std::size_t start = std::max(from, stretch.first);
        if (start >= to) return {};
        return {start,
                std::span<const float>(stretch.levels).subspan(start - stretch.first, to - start)};
    }
    return {};
}

BandLevels joined_band_levels(const BandLevels& kept, const BandLevels& added) {
    std::vector<WindowSpan> spans;
    for (const BandLevels* band : {&kept, &added}) {
        for (const BandStretch& stretch : band->stretches) {
            spans.push_back({stretch.first, stretch.first + stretch.levels.size()});
        }
    }
    BandLevels joined;
    for (const WindowSpan& span : joined_spans(std::move(spans))) {
        BandStretch stretch{span.from, std::vector<float>(span.to - span.from, kSilenceDb)};
        // `added` first, so that `kept` has the last word.
        for (const BandLevels* band : {&added, &kept}) {
            for (const BandStretch& part : band->stretches) {
                if (part.first < span.from || part.first >= span.to) continue;
                std::copy(
                    part.levels.begin(), part.levels.end(),
                    stretch.levels.begin() + static_cast<std::ptrdiff_t>(part.first - span.from));
            }
        }
        joined.stretches.push_back(std::move(stretch));
    }
    return joined;
}

BandLevels::Part BandView::ending_at(std::size_t from, std::size_t to) const {
    if (levels == nullptr) return {};
    BandLevels::Part part = levels->ending_at(from + offset, to + offset);
    part.first -= std::min(part.first, offset);
    return part;
}

namespace {

// What measuring the spans of one recording shares: its grouping of frames, the filter, and the
// reader's buffers, reused from span to span.
class BandMeter {
public:
    BandMeter(AudioReader& reader, std::uint64_t window_frames)
        : m_format(reader.format()),
          m_step(frames_per_sample(m_format.sample_rate)),
          m_filter(band_filter(m_format.sample_rate, m_step)),
          // Whole groups of frames before the first window, for the filter to settle.
          m_settle(static_cast<std::uint64_t>(kSettleSecs * m_format.sample_rate) / m_step *
                   m_step),
          m_window_frames(window_frames),
          m_stretches(reader) {}

    std::expected<BandLevels, AudioError> measure(std::vector<WindowSpan> spans) {
        BandLevels band;
        for (const WindowSpan& span : joined_spans(std::move(spans))) {
            SONDREL_TRY(measure_span(span, band));
        }
        return band;
    }

private:
    // Appends the span's stretch, if any of it lies inside the recording.
    std::expected<void, AudioError> measure_span(const WindowSpan& span, BandLevels& band);

    AudioFormat m_format;
    std::size_t m_step;
    HighPassCoefficients m_filter;
    std::uint64_t m_settle;
    std::uint64_t m_window_frames;
    StretchReader m_stretches;
    std::vector<float> m_sums;
};

std::expected<void, AudioError> BandMeter::measure_span(const WindowSpan& span, BandLevels& band) {
    const std::size_t step = m_step;
    const std::uint64_t window_frames = m_window_frames;
    const std::uint64_t from = span.from * window_frames;
    if (from >= m_format.frames) return {};
    const std::uint64_t to = std::min<std::uint64_t>(span.to * window_frames, m_format.frames);
    const std::uint64_t lead = std::min(m_settle, from / step * step);
    const std::size_t channels = std::max<std::size_t>(m_format.channels, 1);
    std::vector<float>& sums = m_sums;
    sums.clear();
    SONDREL_TRY(m_stretches.read_groups(from - lead, to, step, [&](const SampleChunk& chunk) {
        sum_groups(chunk.ints, channels * step, sums);
        sum_frames(chunk.floats, channels, step, sums);
    }));

    HighPassFilter filtered{m_filter};
    const std::size_t skip = std::min<std::size_t>(lead / step, sums.size());
    for (std::size_t i = 0; i < skip; ++i) filtered(sums[i]);
    // Sums of step frames of every channel back to one full-scale sample.
    const double full_scale =
        m_format.is_float ? 1.0 : std::exp2(static_cast<double>(m_format.bits) - 1.0);
    const double scale = static_cast<double>(step * m_format.channels) * full_scale;
    BandStretch stretch{span.from, {}};
    stretch.levels.reserve(span.to - span.from);
    // A filtered sample counts in the window its first frame lies in.
    for (std::size_t window = 0;; ++window) {
        const auto [first, stop] = window_groups(window, window_frames, step, skip, sums.size());
        if (first >= sums.size()) break;
        double sum = 0.0;
        for (std::size_t i = first; i < stop; ++i) {
            const double y = filtered(sums[i]) / scale;
            sum += y * y;
        }
        stretch.levels.push_back(window_level(sum, stop - first));
    }
    if (!stretch.levels.empty()) band.stretches.push_back(std::move(stretch));
    return {};
}

}  // namespace

std::expected<BandLevels, AudioError> measure_band_levels(AudioReader& reader,
                                                          std::vector<WindowSpan> spans,
                                                          std::uint64_t window_frames) {
    BandMeter meter(reader, window_frames);
    return meter.measure(std::move(spans));
}

std::expected<std::vector<BandLevels>, AudioError> measure_band_groups(
    AudioReader& reader, std::vector<std::vector<WindowSpan>> groups, std::uint64_t window_frames) {
    BandMeter meter(reader, window_frames);
    std::vector<BandLevels> bands;
    bands.reserve(groups.size());
    for (std::vector<WindowSpan>& spans : groups) {
        bands.push_back(SONDREL_TRY(meter.measure(std::move(spans))));
    }
    return bands;
}

BandFeed band_feed(std::uint32_t sample_rate, std::uint16_t channels, std::uint64_t window_frames) {
    BandFeed feed;
    feed.step = frames_per_sample(sample_rate);
    feed.filter = HighPassFilter{band_filter(sample_rate, feed.step)};
    feed.group_samples = feed.step * std::max<std::uint16_t>(channels, 1);
    feed.scale = static_cast<double>(feed.group_samples);
    feed.window_frames = std::max<std::uint64_t>(window_frames, 1);
    return feed;
}

void band_feed_push(BandFeed& feed, std::span<const float> samples, std::vector<float>& levels) {
    const std::size_t n = samples.size();
    for (std::size_t i = 0; i < n;) {
        // As measure_band_levels sums a group of a float recording: in order, in double, then
        // rounded to a float.
        const std::size_t take =
            std::min<std::size_t>(n - i, feed.group_samples - feed.group_filled);
        double sum = feed.group_sum;
        for (std::size_t k = i; k < i + take; ++k) sum += static_cast<double>(samples[k]);
        i += take;
        feed.group_filled += take;
        if (feed.group_filled < feed.group_samples) {
            feed.group_sum = sum;
            break;
        }
        feed.group_sum = 0.0;
        feed.group_filled = 0;
        // A filtered sample counts in the window its first frame lies in.
        const std::uint64_t window = feed.groups * feed.step / feed.window_frames;
        ++feed.groups;
        for (; feed.window < window; ++feed.window) {
            levels.push_back(window_level(feed.window_sum, feed.window_count));
            feed.window_sum = 0.0;
            feed.window_count = 0;
        }
        const double y = feed.filter(static_cast<float>(sum)) / feed.scale;
        feed.window_sum += y * y;
        ++feed.window_count;
    }
}

}  // namespace sondrel
