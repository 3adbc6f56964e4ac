/*
 * Carries out the commands that finish on the calling thread and finds each by its name. A body
 * reads its arguments first and answers a bad one with its error text. It then makes one call into
 * the App through with_app and turns what came back into JSON, raw bytes, null or an error;
 * validate_template alone works without the App. Replies are built from the returned value once
 * with_app is over. CommandDispatch::handle looks the body up with find_sync_command and runs it
 * inside run_guarded, so a body may throw and the page still gets an answer.
 */
#include "app/commands/sync_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "app/commands/app_lock.hpp"
#include "app/record/record_records.hpp"
#include "app/records/desktop_wording.hpp"
#include "app/records/json_reply.hpp"
#include "app/records/page_records.hpp"
#include "app/records/settings_view.hpp"
#include "app/records/write_records.hpp"
#include "app/review/review_view.hpp"
#include "app/state/template_tokens.hpp"

namespace sondrel {
namespace {

using Answer = CommandAnswer;

// The record is held by value, so the JSON is built from the command's own copy after with_app has
// returned, whatever happens to the App meanwhile.
Answer app_info(AppHolder& holder, const CommandArguments&) {
    const AppInfo info = with_app(holder, [](App& app) { return app.info(); });
    return json_answer([&] { return app_info_json(info); });
}

Answer get_settings(AppHolder& holder, const CommandArguments&) {
    const Settings form = with_app(holder, [](App& app) { return app.get_settings(); });
    return json_answer([&] { return settings_reply(form); });
}

// The success reply is the form that the App's save_settings returned, not the one the page sent,
// so the page should replace its form with the answer.
Answer save_settings(AppHolder& holder, const CommandArguments& args) {
    auto form = args.settings("settings");
    if (!form) return Answer::error(form.error());
    auto saved = with_app(holder, [&](App& app) { return app.save_settings(*form); });
    return answer_with(std::move(saved), settings_reply);
}

Answer write_defaults(AppHolder& holder, const CommandArguments&) {
    auto defaults = with_app(holder, [](App& app) { return app.write_defaults(); });
    return answer_with(std::move(defaults), write_defaults_reply);
}

// Needs no App, so the holder stays unnamed. A good text answers with the list of names found, two
// names a and b giving ["a","b"] and none giving []; a bad one answers with the error of
// validate_template_text.
Answer validate_template(AppHolder&, const CommandArguments& args) {
    auto text = args.text("text");
    if (!text) return Answer::error(text.error());
    return answer_with(validate_template_text(*text), [](const std::vector<std::string>& names) {
        return compact_json(OrderedJson(names));
    });
}

// Long jobs hold no App lock while they work, so this call gets through in the middle of one. The
// answer is null whether or not a job was running.
Answer cancel(AppHolder& holder, const CommandArguments&) {
    with_app(holder, [](App& app) { app.cancel(); });
    return Answer::null();
}

// The page has to send fresh: a call without it is refused here and never reaches open_review.
Answer analyze(AppHolder& holder, const CommandArguments& args) {
    auto fresh = args.boolean("fresh");
    if (!fresh) return Answer::error(fresh.error());
    auto result = with_app(holder, [&](App& app) { return app.open_review(*fresh); });
    return answer_with(std::move(result), analyze_result_json);
}

Answer review_state(AppHolder& holder, const CommandArguments&) {
    auto view = with_app(holder, [](App& app) { return app.review_state(); });
    return answer_with(std::move(view), review_view_json);
}

// The action is decoded in two steps: args.action refuses a malformed record before the App is
// touched, then to_review_action turns it into the review's own form. The reply is the same whole
// view that review_state gives, so the page can redraw from it without a second call.
Answer review_apply(AppHolder& holder, const CommandArguments& args) {
    auto action = args.action("action");
    if (!action) return Answer::error(action.error());
    auto view = with_app(
        holder, [&](App& app) { return app.apply_review_action(to_review_action(*action)); });
    return answer_with(std::move(view), review_view_json);
}

// Success is raw bytes and not JSON, which is why the error branch is written out here instead of
// going through answer_with. record_waveform follows the same pattern.
Answer review_waveform(AppHolder& holder, const CommandArguments& args) {
    auto columns = args.u32("columns");
    if (!columns) return Answer::error(columns.error());
    auto bytes = with_app(holder, [&](App& app) { return app.review_waveform(*columns); });
    if (!bytes) return Answer::error(std::move(bytes).error());
    return Answer::raw(std::move(*bytes));
}

// Having no position is a normal answer, null, and not an error. Otherwise the reply is a bare
// pair in fixed order: recording 1 at frame 44100 gives [1,44100].
Answer review_playhead(AppHolder& holder, const CommandArguments&) {
    const auto at = with_app(holder, [](App& app) { return app.review_playhead(); });
    if (!at) return Answer::null();
    return Answer::json(fmt::format("[{},{}]", at->recording, at->frame));
}

Answer review_close(AppHolder& holder, const CommandArguments&) {
    with_app(holder, [](App& app) { app.close_review(); });
    return Answer::null();
}

// The decoded paths are moved into the App, so they must not be read after the with_app call.
Answer set_files(AppHolder& holder, const CommandArguments& args) {
    auto paths = args.paths("paths");
    if (!paths) return Answer::error(paths.error());
    auto state = with_app(holder, [&](App& app) { return app.set_files(std::move(*paths)); });
    return answer_with(std::move(state), files_state_reply);
}

// The record commands that answer "null" on success.
Answer null_or_error(std::expected<void, std::string> done) {
    if (!done) return Answer::error(std::move(done).error());
    return Answer::null();
}

Answer record_start(AppHolder& holder, const CommandArguments&) {
    return null_or_error(with_app(holder, [](App& app) { return app.record_start(); }));
}

Answer record_status(AppHolder& holder, const CommandArguments&) {
    auto status = with_app(holder, [](App& app) { return app.record_status(); });
    return answer_with(std::move(status), record_status_reply);
}

Answer record_waveform(AppHolder& holder, const CommandArguments& args) {
    auto columns = args.u32("columns");
    if (!columns) return Answer::error(columns.error());
    auto bytes = with_app(holder, [&](App& app) { return app.record_waveform(*columns); });
    if (!bytes) return Answer::error(std::move(bytes).error());
    return Answer::raw(std::move(*bytes));
}

Answer record_keep(AppHolder& holder, const CommandArguments&) {
    return null_or_error(with_app(holder, [](App& app) { return app.record_keep(); }));
}

// One command both holds and releases, depending on the boolean.
Answer record_hold(AppHolder& holder, const CommandArguments& args) {
    auto held = args.boolean("held");
    if (!held) return Answer::error(held.error());
    return null_or_error(with_app(holder, [&](App& app) { return app.record_hold(*held); }));
}

// Answers with the same record as set_files, so the page can treat the end of a recording like a
// new choice of files.
Answer record_stop(AppHolder& holder, const CommandArguments&) {
    auto state = with_app(holder, [](App& app) { return app.stop_recording(); });
    return answer_with(std::move(state), files_state_reply);
}

Answer record_discard(AppHolder& holder, const CommandArguments&) {
    return null_or_error(with_app(holder, [](App& app) { return app.discard_recording(); }));
}

Answer record_close(AppHolder& holder, const CommandArguments&) {
    with_app(holder, [](App& app) { app.record_close(); });
    return Answer::null();
}

// Pairs the name the page sends with the function that answers it.
struct Entry {
    std::string_view name;
    SyncCommand body;
};

// A body that is not listed here cannot be reached. The dispatcher asks this table before the
// asynchronous one, so a name standing in both would run here, on the calling thread.
constexpr std::array kCommands{
    Entry{"app_info", app_info},
    Entry{"get_settings", get_settings},
    Entry{"save_settings", save_settings},
    Entry{"write_defaults", write_defaults},
    Entry{"validate_template", validate_template},
    Entry{"set_files", set_files},
    Entry{"cancel", cancel},
    Entry{"analyze", analyze},
    Entry{"review_state", review_state},
    Entry{"review_apply", review_apply},
    Entry{"review_waveform", review_waveform},
    Entry{"review_playhead", review_playhead},
    Entry{"review_close", review_close},
    Entry{"record_start", record_start},
    Entry{"record_status", record_status},
    Entry{"record_waveform", record_waveform},
    Entry{"record_keep", record_keep},
    Entry{"record_hold", record_hold},
    Entry{"record_stop", record_stop},
    Entry{"record_discard", record_discard},
    Entry{"record_close", record_close},
};

}  // namespace

// Names are compared whole and by exact case, so "Analyze" finds nothing. Null is what sends the
// dispatcher on to the asynchronous commands.
SyncCommand find_sync_command(std::string_view name) {
    for (const Entry& entry : kCommands) {
        if (entry.name == name) return entry.body;
    }
    return nullptr;
}

}  // namespace sondrel
