#pragma once
// The argument "action" of review_apply: one review action per key press, tagged by "kind".

#include <cstdint>
#include <variant>

#include "core/review/session.hpp"

namespace sondrel {

struct ActionDto {
    struct NextSide {};
    struct PrevSide {};
    struct Prev {};
    struct Next {};
    struct Nudge {
        std::int64_t ms = 0;
    };
    struct SnapPrevGap {};
    struct SnapNextGap {};
    struct Add {};
    struct Delete {};
    struct Undo {};
    struct ZoomIn {};
    struct ZoomOut {};
    struct Scroll {
        double by = 0.0;
    };
    struct Play {
        double before = 0.0;
        double after = 0.0;
    };
    struct Stop {};
    struct Map {};
    struct Accept {};
    struct Quit {};
    struct Yes {};
    struct Dismiss {};

    // Same variants in the same order as ReviewAction.
    using Variant =
        std::variant<NextSide, PrevSide, Prev, Next, Nudge, SnapPrevGap, SnapNextGap, Add, Delete,
                     Undo, ZoomIn, ZoomOut, Scroll, Play, Stop, Map, Accept, Quit, Yes, Dismiss>;

    Variant value;
};

// The review action of the same variant with the same numbers.
ReviewAction to_review_action(const ActionDto& action);

}  // namespace sondrel
