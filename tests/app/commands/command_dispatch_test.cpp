// The handler's matching of names, its decoding of arguments and the texts of both, on a fresh App.

#include "app/commands/command_dispatch.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/state/app_fixture.hpp"
#include "command_fixture.hpp"

namespace sondrel {
namespace {

using test::Answer;
using test::error_of;
using test::json_of;

App fresh_app(const test::TempDir& dir) {
    auto clock = std::make_shared<test::FakeClock>();
    auto app = App::from_config(ConfigPaths{dir / "config" / "config.toml", dir / "cache"},
                                test::fake_seams(clock));
    // A throw reaches gtest as a test failure even while `Fresh` is being built, where an ASSERT
    // macro couldn't be used.
    if (!app) throw std::runtime_error(app.error());
    return std::move(*app);
}

// The order of the members matters: `commands` is built from `dir`, and the folder must outlive
// the App whose paths lie in it.
struct Fresh {
    test::TempDir dir;
    test::CommandHarness commands{fresh_app(dir)};
};

// An unknown name yields no reply object at all, which differs from an error answer. Names are
// compared whole and with their case, so `Analyze`, `analyze` with a trailing space and the bare
// `review` match nothing.
TEST(CommandDispatch, LeavesNamesThatAreNoCommandUnanswered) {
    Fresh fresh;
    for (const char* name : {"Analyze", "analyze ", "foo", "", "plugin:dialog|open", "review"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fresh.commands.start(name, "{}"), nullptr);
    }
}

struct BadArgs {
    const char* command;
    const char* args;
    const char* answer;
};

TEST(CommandDispatch, RefusesABadArgumentWithTheKeyTheCommandAndTheReason) {
    // The rows cover a missing key, a value out of range and a wrong type. 4294967296 is 2^32, one
    // more than a u32 holds. A payload that is an array has no keys, so it reads as a missing key,
    // and a wrong item in `paths` is reported under the key of the whole list.
    const BadArgs rows[] = {
        {"review_waveform", R"({})",
         "invalid args `columns` for command `review_waveform`: command review_waveform missing "
         "required key columns"},
        {"review_waveform", R"({"Columns":3})",
         "invalid args `columns` for command `review_waveform`: command review_waveform missing "
         "required key columns"},
        {"review_waveform", R"({"columns":-1})",
         "invalid args `columns` for command `review_waveform`: invalid value: integer `-1`, "
         "expected u32"},
        {"review_waveform", R"({"columns":4294967296})",
         "invalid args `columns` for command `review_waveform`: invalid value: integer "
         "`4294967296`, expected u32"},
        {"review_waveform", R"({"columns":2.5})",
         "invalid args `columns` for command `review_waveform`: invalid type: floating point "
         "`2.5`, expected u32"},
        {"review_waveform", R"({"columns":"120"})",
         "invalid args `columns` for command `review_waveform`: invalid type: string \"120\", "
         "expected u32"},
        {"analyze", R"({"fresh":null})",
         "invalid args `fresh` for command `analyze`: invalid type: null, expected a boolean"},
        {"analyze", R"({"fresh":1})",
         "invalid args `fresh` for command `analyze`: invalid type: integer `1`, expected a "
         "boolean"},
        {"analyze", R"([true])",
         "invalid args `fresh` for command `analyze`: command analyze missing required key fresh"},
        {"validate_template", R"({"text":5})",
         "invalid args `text` for command `validate_template`: invalid type: integer `5`, expected "
         "a string"},
        {"set_files", R"({"paths":["a.wav",5]})",
         "invalid args `paths` for command `set_files`: invalid type: integer `5`, expected a "
         "string"},
        {"set_files", R"({"paths":"a.wav"})",
         "invalid args `paths` for command `set_files`: invalid type: string \"a.wav\", expected "
         "a sequence"},
        {"record_hold", R"({"held":null})",
         "invalid args `held` for command `record_hold`: invalid type: null, expected a boolean"},
        {"record_waveform", R"({"columns":-3})",
         "invalid args `columns` for command `record_waveform`: invalid value: integer `-3`, "
         "expected u32"},
        {"review_apply", R"({"action":"next"})",
         "invalid args `action` for command `review_apply`: invalid type: string \"next\", "
         "expected internally tagged enum ActionDto"},
    };
    Fresh fresh;
    for (const BadArgs& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.args);
        EXPECT_EQ(error_of(fresh.commands.call(row.command, row.args)), row.answer);
    }
}

TEST(CommandDispatch, RefusesABytesPayloadWhereAValueIsExpected) {
    Fresh fresh;
    // Decoding comes before the review is looked for, so the answer speaks of the payload and not
    // of the missing review.
    EXPECT_EQ(error_of(fresh.commands.call_bytes("review_waveform", "\x01\x02")),
              "invalid args `columns` for command `review_waveform`: command review_waveform "
              "expected a value for key columns but the IPC call used a bytes payload");
    // A command that takes no argument does not look at the payload.
    EXPECT_EQ(json_of(fresh.commands.call_bytes("review_playhead", "\x01")), "null");
}

TEST(CommandDispatch, IgnoresKeysACommandDoesNotName) {
    Fresh fresh;
    // Had `Columns` been taken for the command's own key, its string would have been refused. The
    // answer about the review shows that `columns` decoded and that 0 passes as a number.
    EXPECT_EQ(error_of(fresh.commands.call("review_waveform",
                                           R"({"state":1,"Columns":"x","columns":0})")),
              "no review is open");
}

TEST(CommandDispatch, AnswersTheReviewCommandsWithNoReviewOpen) {
    Fresh fresh;
    EXPECT_EQ(error_of(fresh.commands.call("review_state")), "no review is open");
    EXPECT_EQ(error_of(fresh.commands.call("review_apply", R"({"action":{"kind":"next"}})")),
              "no review is open");
    EXPECT_EQ(error_of(fresh.commands.call("review_waveform", R"({"columns":10})")),
              "no review is open");
    // These answer null without a review: there is no playhead to show, and closing or cancelling
    // when nothing is open or running is no error.
    EXPECT_EQ(json_of(fresh.commands.call("review_playhead")), "null");
    EXPECT_EQ(json_of(fresh.commands.call("review_close")), "null");
    EXPECT_EQ(json_of(fresh.commands.call("cancel")), "null");
    EXPECT_EQ(error_of(fresh.commands.call("analyze", R"({"fresh":false})")),
              "read the recordings first");
}

TEST(CommandDispatch, AnswersTheRecordCommandsWithNoInputOpen) {
    Fresh fresh;
    for (const char* name :
         {"record_start", "record_status", "record_keep", "record_stop", "record_discard"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(fresh.commands.call(name)), "get ready to record first");
    }
    // Both arguments decode, 0 columns included, so these calls too get as far as the check for an
    // open input.
    EXPECT_EQ(error_of(fresh.commands.call("record_waveform", R"({"columns":0})")),
              "get ready to record first");
    EXPECT_EQ(error_of(fresh.commands.call("record_hold", R"({"held":true})")),
              "get ready to record first");
    // Closing with no input open is no error. `record_ready` fails for another reason than the
    // calls above: it asks for a release first.
    EXPECT_EQ(json_of(fresh.commands.call("record_close")), "null");
    EXPECT_EQ(error_of(fresh.commands.call("record_ready")), "find the release first");
}

TEST(CommandDispatch, SetsTheFilesAsTheyWereSent) {
    Fresh fresh;
    EXPECT_EQ(json_of(fresh.commands.call("set_files", R"({"paths":[]})")),
              R"({"files":[],"saved_release":null,"guesses":[]})");
    // The path doesn't have to exist: the file is listed with size 0. Its name is the last part of
    // the path, `Side A.wav`, and the guess comes from the folder above it, `nowhere`.
    EXPECT_EQ(json_of(fresh.commands.call("set_files", R"({"paths":["/nowhere/Side A.wav"]})")),
              R"({"files":[{"path":"/nowhere/Side A.wav","name":"Side A.wav","size":0}],)"
              R"("saved_release":null,"guesses":[{"text":"nowhere","from":"folder name"}]})");
}

TEST(CommandDispatch, AnswersTemplatesAndDevicesWhileAnotherThreadHoldsTheLock) {
    test::TempDir dir;
    CommandSeams seams;
    // A fixed list keeps the expected JSON independent of the machine's own inputs.
    seams.list_devices = [] {
        return std::vector<InputDeviceDto>{{"hw:1", "Phono", std::nullopt, true, {44100, 48000}}};
    };
    test::CommandHarness commands(fresh_app(dir), seams);

    std::mutex step;
    std::unique_lock held_by_test(step);
    // The holder takes the App's mutex, then blocks on `step`, which the test locked before
    // starting the thread.
    std::thread holder([&] {
        std::lock_guard app_lock(commands.holder().mutex);
        std::lock_guard until_done(step);
    });
    // The App stays locked until the test lets the holder go; wait until it has it.
    while (commands.holder().mutex.try_lock()) commands.holder().mutex.unlock();

    // These three calls must not need the App's mutex; one that did would wait for the holder,
    // which is waiting for this thread, and never return. The answer lists the template's fields
    // in the order they appear.
    EXPECT_EQ(json_of(commands.call("validate_template", R"({"text":"{artist}/{track} {title}"})")),
              R"(["artist","track","title"])");
    EXPECT_EQ(error_of(commands.call("validate_template", R"({"text":"/{title}"})")),
              "template must be a relative path inside the output folder");
    EXPECT_EQ(json_of(commands.call("input_devices", R"({})")),
              R"([{"id":"hw:1","name":"Phono","direct":null,"is_default":true,)"
              R"("rates":[44100,48000]}])");

    // Has to come before the join, or the holder would wait for `step` and the test for the
    // holder.
    held_by_test.unlock();
    holder.join();
}

TEST(CommandDispatch, AnswersAppInfoAndTheSettingsForm) {
    Fresh fresh;
    const std::string info = json_of(fresh.commands.call("app_info"));
    // Only the start is compared, which leaves open what follows in the parentheses.
    EXPECT_TRUE(info.starts_with(R"({"version":"0.4.0 ()")) << info;
    EXPECT_NE(info.find(R"("notice":"This application uses Discogs)"), std::string::npos);
    const std::string form = json_of(fresh.commands.call("get_settings"));
    // The config folder is new and empty, so the form shows no token.
    EXPECT_TRUE(form.starts_with(R"({"discogs_token":"",)")) << form;
}

}  // namespace
}  // namespace sondrel
