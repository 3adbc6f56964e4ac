#include "app/records/action_dto.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/records/argument_record.hpp"
#include "core/json/reader.hpp"

namespace sondrel {
namespace {

constexpr std::array<std::string_view, 20> kKinds = {
    "next_side", "prev_side", "prev",   "next",    "nudge",    "snap_prev_gap", "snap_next_gap",
    "add",       "delete",    "undo",   "zoom_in", "zoom_out", "scroll",        "play",
    "stop",      "map",       "accept", "quit",    "yes",      "dismiss"};
static_assert(kKinds.size() == std::variant_size_v<ActionDto::Variant>);
static_assert(std::variant_size_v<ActionDto::Variant> ==
              std::variant_size_v<ReviewAction::Variant>);

constexpr std::size_t kNudge = 4;
constexpr std::size_t kScroll = 12;
constexpr std::size_t kPlay = 13;

std::string unknown_kind_text(std::string_view kind) {
    std::string expected = "one of ";
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (i > 0) expected += ", ";
        expected += fmt::format("`{}`", kKinds[i]);
    }
    return fmt::format("unknown variant `{}`, expected {}", kind, expected);
}

// The variant at `index` with no fields.
template <std::size_t... I>
ActionDto::Variant unit_variant(std::size_t index, std::index_sequence<I...>) {
    ActionDto::Variant out;
    (void)((index == I ? (out.template emplace<I>(), true) : false) || ...);
    return out;
}

// The numbers of a variant that carries some: each named field must come, in name order.
ArgResult read_numbers(const std::vector<ArgMember>& members,
                       std::span<const std::string_view> fields,
                       const std::function<ArgResult(std::size_t, std::string_view)>& read_field) {
    struct Known {
        std::size_t index;
        std::string_view value_json;
    };
    std::vector<Known> known;
    std::vector<bool> seen(fields.size(), false);
    for (const ArgMember& member : members) {
        const auto at = std::find(fields.begin(), fields.end(), member.name);
        if (at == fields.end()) continue;
        const auto index = static_cast<std::size_t>(at - fields.begin());
        if (seen[index]) return std::unexpected(fmt::format("duplicate field `{}`", fields[index]));
        seen[index] = true;
        known.push_back(Known{index, member.value_json});
    }
    std::sort(known.begin(), known.end(),
              [&](const Known& a, const Known& b) { return fields[a.index] < fields[b.index]; });
    for (const Known& field : known) {
        auto read = read_field(field.index, field.value_json);
        if (!read) return read;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", fields[i]));
    }
    return {};
}

struct ToReview {
    template <class Action>
    ReviewAction operator()(const Action&) const {
        constexpr std::size_t index = ActionDto::Variant(Action{}).index();
        return ReviewAction(std::variant_alternative_t<index, ReviewAction::Variant>{});
    }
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

std::expected<ActionDto, std::string> decode_action(std::string_view value_json) {
    auto members = object_members(value_json, "internally tagged enum ActionDto");
    if (!members) return std::unexpected(std::move(members).error());

    std::optional<std::string_view> kind_json;
    for (const ArgMember& member : *members) {
        if (member.name != "kind") continue;
        if (kind_json) return std::unexpected(std::string("duplicate field `kind`"));
        kind_json = member.value_json;
    }
    if (!kind_json) return std::unexpected(std::string("missing field `kind`"));
    JsonReader reader(*kind_json);
    auto kind = reader.read_string("variant identifier");
    if (!kind) return std::unexpected(kind.error().problem);
    const auto at = std::find(kKinds.begin(), kKinds.end(), *kind);
    if (at == kKinds.end()) return std::unexpected(unknown_kind_text(*kind));
    const auto index = static_cast<std::size_t>(at - kKinds.begin());

    ActionDto action;
    switch (index) {
        case kNudge: {
            static constexpr std::array<std::string_view, 1> kFields = {"ms"};
            ActionDto::Nudge nudge;
            auto read = read_numbers(*members, kFields, [&](std::size_t, std::string_view v) {
                return read_i64_field(v, nudge.ms);
            });
            if (!read) return std::unexpected(std::move(read).error());
            action.value = nudge;
            break;
        }
        case kScroll: {
            static constexpr std::array<std::string_view, 1> kFields = {"by"};
            ActionDto::Scroll scroll;
            auto read = read_numbers(*members, kFields, [&](std::size_t, std::string_view v) {
                return read_f64_field(v, scroll.by);
            });
            if (!read) return std::unexpected(std::move(read).error());
            action.value = scroll;
            break;
        }
        case kPlay: {
            static constexpr std::array<std::string_view, 2> kFields = {"before", "after"};
            ActionDto::Play play;
            auto read = read_numbers(*members, kFields, [&](std::size_t i, std::string_view v) {
                return read_f64_field(v, i == 0 ? play.before : play.after);
            });
            if (!read) return std::unexpected(std::move(read).error());
            action.value = play;
            break;
        }
        default:
            action.value = unit_variant(
                index, std::make_index_sequence<std::variant_size_v<ActionDto::Variant>>{});
    }
    return action;
}

std::expected<ActionDto, std::string> decode_action_arg(std::string_view command,
                                                        std::string_view key,
                                                        std::string_view args_json) {
    auto value = find_argument(args_json, command, key);
    if (!value) return std::unexpected(invalid_args_text(key, command, value.error()));
    auto action = decode_action(*value);
    if (!action) return std::unexpected(invalid_args_text(key, command, action.error()));
    return action;
}

ReviewAction to_review_action(const ActionDto& action) {
    return std::visit(ToReview{}, action.value);
}

}  // namespace sondrel
