/*
 * Compares sides by value, down to the cuts they hold, and turns a side's name into a phrase.
 */
#include "core/review/side_state.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace sondrel {
namespace {

bool cut_equal(const CutState& a, const CutState& b) {
    return a.frame == b.frame && a.confidence == b.confidence && a.flagged == b.flagged &&
           a.edited == b.edited;
}

}  // namespace

bool side_equal(const SideState& a, const SideState& b) {
    // The plain fields come first, so the cuts are walked only when those agree; cut lists of
    // different lengths are unequal.
    return a.start == b.start && a.end == b.end && a.mapping_flagged == b.mapping_flagged &&
           a.start_flagged == b.start_flagged && a.name == b.name && a.file_index == b.file_index &&
           a.track_count == b.track_count && std::ranges::equal(a.cuts, b.cuts, cut_equal);
}

bool sides_equal(std::span<const SideState> a, std::span<const SideState> b) {
    return std::ranges::equal(a, b, side_equal);
}

std::string side_label(std::string_view name) {
    if (name.empty()) return "the recording";
    return fmt::format("side {}", name);
}

}  // namespace sondrel
