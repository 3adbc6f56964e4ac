#include "core/split/mapping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kReorderGainSecs = 5.0;
constexpr double kNearWindowSecs = 90.0;
constexpr double kClusterJoinSecs = 2.0;
constexpr double kMinStrength = 0.01;
// A side holds its listed music and perhaps unlisted sound after it, so it is never much shorter
// than listed: by more than this share of its length and this long at once.
constexpr double kShortSideShare = 0.25;
constexpr double kShortSideSecs = 60.0;

struct Cluster {
    double start = 0.0;
    double end = 0.0;
    float depth = 0.0F;
    double strength = 0.0;
    bool lifted = false;  // holds a needle lift
};

// A choice of boundaries: first as many needle lifts as can be had, a flip's surest sign, then as
// few sides far shorter than listed as can be, then the fit of strengths and track counts.
struct Score {
    std::size_t lifts = 0;
    std::size_t short_sides = 0;
    double fit = -std::numeric_limits<double>::infinity();

    bool reached() const { return std::isfinite(fit); }
    bool operator<(const Score& other) const {
        if (lifts != other.lifts) return lifts < other.lifts;
        if (short_sides != other.short_sides) return short_sides > other.short_sides;
        return fit < other.fit;
    }
    Score operator+(const Score& other) const {
        return {lifts + other.lifts, short_sides + other.short_sides, fit + other.fit};
    }
};

// The music's extent and the sides' listed lengths, where known, that sides found by track
// counts are checked against.
struct ListedSides {
    std::span<const std::optional<double>> secs;
    double music_start = 0.0;
    double music_end = 0.0;

    bool far_too_short(std::size_t side, double span) const {
        if (side >= secs.size() || !secs[side] || !(*secs[side] > 0.0)) return false;
        const double listed = *secs[side];
        return span < listed - std::max(kShortSideShare * listed, kShortSideSecs);
    }
};

// Full weight from 20 dB of depth on, none at 0 dB or below.
double gap_strength(const Gap& gap) {
    const float depth_weight = std::clamp(gap.depth / 20.0F, 0.0F, 1.0F);
    return (gap.end - gap.start) * static_cast<double>(depth_weight);
}

Gap as_gap(const Cluster& cluster) {
    Gap gap{};
    gap.start = cluster.start;
    gap.end = cluster.end;
    gap.depth = cluster.depth;
    return gap;
}

// The gap holding the whole lift, or the lift itself where the silence was heard broken.
Gap flip_around(const TimeSpan& lift, std::span<const Gap> gaps) {
    for (const Gap& gap : gaps) {
        if (gap.start <= lift.start_secs && lift.end_secs <= gap.end) return gap;
    }
    Gap gap{};
    gap.start = lift.start_secs;
    gap.end = lift.end_secs;
    return gap;
}

std::vector<std::size_t> stable_order(std::span<const double> values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return total_less(values[a], values[b]);
    });
    return order;
}

double assignment_cost(std::span<const double> recording_secs, std::span<const double> side_secs,
                       std::span<const std::size_t> assignment) {
    double cost = 0.0;
    for (std::size_t i = 0; i < recording_secs.size(); ++i) {
        cost += std::abs(recording_secs[i] - side_secs[assignment[i]]);
    }
    return cost;
}

double midpoint(const Gap& gap) {
    return (gap.start + gap.end) / 2.0;
}

bool holds_lift(double start, double end, std::span<const TimeSpan> lifts) {
    return std::ranges::any_of(lifts, [&](const TimeSpan& lift) {
        return lift.start_secs < end && start < lift.end_secs;
    });
}

// One holding a needle lift first, then the longest, then the nearest to the expected time, then
// the last in order; none from an empty pool.
const Gap* likeliest_flip(std::span<const Gap* const> pool, double expected,
                          std::span<const TimeSpan> lifts) {
    const Gap* best = nullptr;
    bool best_lifted = false;
    double best_length = 0.0;
    double best_distance = 0.0;
    for (const Gap* gap : pool) {
        const bool lifted = holds_lift(gap->start, gap->end, lifts);
        const double length = gap->end - gap->start;
        const double distance = std::abs(midpoint(*gap) - expected);
        if (best == nullptr || lifted > best_lifted ||
            (lifted == best_lifted &&
             (length > best_length || (length == best_length && distance <= best_distance)))) {
            best = gap;
            best_lifted = lifted;
            best_length = length;
            best_distance = distance;
        }
    }
    return best;
}

std::vector<Cluster> clusters_of(std::span<const Gap> gaps, std::span<const TimeSpan> lifts) {
    std::vector<Gap> sorted(gaps.begin(), gaps.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Gap& a, const Gap& b) { return total_less(a.start, b.start); });
    std::vector<Cluster> clusters;
    for (const Gap& gap : sorted) {
        const double strength = gap_strength(gap);
        if (!clusters.empty() && gap.start - clusters.back().end < kClusterJoinSecs) {
            Cluster& last = clusters.back();
            last.end = std::max(last.end, gap.end);
            last.depth = std::min(last.depth, gap.depth);
            last.strength += strength;
        } else {
            clusters.push_back(Cluster{gap.start, gap.end, gap.depth, strength});
        }
    }
    for (Cluster& cluster : clusters) {
        cluster.lifted = holds_lift(cluster.start, cluster.end, lifts);
    }
    return clusters;
}

// The best path of boundaries through the clusters by track counts: a table of the best score
// with boundary j at cluster i, each side weighed by how near its cluster count comes to its
// tracks less one, and by whether it is far shorter than listed.
class CountPath {
public:
    CountPath(const std::vector<Cluster>& clusters, std::span<const std::uint64_t> track_counts,
              const ListedSides& listed)
        : m_clusters(clusters),
          m_counts(track_counts),
          m_listed(listed),
          m_boundaries(track_counts.size() - 1),
          m_score(m_boundaries * clusters.size()),
          m_from(m_boundaries * clusters.size(), 0) {}

    // The clusters the best path picks, in time order; none when no path reaches the end.
    std::vector<Gap> chosen() {
        fill();
        const std::optional<std::size_t> last = best_last();
        if (!last) return {};
        std::vector<std::size_t> picked(m_boundaries);
        std::size_t at = *last;
        for (std::size_t j = m_boundaries; j-- > 0;) {
            picked[j] = at;
            at = m_from[cell(j, at)];
        }
        std::vector<Gap> result;
        for (std::size_t i : picked) result.push_back(as_gap(m_clusters[i]));
        return result;
    }

private:
    std::size_t cell(std::size_t j, std::size_t i) const { return j * m_clusters.size() + i; }

    Score weight(std::size_t i) const {
        return Score{m_clusters[i].lifted ? std::size_t{1} : std::size_t{0}, 0,
                     std::log(std::fmax(m_clusters[i].strength, kMinStrength))};
    }

    // Side `side` running from `from_secs` to `to_secs` with `between` clusters inside.
    Score side_fit(std::size_t side, double between, double from_secs, double to_secs) const {
        const std::uint64_t count = m_counts[side];
        const double expected_inside = static_cast<double>(count == 0 ? 0 : count - 1);
        const bool too_short = m_listed.far_too_short(side, to_secs - from_secs);
        return Score{0, too_short ? std::size_t{1} : std::size_t{0},
                     -std::log(2.0) * std::abs(between - expected_inside)};
    }

    void fill() {
        const std::size_t n = m_clusters.size();
        for (std::size_t i = 0; i < n; ++i) {
            m_score[cell(0, i)] = weight(i) + side_fit(0, static_cast<double>(i),
                                                       m_listed.music_start, m_clusters[i].start);
        }
        for (std::size_t j = 1; j < m_boundaries; ++j) {
            for (std::size_t i = j; i < n; ++i) {
                for (std::size_t l = j - 1; l < i; ++l) {
                    const Score& previous = m_score[cell(j - 1, l)];
                    if (!previous.reached()) continue;
                    const double between = static_cast<double>(i - l - 1);
                    const Score value =
                        previous + weight(i) +
                        side_fit(j, between, m_clusters[l].end, m_clusters[i].start);
                    if (m_score[cell(j, i)] < value) {
                        m_score[cell(j, i)] = value;
                        m_from[cell(j, i)] = l;
                    }
                }
            }
        }
    }

    // The cluster of the last boundary on the best path; the later one on a tie.
    std::optional<std::size_t> best_last() const {
        const std::size_t n = m_clusters.size();
        std::optional<std::size_t> last;
        Score best;
        for (std::size_t i = 0; i < n; ++i) {
            const Score& previous = m_score[cell(m_boundaries - 1, i)];
            if (!previous.reached()) continue;
            const double after = static_cast<double>(n - 1 - i);
            const Score value = previous + side_fit(m_counts.size() - 1, after, m_clusters[i].end,
                                                    m_listed.music_end);
            if (!last || !(value < best)) {
                last = i;
                best = value;
            }
        }
        return last;
    }

    const std::vector<Cluster>& m_clusters;
    std::span<const std::uint64_t> m_counts;
    const ListedSides& m_listed;
    std::size_t m_boundaries;
    std::vector<Score> m_score;
    std::vector<std::size_t> m_from;
};

// The boundary clusters by track counts: each side should hold one cluster fewer than its
// tracks; sides far shorter than listed and clusters without a needle lift are avoided first.
std::vector<Gap> choose_by_counts(std::span<const Gap> gaps,
                                  std::span<const std::uint64_t> side_track_counts,
                                  std::span<const TimeSpan> lifts, const ListedSides& listed) {
    if (side_track_counts.size() <= 1) return {};
    const std::vector<Cluster> clusters = clusters_of(gaps, lifts);
    if (side_track_counts.size() - 1 >= clusters.size()) {
        std::vector<Gap> result;
        for (const Cluster& cluster : clusters) result.push_back(as_gap(cluster));
        return result;
    }
    return CountPath(clusters, side_track_counts, listed).chosen();
}

}  // namespace

std::optional<std::vector<double>> collect_durations(
    std::span<const std::optional<double>> side_secs) {
    std::vector<double> durations;
    durations.reserve(side_secs.size());
    for (const auto& duration : side_secs) {
        if (!duration) return std::nullopt;
        durations.push_back(*duration);
    }
    return durations;
}

std::vector<std::size_t> sorted_gap_candidates(std::span<const double> recording_secs,
                                               std::span<const std::optional<double>> side_secs) {
    std::vector<std::size_t> identity(recording_secs.size());
    std::iota(identity.begin(), identity.end(), std::size_t{0});
    const auto durations = collect_durations(side_secs);
    if (!durations) return identity;
    SONDREL_ASSERT(durations->size() == recording_secs.size(), "one side length per recording");

    const std::vector<std::size_t> recordings_by_length = stable_order(recording_secs);
    const std::vector<std::size_t> sides_by_length = stable_order(*durations);
    std::vector<std::size_t> paired(recording_secs.size());
    for (std::size_t k = 0; k < paired.size(); ++k) {
        paired[recordings_by_length[k]] = sides_by_length[k];
    }
    const double gain = assignment_cost(recording_secs, *durations, identity) -
                        assignment_cost(recording_secs, *durations, paired);
    return gain < kReorderGainSecs ? identity : paired;
}

std::vector<Gap> map_tracks_to_gaps(std::span<const Gap> gaps, double music_start_secs,
                                    double music_end_secs,
                                    std::span<const std::optional<double>> side_secs,
                                    std::span<const std::uint64_t> side_track_counts,
                                    std::span<const TimeSpan> lifts) {
    std::vector<Gap> candidates;
    for (const Gap& gap : gaps) {
        if (music_start_secs < gap.start && gap.end < music_end_secs) candidates.push_back(gap);
    }
    // The needle lifted once between every two sides: those are the flips, whatever the lengths.
    std::vector<Gap> lifted;
    for (const TimeSpan& lift : lifts) {
        if (music_start_secs < lift.start_secs && lift.end_secs < music_end_secs) {
            lifted.push_back(flip_around(lift, candidates));
        }
    }
    if (side_secs.size() >= 2 && lifted.size() == side_secs.size() - 1) return lifted;

    const auto durations = collect_durations(side_secs);
    const double total =
        durations ? std::accumulate(durations->begin(), durations->end(), 0.0) : 0.0;
    if (!durations || !(total > 0.0)) {
        return choose_by_counts(candidates, side_track_counts, lifts,
                                {side_secs, music_start_secs, music_end_secs});
    }

    std::vector<Gap> chosen;
    if (durations->size() < 2) return chosen;
    double cumulative = 0.0;
    std::optional<double> previous_end;
    for (std::size_t boundary = 0; boundary + 1 < durations->size(); ++boundary) {
        cumulative += (*durations)[boundary];
        const double expected =
            music_start_secs + (music_end_secs - music_start_secs) / total * cumulative;

        std::vector<const Gap*> later;
        for (const Gap& gap : candidates) {
            if (!previous_end || gap.start >= *previous_end) later.push_back(&gap);
        }
        std::vector<const Gap*> near;
        for (const Gap* gap : later) {
            if (std::abs(midpoint(*gap) - expected) <= kNearWindowSecs) near.push_back(gap);
        }
        const std::vector<const Gap*>& pool = near.empty() ? later : near;
        if (pool.empty()) continue;

        const Gap* best = likeliest_flip(pool, expected, lifts);
        chosen.push_back(*best);
        previous_end = best->end;
    }
    return chosen;
}

std::vector<Gap> map_without_durations(std::span<const Gap> gaps,
                                       std::span<const std::uint64_t> side_track_counts,
                                       std::span<const TimeSpan> lifts) {
    return choose_by_counts(gaps, side_track_counts, lifts, {});
}

}  // namespace sondrel
