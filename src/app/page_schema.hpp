/*
 * Describes records as compile-time data: each PageRecord specialization holds keys paired with
 * member pointers, for generic code to walk. A plain record has a name and a tuple of fields. A
 * record with alternatives has a tag, a list of kinds and a pointer to the member holding the
 * alternative, and an alternative with data of its own has a nameless table of fields. Fields
 * marked required must be present when the page sends the record; the others may be left out.
 * Settings and Defaults are joined from the table of SettingTexts, which therefore has to stand
 * before them.
 */
#pragma once
// Every record the program and the page exchange, as the page knows it: one table a record, with
// the name the page gives it and its fields in the order they are written, each with its key, its
// member and, where the member's type does not say it all, how it is written (page_record.hpp).
// The program writes its replies and reads the page's arguments by these tables, and the page's
// types in src/app/ui/src/program_records.ts are written from them by tools/page_records_ts.cpp.

#include <array>
#include <string_view>
#include <tuple>

#include "app/record/record_records.hpp"
#include "app/records/action_dto.hpp"
#include "app/records/page_record.hpp"
#include "app/records/page_records.hpp"
#include "app/records/release_records.hpp"
#include "app/records/settings_record.hpp"
#include "app/records/source_dto.hpp"
#include "app/records/write_options.hpp"
#include "app/records/write_records.hpp"
#include "app/review/review_view.hpp"
#include "app/state/app.hpp"
#include "core/discogs/records.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

// The program and the chosen files (app_info, set_files, record_stop, load_recordings).

template <>
struct PageRecord<AppInfo> {
    // This is the type's name on the page's side. It is independent of the C++ name, and some
    // records below differ on purpose.
    static constexpr std::string_view name = "AppInfo";
    // The key is what travels and the pointer is what the program reads. Renaming a member leaves
    // the page untouched; changing a key string changes the exchange on both sides.
    static constexpr auto fields = std::tuple{
        field("version", &AppInfo::version),
        field("config_file", &AppInfo::config_file),
        field("cache_dir", &AppInfo::cache_dir),
        field("notice", &AppInfo::notice),
    };
};

// One chosen file, described by its path, its name and its size.
template <>
struct PageRecord<FileDto> {
    static constexpr std::string_view name = "FileDto";
    static constexpr auto fields = std::tuple{
        field("path", &FileDto::path),
        field("name", &FileDto::name),
        field("size", &FileDto::size),
    };
};

template <>
struct PageRecord<GuessDto> {
    static constexpr std::string_view name = "GuessDto";
    // The member is plain text to the program, and one_of narrows it for the page to these two
    // values. A new origin has to be added here too, or the page's type will not know it.
    static constexpr auto fields = std::tuple{
        field("text", &GuessDto::text),
        field("from", &GuessDto::from, one_of("file names", "folder name")),
    };
};

// Both set_files and record_stop answer with this record, so a changed field reaches the page by
// two routes.
template <>
struct PageRecord<FilesState> {
    static constexpr std::string_view name = "FilesState";
    static constexpr auto fields = std::tuple{
        field("files", &FilesState::files),
        field("saved_release", &FilesState::saved_release),
        field("guesses", &FilesState::guesses),
    };
};

template <>
struct PageRecord<RecordingInfo> {
    static constexpr std::string_view name = "RecordingInfo";
    // The key "float" is a C++ keyword, so the member behind it is called is_float. The length is
    // sent twice, as frames and as secs: 441000 frames at a sample_rate of 44100 are 10 seconds.
    static constexpr auto fields = std::tuple{
        field("name", &RecordingInfo::name),
        field("container", &RecordingInfo::container, one_of("WAV", "AIFF")),
        field("sample_rate", &RecordingInfo::sample_rate),
        field("channels", &RecordingInfo::channels),
        field("bits", &RecordingInfo::bits),
        field("float", &RecordingInfo::is_float),
        field("frames", &RecordingInfo::frames),
        field("secs", &RecordingInfo::secs),
    };
};

// The release (find_release, pick_candidate).

template <>
struct PageRecord<TrackDto> {
    static constexpr std::string_view name = "TrackDto";
    // The source stands on each track and not on the release, so tracks of one release can name
    // different origins.
    static constexpr auto fields = std::tuple{
        field("position", &TrackDto::position),
        field("title", &TrackDto::title),
        field("artist", &TrackDto::artist),
        field("duration_secs", &TrackDto::duration_secs),
        field("source", &TrackDto::source, one_of("discogs", "musicbrainz")),
    };
};

template <>
struct PageRecord<SideDto> {
    // The page also has ReviewSideDto, LiveSideDto and SideMarkDto. These names must stay
    // distinct, because the page's types are all written into one file.
    static constexpr std::string_view name = "SideDto";
    static constexpr auto fields = std::tuple{
        field("name", &SideDto::name),
        field("tracks", &SideDto::tracks),
        field("expected_secs", &SideDto::expected_secs),
    };
};

// A flat record for display. It says only whether there is a cover, through has_cover, and does
// not carry the picture; the attribution travels with it so that the page can show the two
// together.
template <>
struct PageRecord<ReleaseDto> {
    static constexpr std::string_view name = "ReleaseDto";
    static constexpr auto fields = std::tuple{
        field("id", &ReleaseDto::id),
        field("url", &ReleaseDto::url),
        field("artist", &ReleaseDto::artist),
        field("title", &ReleaseDto::title),
        field("year", &ReleaseDto::year),
        field("country", &ReleaseDto::country),
        field("label", &ReleaseDto::label),
        field("formats", &ReleaseDto::formats),
        field("line", &ReleaseDto::line),
        field("tracks", &ReleaseDto::tracks),
        field("sides", &ReleaseDto::sides),
        field("has_cover", &ReleaseDto::has_cover),
        field("attribution", &ReleaseDto::attribution),
    };
};

// How a candidate fits the recordings, as the page knows it.
template <>
struct PageRecord<CandidateMatch> {
    // The page's name differs from the C++ type here, so a search for CandidateMatch will not find
    // its use in the page.
    static constexpr std::string_view name = "MatchDto";
    static constexpr std::string_view tag = "kind";
    // The array holds nothing but texts, so their order is all that can tie a kind to its
    // alternative in value. Adding or moving an alternative means making the same change here.
    // Only scored and side_count have a field table below; the other two say everything with their
    // kind.
    static constexpr std::array<std::string_view, 4> kinds = {"scored", "no_durations",
                                                              "side_count", "not_compared"};
    static constexpr auto value = &CandidateMatch::value;
};

// An alternative is found through the tag of CandidateMatch, so it has fields but no name of its
// own.
template <>
struct PageRecord<CandidateMatch::Scored> {
    // MaybeNull tells the page that this number can arrive as null, which the member's type does
    // not show. The page has to check before it calculates with it.
    static constexpr auto fields = std::tuple{
        field("secs_per_side", &CandidateMatch::Scored::secs_per_side, MaybeNull{}),
    };
};

// Carries both counts, say sides 4 and files 2, so the page can show how they differ without
// looking up the release.
template <>
struct PageRecord<CandidateMatch::SideCount> {
    static constexpr auto fields = std::tuple{
        field("sides", &CandidateMatch::SideCount::sides),
        field("files", &CandidateMatch::SideCount::files),
    };
};

template <>
struct PageRecord<CandidateDto> {
    static constexpr std::string_view name = "CandidateDto";
    // The id is what a pick sends back: fetch_candidate_job takes it to find the release, so it
    // has to stay in the record even if the page does not show it.
    static constexpr auto fields = std::tuple{
        field("id", &CandidateDto::id),
        field("url", &CandidateDto::url),
        field("title", &CandidateDto::title),
        field("year", &CandidateDto::year),
        field("country", &CandidateDto::country),
        field("label", &CandidateDto::label),
        field("format", &CandidateDto::format),
        field("match", &CandidateDto::match),  // null without recordings to compare with
    };
};

// Answers both find_release and pick_candidate. One record serves a release that was found and a
// list to choose from, so the page has to look at which of them is filled.
template <>
struct PageRecord<IdentifyResult> {
    static constexpr std::string_view name = "IdentifyResult";
    // The key "auto" is a C++ keyword, hence the member auto_index.
    static constexpr auto fields = std::tuple{
        field("release", &IdentifyResult::release),
        field("from", &IdentifyResult::from),
        field("durations_note", &IdentifyResult::durations_note),
        field("candidates", &IdentifyResult::candidates),
        field("auto", &IdentifyResult::auto_index),
        field("attribution", &IdentifyResult::attribution),
    };
};

// The kinds the page sends; the program reads any text and refuses the others itself.
template <>
struct PageRecord<SourceDto> {
    static constexpr std::string_view name = "SourceDto";
    // These five kinds match the branches of parse_source. A kind added only here would be
    // answered with "unknown source". The text may be left out, since a guess does not use it; for
    // the other kinds parse_source itself refuses an empty one.
    static constexpr auto fields = std::tuple{
        required("kind", &SourceDto::kind,
                 one_of("release", "search", "barcode", "catno", "guess")),
        field("text", &SourceDto::text),
    };
};

// The settings form (get_settings, save_settings).

// Required as the settings form comes back: the switches and the recording keys may be left out.
template <>
struct PageRecord<SettingTexts> {
    static constexpr std::string_view name = "SettingTexts";
    // This table is used three times: by itself, in Defaults and in Settings. A setting added here
    // appears in all of them, and marking it required makes a saved form without it fail before
    // the App is touched.
    static constexpr auto fields = std::tuple{
        required("output_dir", &SettingTexts::output_dir),
        required("output_template", &SettingTexts::output_template),
        required("format", &SettingTexts::format),
        field("normalize", &SettingTexts::normalize),
        field("true_peak", &SettingTexts::true_peak),
        field("to_24_bit", &SettingTexts::to_24_bit),
        required("cache_ttl_hours", &SettingTexts::cache_ttl_hours),
        required("snap_window_secs", &SettingTexts::snap_window_secs),
        required("min_confidence", &SettingTexts::min_confidence),
        required("cut_lead_secs", &SettingTexts::cut_lead_secs),
        field("input_device", &SettingTexts::input_device),
        field("record_rate", &SettingTexts::record_rate),
        field("record_bits", &SettingTexts::record_bits),
        field("record_dir", &SettingTexts::record_dir),
    };
};

// Every text required, the rates not.
template <>
struct PageRecord<Defaults> {
    // The joined pointers name members of SettingTexts but are applied to a Defaults, which needs
    // SettingTexts as its base.
    static constexpr std::string_view name = "Defaults";
    // all_required changes only this copy of the 14 setting fields; the switches stay optional in
    // the form itself. With record_rates the record has 15 keys.
    static constexpr auto fields =
        std::tuple_cat(all_required(PageRecord<SettingTexts>::fields),
                       std::tuple{field("record_rates", &Defaults::record_rates)});
};

// The setting texts stand between the token's fields and the defaults.
template <>
struct PageRecord<Settings> {
    static constexpr std::string_view name = "Settings";
    // The order of the pieces is the order of the keys: 5 for the token, 14 setting texts, then
    // defaults, 20 in all. A form being saved must bring 8 of them: discogs_token and the 7
    // required texts. What the program reports about the token, such as token_set and token_hint,
    // need not come back.
    static constexpr auto fields = std::tuple_cat(
        std::tuple{
            required("discogs_token", &Settings::discogs_token),
            field("token_set", &Settings::token_set),
            field("token_hint", &Settings::token_hint),
            field("token_from_env", &Settings::token_from_env),
            field("clear_token", &Settings::clear_token),
        },
        PageRecord<SettingTexts>::fields, std::tuple{field("defaults", &Settings::defaults)});
};

// The record screen (input_devices, record_ready, record_status).

template <>
struct PageRecord<InputDeviceDto> {
    // The id and the name are separate keys, so the page can show one while it keeps the other to
    // tell devices apart.
    static constexpr std::string_view name = "InputDeviceDto";
    static constexpr auto fields = std::tuple{
        field("id", &InputDeviceDto::id),
        field("name", &InputDeviceDto::name),
        field("direct", &InputDeviceDto::direct),  // the device list leaves it null
        field("is_default", &InputDeviceDto::is_default),
        field("rates", &InputDeviceDto::rates),
    };
};

// The key is rate here but sample_rate in RecordingInfo, so page code for one record does not fit
// the other unchanged.
template <>
struct PageRecord<FormatDto> {
    static constexpr std::string_view name = "FormatDto";
    static constexpr auto fields = std::tuple{
        field("rate", &FormatDto::rate),
        field("bits", &FormatDto::bits),
        field("channels", &FormatDto::channels),
    };
};

template <>
struct PageRecord<RecordReady> {
    static constexpr std::string_view name = "RecordReady";
    // The format is a nested record with its own table, so a change to FormatDto shows up here as
    // well.
    static constexpr auto fields = std::tuple{
        field("device", &RecordReady::device),  // the input's display name
        field("format", &RecordReady::format),
        field("note", &RecordReady::note),
        field("advice", &RecordReady::advice),
        field("dither", &RecordReady::dither),
        field("path", &RecordReady::path),
        field("max_secs", &RecordReady::max_secs),  // the room in one WAV file
        field("sides", &RecordReady::sides),
    };
};

template <>
struct PageRecord<MeterDto> {
    static constexpr std::string_view name = "MeterDto";
    // The levels need a writing rule of their own, SingleLevels; the clipped field goes by its
    // type alone.
    static constexpr auto fields = std::tuple{
        field("peak_db", &MeterDto::peak_db, SingleLevels{}),
        field("clipped", &MeterDto::clipped),
    };
};

// A cut while recording is still going on. Unlike ReviewCutDto it has no confidence, flag or
// edited mark, only whether it is predicted.
template <>
struct PageRecord<LiveCutDto> {
    static constexpr std::string_view name = "LiveCutDto";
    static constexpr auto fields = std::tuple{
        field("frame", &LiveCutDto::frame),
        field("predicted", &LiveCutDto::predicted),
    };
};

template <>
struct PageRecord<LiveTrackDto> {
    static constexpr std::string_view name = "LiveTrackDto";
    // The first five keys are the same as in ReviewTrackDto, in the same order, so a renamed key
    // here would set the live view and the review apart.
    static constexpr auto fields = std::tuple{
        field("pos", &LiveTrackDto::pos),
        field("title", &LiveTrackDto::title),
        field("start_frame", &LiveTrackDto::start_frame),
        field("length_frames", &LiveTrackDto::length_frames),
        field("listed_secs", &LiveTrackDto::listed_secs),
        field("found", &LiveTrackDto::found),
    };
};

template <>
struct PageRecord<LiveSideDto> {
    static constexpr std::string_view name = "LiveSideDto";
    // There is no rate in this record, unlike in ReviewSideDto. Frame numbers of live cuts and
    // tracks need the rate of LiveViewDto: at 48000, frame 96000 lies 2 seconds in.
    static constexpr auto fields = std::tuple{
        field("name", &LiveSideDto::name),
        field("file_index", &LiveSideDto::file_index),
        field("start", &LiveSideDto::start),
        field("end", &LiveSideDto::end),
        field("start_flagged", &LiveSideDto::start_flagged),
        field("expected_secs", &LiveSideDto::expected_secs),
        field("cuts", &LiveSideDto::cuts),
        field("tracks", &LiveSideDto::tracks),
    };
};

// A short record of one side's progress, with two marks and no frames, cuts or tracks.
template <>
struct PageRecord<SideMarkDto> {
    static constexpr std::string_view name = "SideMarkDto";
    static constexpr auto fields = std::tuple{
        field("name", &SideMarkDto::name),
        field("started", &SideMarkDto::started),
        field("ended", &SideMarkDto::ended),
    };
};

template <>
struct PageRecord<LiveViewDto> {
    static constexpr std::string_view name = "LiveViewDto";
    // The rate is given once for the whole view. The record has both a side and sides, two
    // separate keys that are easily confused when reading page code.
    static constexpr auto fields = std::tuple{
        field("rate", &LiveViewDto::rate),
        field("current", &LiveViewDto::current),
        field("waiting", &LiveViewDto::waiting),
        field("finished", &LiveViewDto::finished),
        field("flip_from", &LiveViewDto::flip_from),
        field("view_from", &LiveViewDto::view_from),
        field("view_to", &LiveViewDto::view_to),
        field("recorded_frames", &LiveViewDto::recorded_frames),
        field("side", &LiveViewDto::side),
        field("sides", &LiveViewDto::sides),
    };
};

// The reply of record_status, which runs synchronously: each call builds a new record, and nothing
// is pushed to the page through a progress channel.
template <>
struct PageRecord<RecordStatus> {
    static constexpr std::string_view name = "RecordStatus";
    static constexpr auto fields = std::tuple{
        field("recording", &RecordStatus::recording),
        field("secs", &RecordStatus::secs),
        field("bytes", &RecordStatus::bytes),
        field("overrun_secs", &RecordStatus::overrun_secs),
        field("dropouts", &RecordStatus::dropouts),
        field("clipped_samples", &RecordStatus::clipped_samples),
        field("meter", &RecordStatus::meter),
        field("live", &RecordStatus::live),
        field("countdown", &RecordStatus::countdown),
        field("must_stop", &RecordStatus::must_stop),
    };
};

// The messages of a long command's progress channel. The core writes them itself (progress_json,
// whose fractions never take an exponent); a test holds these tables to its bytes.

template <>
struct PageRecord<Progress> {
    static constexpr std::string_view name = "Progress";
    // The tag is "step" here, while the other records with alternatives use "kind".
    static constexpr std::string_view tag = "step";
    // The order must follow the alternatives of value. Of the seven, filling_durations and
    // measuring have no field table below, so the page gets nothing but the step for them.
    static constexpr std::array<std::string_view, 7> kinds = {
        "reading", "searching", "fetching", "filling_durations", "measuring", "writing", "waiting"};
    static constexpr auto value = &Progress::value;
};

template <>
struct PageRecord<Progress::Reading> {
    // Files are read on one thread each, so messages about different files can arrive interleaved.
    // The file and name keys tell them apart, and the page should keep a fraction for each file.
    // MaybeNull lets the fraction be null.
    static constexpr auto fields = std::tuple{
        field("file", &Progress::Reading::file),
        field("of", &Progress::Reading::of),
        field("name", &Progress::Reading::name),
        field("fraction", &Progress::Reading::fraction, MaybeNull{}),
    };
};

template <>
struct PageRecord<Progress::Searching> {
    // The tuple around a single field has to stay, because the tables are walked as tuples
    // whatever their length.
    static constexpr auto fields = std::tuple{field("what", &Progress::Searching::what)};
};

// The running number has a different key in each step: n here, file in Reading and track in
// Writing. Only the total is called "of" in all three.
template <>
struct PageRecord<Progress::Fetching> {
    static constexpr auto fields = std::tuple{
        field("n", &Progress::Fetching::n),
        field("of", &Progress::Fetching::of),
    };
};

// Has the same shape as Reading without the fraction, so the page can count tracks but not
// progress inside one.
template <>
struct PageRecord<Progress::Writing> {
    static constexpr auto fields = std::tuple{
        field("track", &Progress::Writing::track),
        field("of", &Progress::Writing::of),
        field("name", &Progress::Writing::name),
    };
};

// Sent for a wait before a retry. It is the only step that fetch_candidate_job reports, so a pick
// that goes through at once may send no progress at all.
template <>
struct PageRecord<Progress::Waiting> {
    static constexpr auto fields = std::tuple{
        field("reason", &Progress::Waiting::reason, one_of("rate_limit", "failed")),
        field("secs", &Progress::Waiting::secs),
    };
};

// The review (analyze, review_state, review_apply).

// The page knows it as the cut of a review side.
template <>
struct PageRecord<CutDto> {
    static constexpr std::string_view name = "ReviewCutDto";
    // The frame counts at the rate of the side that holds the cut; the record itself has no rate.
    static constexpr auto fields = std::tuple{
        field("frame", &CutDto::frame),
        field("confidence", &CutDto::confidence),
        field("flagged", &CutDto::flagged),
        field("edited", &CutDto::edited),
    };
};

// The program calls its review records views while the page calls them ReviewTrackDto and
// ReviewSideDto, which keeps them apart from the records of the release and the live view.
template <>
struct PageRecord<TrackView> {
    static constexpr std::string_view name = "ReviewTrackDto";
    static constexpr auto fields = std::tuple{
        field("pos", &TrackView::pos),
        field("title", &TrackView::title),
        field("start_frame", &TrackView::start_frame),
        field("length_frames", &TrackView::length_frames),
        field("listed_secs", &TrackView::listed_secs),
        field("confidence", &TrackView::confidence),
        field("mark", &TrackView::mark),
        field("extra", &TrackView::extra),
        field("selected", &TrackView::selected),
        field("at_end", &TrackView::at_end),
    };
};

template <>
struct PageRecord<SideView> {
    static constexpr std::string_view name = "ReviewSideDto";
    // The rate stands on each side because frames count at the rate of that side's own recording:
    // frame 441000 is 10 seconds in at 44100 but about 4.6 seconds at 96000. Positions on
    // different sides cannot be compared as frames.
    static constexpr auto fields = std::tuple{
        field("name", &SideView::name),
        field("file_name", &SideView::file_name),
        field("file_index", &SideView::file_index),
        field("rate", &SideView::rate),
        field("frames", &SideView::frames),
        field("start", &SideView::start),
        field("end", &SideView::end),
        field("start_flagged", &SideView::start_flagged),
        field("mapping_flagged", &SideView::mapping_flagged),
        field("track_count", &SideView::track_count),
        field("cuts", &SideView::cuts),
        field("tracks", &SideView::tracks),
        field("expected_secs", &SideView::expected_secs),
        field("notes", &SideView::notes),
    };
};

// Another record whose page name, MappingDto, differs from the C++ type.
template <>
struct PageRecord<MappingView> {
    static constexpr std::string_view name = "MappingDto";
    static constexpr auto fields = std::tuple{
        field("cursor", &MappingView::cursor),
        field("marked", &MappingView::marked),
    };
};

// The whole state of the review screen in one record, answered by both review_state and
// review_apply. The page gets no differences to merge; each answer replaces the one before.
template <>
struct PageRecord<ReviewView> {
    static constexpr std::string_view name = "ReviewView";
    // The selected key gives only the sort of mark; which one and where are in selected_index and
    // selected_frame. The outcome tells the page after an action whether the review goes on, leads
    // to writing or ends, so a new value in any one_of here needs handling in the page too.
    static constexpr auto fields = std::tuple{
        field("current", &ReviewView::current),
        field("sides", &ReviewView::sides),
        field("dirty", &ReviewView::dirty),
        field("mode", &ReviewView::mode, one_of("normal", "confirm_quit", "mapping")),
        field("mapping", &ReviewView::mapping),
        field("message", &ReviewView::message),
        field("selected", &ReviewView::selected, one_of("start", "cut", "end")),
        field("selected_index", &ReviewView::selected_index),
        field("selected_frame", &ReviewView::selected_frame),
        field("view_from", &ReviewView::view_from),
        field("view_to", &ReviewView::view_to),
        field("zoom", &ReviewView::zoom),
        field("can_zoom_in", &ReviewView::can_zoom_in),
        field("true_peaks", &ReviewView::true_peaks),
        field("attribution", &ReviewView::attribution),
        field("outcome", &ReviewView::outcome, one_of("continue", "write", "quit")),
    };
};

// The review is part of this record, beside the notes and warnings, so the page need not ask for
// review_state after analyze.
template <>
struct PageRecord<AnalyzeResult> {
    static constexpr std::string_view name = "AnalyzeResult";
    static constexpr auto fields = std::tuple{
        field("notes", &AnalyzeResult::notes),
        field("warnings", &AnalyzeResult::warnings),
        field("missing_sides", &AnalyzeResult::missing_sides),
        field("review", &AnalyzeResult::review),
    };
};

// A review action, one a key press (review_apply); the page sends it as its own command record.
template <>
struct PageRecord<ActionDto> {
    static constexpr std::string_view name = "ActionDto";
    static constexpr std::string_view tag = "kind";
    // The order must follow the alternatives of value. The size is written out: a text too many
    // fails to compile, but one too few leaves an empty kind at the end without an error. Only
    // nudge, scroll and play have field tables below; the other 17 are complete with their kind.
    static constexpr std::array<std::string_view, 20> kinds = {
        "next_side", "prev_side", "prev",   "next",    "nudge",    "snap_prev_gap", "snap_next_gap",
        "add",       "delete",    "undo",   "zoom_in", "zoom_out", "scroll",        "play",
        "stop",      "map",       "accept", "quit",    "yes",      "dismiss"};
    static constexpr auto value = &ActionDto::value;
};

template <>
struct PageRecord<ActionDto::Nudge> {
    // Being required, ms has no default: an action without it is refused by args.action before the
    // review is touched, not taken as a nudge by 0.
    static constexpr auto fields = std::tuple{required("ms", &ActionDto::Nudge::ms)};
};

template <>
struct PageRecord<ActionDto::Scroll> {
    // Required for the same reason as the ms of a nudge.
    static constexpr auto fields = std::tuple{required("by", &ActionDto::Scroll::by)};
};

template <>
struct PageRecord<ActionDto::Play> {
    // Both ends of the stretch must be sent, so playing from or up to the selected place takes an
    // explicit 0 for the other side.
    static constexpr auto fields = std::tuple{
        required("before", &ActionDto::Play::before),
        required("after", &ActionDto::Play::after),
    };
};

// The write screen (write_defaults, write_tracks).

template <>
struct PageRecord<WriteDefaults> {
    static constexpr std::string_view name = "WriteDefaults";
    // The key "template" is a C++ keyword, hence template_text. The keys from flac to to_24_bit
    // are the same as in WriteOptions, so the page can start its options from these values.
    static constexpr auto fields = std::tuple{
        field("out_dir", &WriteDefaults::out_dir),
        field("template", &WriteDefaults::template_text),
        field("tracks", &WriteDefaults::tracks),
        field("flac", &WriteDefaults::flac),
        field("normalize", &WriteDefaults::normalize),
        field("true_peak", &WriteDefaults::true_peak),
        field("to_24_bit", &WriteDefaults::to_24_bit),
    };
};

template <>
struct PageRecord<WriteOptions> {
    static constexpr std::string_view name = "WriteOptions";
    // The five switches must all be sent, and only out_dir may be left out. WriteDefaults offers
    // no value for overwrite, so the page has to state that choice itself for each write.
    static constexpr auto fields = std::tuple{
        required("flac", &WriteOptions::flac),
        required("normalize", &WriteOptions::normalize),
        required("true_peak", &WriteOptions::true_peak),
        required("to_24_bit", &WriteOptions::to_24_bit),
        field("out_dir", &WriteOptions::out_dir),
        required("overwrite", &WriteOptions::overwrite),
    };
};

// One entry for each track written. The path says where it went, while position and title let the
// page name it without the release at hand.
template <>
struct PageRecord<WrittenTrackDto> {
    static constexpr std::string_view name = "WrittenTrackDto";
    static constexpr auto fields = std::tuple{
        field("path", &WrittenTrackDto::path),
        field("position", &WrittenTrackDto::position),
        field("title", &WrittenTrackDto::title),
        field("flagged", &WrittenTrackDto::flagged),  // the tracks need_review names
        field("hidden", &WrittenTrackDto::hidden),
    };
};

template <>
struct PageRecord<WriteSummary> {
    static constexpr std::string_view name = "WriteSummary";
    // By the time this is sent, finish_write has already run and the review is closed. Whatever
    // the page shows afterwards, such as warnings, missing_sides and the attribution, has to be in
    // this record.
    static constexpr auto fields = std::tuple{
        field("release_line", &WriteSummary::release_line),
        field("tracks", &WriteSummary::tracks),
        field("covers", &WriteSummary::covers),
        field("formats", &WriteSummary::formats),
        field("normalized", &WriteSummary::normalized),
        field("dither", &WriteSummary::dither),
        field("cover", &WriteSummary::cover),
        field("warnings", &WriteSummary::warnings),
        field("need_review", &WriteSummary::need_review),
        field("missing_sides", &WriteSummary::missing_sides),
        field("attribution", &WriteSummary::attribution),
    };
};

}  // namespace sondrel
