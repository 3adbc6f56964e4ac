// The review action argument: each kind with its numbers, and the whole text of each refusal.

#include "app/records/action_dto.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/page_schema.hpp"
#include "app/records/argument_record.hpp"

namespace sondrel {
namespace {

// Decodes a bare record, without the command and argument names around it. A failed decode adds a
// non-fatal failure showing the JSON and the error, then hands back a default ActionDto, so the
// calling test runs on to its own checks. The error is read only when the check fails, because
// gtest evaluates the streamed part only then.
ActionDto decoded(const std::string& json) {
    auto action = decode_record<ActionDto>(json);
    EXPECT_TRUE(action.has_value()) << json << ": " << action.error();
    return action.value_or(ActionDto{});
}

TEST(ActionDtoDecoding, EveryKindBecomesTheReviewActionOfTheSameIndex) {
    // The order of this list is the expectation: position i must be the index in both variants.
    // For example `nudge` stands at 4, so a kind added before it in just one place moves the later
    // indexes and fails here.
    const char* kinds[] = {"next_side",     "prev_side",     "prev",   "next",   "nudge",
                           "snap_prev_gap", "snap_next_gap", "add",    "delete", "undo",
                           "zoom_in",       "zoom_out",      "scroll", "play",   "stop",
                           "map",           "accept",        "quit",   "yes",    "dismiss"};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i]);
        // One template serves every kind by carrying the numbers `ms`, `by`, `before` and `after`
        // together, so a kind has to tolerate the ones it doesn't use. `kind` comes last, which
        // shows that the tag need not be the first member.
        const std::string json =
            std::string(R"({"ms":1,"by":1,"before":1,"after":1,"kind":")") + kinds[i] + "\"}";
        const ActionDto action = decoded(json);
        EXPECT_EQ(action.value.index(), i);
        EXPECT_EQ(to_review_action(action).value.index(), i);
    }
}

TEST(ActionDtoDecoding, CarriesItsNumbersUnchanged) {
    auto nudge = to_review_action(decoded(R"({"kind":"nudge","ms":-100})"));
    ASSERT_TRUE(std::holds_alternative<ReviewAction::Nudge>(nudge.value));
    EXPECT_EQ(std::get<ReviewAction::Nudge>(nudge.value).ms, -100);

    // This is the largest i64. A detour through double would round it to 9223372036854775808, so
    // the check shows that it is read as an integer.
    auto big = decoded(R"({"kind":"nudge","ms":9223372036854775807})");
    EXPECT_EQ(std::get<ActionDto::Nudge>(big.value).ms, 9223372036854775807LL);

    // A whole JSON number is accepted where a double is wanted: `1` arrives as 1.0.
    auto scroll = to_review_action(decoded(R"({"kind":"scroll","by":1})"));
    EXPECT_EQ(std::get<ReviewAction::Scroll>(scroll.value).by, 1.0);

    // The members are out of order on purpose. std::get throws on any other alternative, so a
    // wrong kind fails the test too.
    auto play = to_review_action(decoded(R"({"after":0,"kind":"play","before":-3})"));
    EXPECT_EQ(std::get<ReviewAction::Play>(play.value).before, -3.0);
    EXPECT_EQ(std::get<ReviewAction::Play>(play.value).after, 0.0);

    auto add = decoded(R"({"kind":"add","ms":5})");
    EXPECT_TRUE(std::holds_alternative<ActionDto::Add>(add.value));
}

TEST(ActionDtoDecoding, RefusesWithTheWholeArgumentText) {
    const std::string prefix = "invalid args `action` for command `review_apply`: ";
    // These are the same names in the same order as the list in the first test, so a new kind has
    // to be added in both places.
    const std::string kinds =
        "one of `next_side`, `prev_side`, `prev`, `next`, `nudge`, `snap_prev_gap`, "
        "`snap_next_gap`, `add`, `delete`, `undo`, `zoom_in`, `zoom_out`, `scroll`, `play`, "
        "`stop`, `map`, `accept`, `quit`, `yes`, `dismiss`";
    // The texts are std::string because two of them are joined with `kinds` at run time.
    struct Case {
        std::string args;
        std::string text;
    };
    // The number cases separate type from range. `1e2` is refused as floating point although it is
    // whole, and is printed as `100`, while 9223372036854775808 is an integer one past the i64
    // maximum and so an invalid value.
    const Case cases[] = {
        {R"({})", "command review_apply missing required key action"},
        {R"({"action":{"kind":"nudge","ms":100.5}})",
         "invalid type: floating point `100.5`, expected i64"},
        {R"({"action":{"kind":"nudge","ms":"100"}})", "invalid type: string \"100\", expected i64"},
        {R"({"action":{"kind":"nudge","ms":1e2}})",
         "invalid type: floating point `100`, expected i64"},
        {R"({"action":{"kind":"nudge","ms":9223372036854775808}})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"action":{"kind":"nudge"}})", "missing field `ms`"},
        {R"({"action":{"kind":"Add"}})", "unknown variant `Add`, expected " + kinds},
        {R"({"action":{"kind":"jump","ms":1}})", "unknown variant `jump`, expected " + kinds},
        {R"({"action":{"ms":100}})", "missing field `kind`"},
        {R"({"action":{"kind":4}})", "invalid type: integer `4`, expected variant identifier"},
        {R"({"action":{"kind":"play","before":-3}})", "missing field `after`"},
        // Numbers are looked at by name: `after` before `before`.
        {R"({"action":{"kind":"play","before":"x","after":"y"}})",
         "invalid type: string \"y\", expected f64"},
        {R"({"action":{"kind":"scroll","by":null}})", "invalid type: null, expected f64"},
        {R"({"action":"next"})",
         "invalid type: string \"next\", expected internally tagged enum ActionDto"},
        {R"({"action":["nudge",5]})",
         "invalid type: sequence, expected internally tagged enum ActionDto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto action = decode_record_arg<ActionDto>("review_apply", "action", c.args);
        // An accepted input ends the test here, because there would be no error to read on the
        // next line. A wrong text only records a failure and the loop goes on.
        ASSERT_FALSE(action.has_value());
        EXPECT_EQ(action.error(), prefix + c.text);
    }
}

}  // namespace
}  // namespace sondrel
