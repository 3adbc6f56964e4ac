/*
 * Builds the two refusals that name a side and a number of cuts, and words each kind of refusal as
 * a message.
 */
#include "core/review/review_error.hpp"

#include <fmt/format.h>

namespace sondrel {
namespace {

const char* cut_word(std::uint64_t count) {
    return count == 1 ? "cut" : "cuts";
}

}  // namespace

// The count is the surplus, not the total: side_report passes 2 for six cuts where four are
// needed.
ReviewError ReviewError::too_many_cuts(std::string label, std::uint64_t count) {
    return ReviewError(Kind::TooManyCuts, std::move(label), count);
}

ReviewError ReviewError::too_few_cuts(std::string label, std::uint64_t count) {
    return ReviewError(Kind::TooFewCuts, std::move(label), count);
}

// Label and count appear in the first two messages alone; the other kinds have fixed texts. There
// is no default case, so a compiler that warns about unhandled enumerators can point out a new
// kind without a text.
std::string ReviewError::message() const {
    switch (m_kind) {
        case Kind::TooManyCuts:
            return fmt::format("{} has {} {} too many", m_label, m_count, cut_word(m_count));
        case Kind::TooFewCuts:
            return fmt::format("{} needs {} more {}", m_label, m_count, cut_word(m_count));
        case Kind::NoGapThere:
            return "no detected gap there";
        case Kind::GapPastMarker:
            return "that gap is past the neighbouring marker";
        case Kind::NoCutSelected:
            return "select a cut first";
        case Kind::NoRoom:
            return "no room for a cut there";
        case Kind::NothingToSwap:
            return "one recording holds every side, so there is nothing to swap";
        case Kind::NothingToUndo:
            return "nothing to undo";
    }
    // Reached only by a value outside the listed kinds, and gives an empty message.
    return {};
}

}  // namespace sondrel
