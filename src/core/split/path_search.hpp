#pragma once
// The best-path search over a side's candidate gaps without a listing: which gaps part its tracks,
// weighing each gap's strength against how plausible the tracks' lengths between them are.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "core/split/gaps.hpp"

namespace sondrel {

class PathSearch {
public:
    struct Path {
        std::vector<std::size_t> chosen;  // candidate indices in order; empty when none
        double score = -std::numeric_limits<double>::infinity();
    };
    static constexpr std::size_t kNoCandidate = std::numeric_limits<std::size_t>::max();

    // Over candidates sorted by start; no path cuts at a candidate `barred` holds true for (none
    // when it is empty).
    PathSearch(double start_secs, double end_secs, std::span<const Gap> candidates,
               std::size_t track_count, double cut_lead_secs, std::vector<bool> barred = {});

    // The `needed` candidates (fewer candidates than that: none) on the path that best balances
    // gap strength against plausible track lengths, never taking a candidate from `excluded` to
    // `excluded_last` (if any) for the cut of row `excluded_row`.
    Path best(std::size_t needed, std::size_t excluded_row = 0, std::size_t excluded = kNoCandidate,
              std::size_t excluded_last = kNoCandidate) const;

    // The part of a path's score its gaps give, without the lengths of the tracks between them.
    double gap_score(const Path& path) const;

private:
    // One row of scores per cut, a column per candidate; entries never reached keep minus infinity
    // and no predecessor.
    struct Table {
        std::size_t count;
        std::vector<double> scores;
        std::vector<std::size_t> from;
        std::size_t cell(std::size_t row, std::size_t j) const { return row * count + j; }
    };

    double length_score(double secs) const;
    Table fill(std::size_t needed, std::size_t excluded_row, std::size_t excluded,
               std::size_t excluded_last) const;
    Path trace(const Table& table, std::size_t needed) const;

    double m_start;
    double m_end;
    double m_average;
    std::vector<double> m_points;
    std::vector<double> m_gap_scores;
    std::vector<bool> m_barred;
};

}  // namespace sondrel
