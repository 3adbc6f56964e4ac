#pragma once
// The export's worker scheme: scoped threads that take item indexes from one shared counter, ask
// for cancelling before each item, and stop taking items once one has failed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

using ItemWork = std::function<std::expected<void, ExportError>(std::size_t index)>;

// The smaller of the machine's parallelism (1 when unknown) and `items`.
std::size_t worker_count(std::size_t items);

// Runs `work` for every index in [0, items) until an item fails or the sink is cancelled (which
// counts as a `Cancelled` failure of the item about to start). Items are taken in `order` (a
// permutation of the indexes; empty: ascending). Returns the failures ordered by item index; all
// threads have ended on return. An internal assertion in a worker is rethrown here.
std::vector<std::pair<std::size_t, ExportError>> run_workers(
    std::size_t items, ProgressSink& sink, const ItemWork& work,
    std::span<const std::size_t> order = {});

// The indexes of `lengths` longest first (ties in index order): started first, the long items
// no longer finish alone after the short ones.
std::vector<std::size_t> longest_first(std::span<const std::uint64_t> lengths);

}  // namespace sondrel
