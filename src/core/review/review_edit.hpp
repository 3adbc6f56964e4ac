/*
 * Carries one requested change to a review as a single value, with the arguments that change
 * needs. The alternatives convert to it implicitly, and apply_edit visits the variant to run the
 * matching handler.
 */
#pragma once
// The thirteen edits of a review. The variant's index is the edit's code.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace sondrel {

struct ReviewEdit {
    struct SelectNextSide {};
    struct SelectPrevSide {};
    struct SelectNext {};
    struct SelectPrev {};
    struct Nudge {
        std::int64_t ms = 0;
    };
    struct SnapPrevGap {};
    struct SnapNextGap {};
    struct AddCutAt {
        std::uint64_t frame = 0;
    };
    struct AddCut {};
    struct DeleteCut {};
    struct SwapSides {
        std::size_t from = 0;
        std::size_t to = 0;
    };
    struct FinishMapping {};
    struct Undo {};

    using Variant =
        std::variant<SelectNextSide, SelectPrevSide, SelectNext, SelectPrev, Nudge, SnapPrevGap,
                     SnapNextGap, AddCutAt, AddCut, DeleteCut, SwapSides, FinishMapping, Undo>;

    template <typename Edit>
    requires std::is_constructible_v<Variant, Edit> ReviewEdit(Edit edit)
        : value(edit) {}  // NOLINT: an edit converts implicitly

    // Depends on the order of the variant's alternatives: SelectNextSide is 0 and Undo is 12.
    // Inserting or reordering alternatives shifts the codes after that point.
    std::size_t code() const { return value.index(); }

    Variant value;
};

}  // namespace sondrel
