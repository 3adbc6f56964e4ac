/*
 * Turns the action that arrives as an argument into the review session's own type. Actions without
 * numbers are matched by their position in the two variants, those with numbers by an overload
 * each.
 */
#include "app/records/action_dto.hpp"

namespace sondrel {
namespace {

// Compares only the counts. Two alternatives swapped in one list would still compile and turn one
// action into another.
static_assert(std::variant_size_v<ActionDto::Variant> ==
              std::variant_size_v<ReviewAction::Variant>);

struct ToReview {
    template <class Action>
    ReviewAction operator()(const Action&) const {
        constexpr std::size_t index = ActionDto::Variant(Action{}).index();
        return ReviewAction(std::variant_alternative_t<index, ReviewAction::Variant>{});
    }
    // For a Nudge this exact overload wins over the template, which would drop the number.
    ReviewAction operator()(const ActionDto::Nudge& a) const {
        return ReviewAction(ReviewAction::Nudge{a.ms});
    }
    ReviewAction operator()(const ActionDto::Scroll& a) const {
        return ReviewAction(ReviewAction::Scroll{a.by});
    }
    ReviewAction operator()(const ActionDto::Play& a) const {
        return ReviewAction(ReviewAction::Play{a.before, a.after});
    }
};

}  // namespace

ReviewAction to_review_action(const ActionDto& action) {
    return std::visit(ToReview{}, action.value);
}

}  // namespace sondrel
