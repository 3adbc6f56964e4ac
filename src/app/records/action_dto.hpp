#pragma once
// The argument "action" of review_apply: one review action per key press, tagged by "kind".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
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

// The record from the JSON text of its value (an object; other keys are ignored); the detail
// text on failure, such as "unknown variant `Add`, expected one of `next_side`, …".
std::expected<ActionDto, std::string> decode_action(std::string_view value_json);

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
std::expected<ActionDto, std::string> decode_action_arg(std::string_view command,
                                                        std::string_view key,
                                                        std::string_view args_json);

// The review action of the same variant with the same numbers.
ReviewAction to_review_action(const ActionDto& action);

}  // namespace sondrel
