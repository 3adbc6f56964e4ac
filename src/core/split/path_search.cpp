/*
 * Picks the gaps that part a side by dynamic programming: the constructor turns each candidate
 * into a cut point and a gap score, and a path's score is the sum of its gap scores and the length
 * scores of the tracks between them. A search fills a table whose cell for a row and a candidate
 * holds the best score of a path making that cut there, then walks back from the best last cut.
 * Searches leave the object unchanged, so one instance can be asked again with other exclusions.
 */
#include "core/split/path_search.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/split/cuts.hpp"
#include "core/split/side_gaps.hpp"
#include "core/split/tuning.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kUnreached = std::numeric_limits<std::size_t>::max();
// Marks a reached first cut, so it must differ from kUnreached, which marks a cell no path leads
// to.
constexpr std::size_t kNoPredecessor = kUnreached - 1;

}  // namespace

PathSearch::PathSearch(double start_secs, double end_secs, std::span<const Gap> candidates,
                       std::size_t track_count, double cut_lead_secs, std::vector<bool> barred)
    : m_start(start_secs),
      m_end(end_secs),
      m_average((end_secs - start_secs) / static_cast<double>(track_count)),
      m_points(candidates.size()),
      m_gap_scores(candidates.size()),
      m_barred(std::move(barred)) {
    // An empty or short list is filled up with false, so that left_out can index it by any
    // candidate.
    m_barred.resize(candidates.size(), false);
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        m_points[j] = cut_point(candidates[j], cut_lead_secs);
        // A gap between quiet pieces, down to the groove noise, weighs as a clear one would; a
        // silence with one piece's sound on both sides may be its pause, and weighs as a shorter
        // gap.
        const double share = joins_one_piece(candidates[j]) ? kAlikeSoundLengthShare : 1.0;
        // Inside the logarithm the share shifts the score by the same amount whatever the gap's
        // strength, unless kMinStrength takes over.
        m_gap_scores[j] =
            kGapScoreFactor *
            std::log(std::max(share * gap_strength(as_judged(candidates[j])), kMinStrength));
    }
}

// Columns outermost, so every track-length score between two candidates is computed once and
// shared by all rows: the rows then only add and compare.
PathSearch::Table PathSearch::fill(std::size_t needed, std::size_t excluded_row,
                                   std::size_t excluded, std::size_t excluded_last) const {
    // The exclusion binds one row only, so the same candidates can still serve as another cut; a
    // barred one is out in all rows.
    auto left_out = [&](std::size_t row, std::size_t j) {
        return m_barred[j] || (row == excluded_row && excluded <= j && j <= excluded_last);
    };
    const std::size_t count = m_points.size();
    // Row 0 is written for any candidate not left out, so `needed` must be at least 1.
    Table table{count, std::vector<double>(needed * count, -kInfinity),
                std::vector<std::size_t>(needed * count, kUnreached)};
    std::vector<double> lengths_to_j(count);
    for (std::size_t j = 0; j < count; ++j) {
        if (!left_out(0, j)) {
            table.scores[table.cell(0, j)] = m_gap_scores[j] + length_score(m_points[j] - m_start);
            table.from[table.cell(0, j)] = kNoPredecessor;
        }
        // Cut number `row` needs that many candidates before it: with three cuts needed, candidate
        // 1 can be the first or second, never the third.
        const std::size_t last_row = std::min(needed - 1, j);
        if (last_row == 0) continue;
        for (std::size_t i = 0; i < j; ++i)
            lengths_to_j[i] = length_score(m_points[j] - m_points[i]);
        for (std::size_t row = 1; row <= last_row; ++row) {
            if (left_out(row, j)) continue;
            double best = -kInfinity;
            std::size_t best_from = kUnreached;
            for (std::size_t i = row - 1; i < j; ++i) {
                if (table.from[table.cell(row - 1, i)] == kUnreached) continue;
                const double score =
                    table.scores[table.cell(row - 1, i)] + m_gap_scores[j] + lengths_to_j[i];
                // The first reachable predecessor is taken whatever its score; after that only a
                // strictly better one replaces it, so ties keep the earlier.
                if (best_from == kUnreached || score > best) {
                    best = score;
                    best_from = i;
                }
            }
            if (best_from == kUnreached) continue;
            table.scores[table.cell(row, j)] = best;
            table.from[table.cell(row, j)] = best_from;
        }
    }
    return table;
}

PathSearch::Path PathSearch::trace(const Table& table, std::size_t needed) const {
    const std::size_t last = needed - 1;
    std::size_t winner = kUnreached;
    Path path;
    for (std::size_t j = last; j < table.count; ++j) {
        if (table.from[table.cell(last, j)] == kUnreached) continue;
        // The table ends at the last cut, so the closing track's length is weighed here. Unlike in
        // the table, equal totals go to the later candidate.
        const double total = table.scores[table.cell(last, j)] + length_score(m_end - m_points[j]);
        if (winner == kUnreached || !total_less(total, path.score)) {
            winner = j;
            path.score = total;
        }
    }
    if (winner == kUnreached) return {};
    path.chosen.resize(needed);
    std::size_t j = winner;
    for (std::size_t row = needed; row-- > 0;) {
        path.chosen[row] = j;
        if (row > 0) j = table.from[table.cell(row, j)];
    }
    return path;
}

PathSearch::Path PathSearch::best(std::size_t needed, std::size_t excluded_row,
                                  std::size_t excluded, std::size_t excluded_last) const {
    // Without a last index, or with one below the first, the range is the single candidate
    // `excluded`; with neither given it starts past any real index and excludes nothing.
    excluded_last = std::max(excluded, excluded_last == kNoCandidate ? excluded : excluded_last);
    return trace(fill(needed, excluded_row, excluded, excluded_last), needed);
}

// An empty path gives 0 here, although its own score is minus infinity.
double PathSearch::gap_score(const Path& path) const {
    double total = 0.0;
    for (std::size_t j : path.chosen) total += m_gap_scores[j];
    return total;
}

double PathSearch::length_score(double secs) const {
    // The logarithm makes equal ratios cost the same: with an average of 240 seconds, tracks of
    // 120 and 480 score alike and one of 240 scores 0, the highest, provided kMinTrackSecs is
    // below these.
    const double spread = std::log(std::max(secs, kMinTrackSecs) / m_average) / kLengthSpread;
    return -0.5 * spread * spread;
}

}  // namespace sondrel
