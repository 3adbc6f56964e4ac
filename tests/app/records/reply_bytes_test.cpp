// Every reply record the page receives, written byte for byte with values at the edges of what the
// JSON writer has to get right: exponents, a negative zero, values that are not finite, the
// largest whole numbers, texts with quotes, control characters and bytes that are not UTF-8.

#include <gtest/gtest.h>

#include <limits>

#include "app/record/record_records.hpp"
#include "app/records/page_records.hpp"
#include "app/records/release_records.hpp"
#include "app/records/settings_record.hpp"
#include "app/records/write_records.hpp"
#include "app/review/review_view.hpp"
#include "app/state/app.hpp"

namespace sondrel {
namespace reply_bytes_test {
namespace {

// Pins the bytes of the replies by filling records with extreme values and comparing the whole
// written text. Each test builds its records directly, hands them to the writing function for that
// record, and compares the result with a pattern run through with_odd, which puts the written form
// of kOddText wherever an @ stands. The constants here are all that the tests share. Comparing
// whole texts also fixes field names and their order, so adding or moving a field means changing
// its pattern here.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Infinity, like NaN, has no form in JSON. The tests expect null in its place, for either sign.
constexpr double kInf = std::numeric_limits<double>::infinity();
// This is 18446744073709551615, which a double cannot hold exactly, so a writer that went through
// floating point would print other digits.
constexpr std::uint64_t kMaxWhole = std::numeric_limits<std::uint64_t>::max();
// A quote, a backslash, two control characters, DEL, a letter outside ASCII and a stray byte.
const std::string kOddText = "q\"b\\\x01\x1f\x7f é \xff!";
// How it is written: the stray byte becomes U+FFFD.
const std::string kOddJson = "\"q\\\"b\\\\\\u0001\\u001f\x7f é \xef\xbf\xbd!\"";

// The expected text, each @ standing for kOddText as written.
std::string with_odd(std::string_view pattern) {
    // kOddJson brings its own quotes, so a pattern writes @ bare where a text value goes. A
    // literal @ cannot appear in a pattern, since it would be replaced too.
    std::string out;
    for (char c : pattern) out += c == '@' ? kOddJson : std::string(1, c);
    return out;
}

TEST(ReplyBytes, AppInfoAndFiles) {
    // The raw string needs the x delimiter: the version text ends in a parenthesis followed by a
    // quote, which would close a plain raw string early.
    EXPECT_EQ(app_info_json(AppInfo{"1.0 (abc)", "/c/config.toml", "/c/cache", kOddText}),
              with_odd(R"x({"version":"1.0 (abc)","config_file":"/c/config.toml",)x"
                       R"("cache_dir":"/c/cache","notice":@})"));
    FilesState files;
    files.files = {FileDto{kOddText, "", kMaxWhole}};
    // Goes out as a bare JSON number with its full digits, not as a quoted text.
    files.saved_release = kMaxWhole;
    files.guesses = {GuessDto{kOddText, "folder name"}};
    EXPECT_EQ(files_state_reply(files),
              with_odd(R"({"files":[{"path":@,"name":"","size":18446744073709551615}],)"
                       R"("saved_release":18446744073709551615,"guesses":[{"text":@,)"
                       R"("from":"folder name"}]})"));
    // 4294967295 and 65535 are the largest values of 32 and 16 bits. The lengths 1e21 and 1e-7 fix
    // the exponent form, a sign and at least two digits: 1e+21 and 1e-07.
    const std::vector<RecordingInfo> recordings = {
        RecordingInfo{kOddText, "AIFF", 4294967295u, 65535, 65535, true, kMaxWhole, 1e21},
        RecordingInfo{"", "WAV", 1, 1, 8, false, 0, 1e-7}};
    EXPECT_EQ(recordings_reply(recordings),
              with_odd(R"([{"name":@,"container":"AIFF","sample_rate":4294967295,)"
                       R"("channels":65535,"bits":65535,"float":true,)"
                       R"("frames":18446744073709551615,"secs":1e+21},{"name":"",)"
                       R"("container":"WAV","sample_rate":1,"channels":1,"bits":8,)"
                       R"("float":false,"frames":0,"secs":1e-07}])"));
    // The rates are written in the order given, with 0 last; the writer neither sorts nor filters
    // them.
    const std::vector<InputDeviceDto> devices = {
        InputDeviceDto{kOddText, kOddText, true, false, {4294967295u, 0}}};
    EXPECT_EQ(input_devices_reply(devices),
              with_odd(R"([{"id":@,"name":@,"direct":true,"is_default":false,)"
                       R"("rates":[4294967295,0]}])"));
}

// Optional fields are set to empty texts and zeros as well as odd values, because a field that is
// set but empty must be written as "" or 0 and not as null.
TEST(ReplyBytes, IdentifyResultWithEveryFieldSet) {
    IdentifyResult result;
    ReleaseDto release;
    release.id = kMaxWhole;
    release.url = kOddText;
    release.artist = kOddText;
    release.title = "";
    release.year = 4294967295u;
    release.country = kOddText;
    release.label = "";
    release.formats = {kOddText, ""};
    release.line = kOddText;
    // Negative zero keeps its sign and its fraction. The next two tracks carry NaN, written as
    // null, and 5e-324, the smallest positive double, which must not turn into zero.
    release.tracks = {TrackDto{kOddText, "", kOddText, -0.0, "musicbrainz"},
                      TrackDto{"", "", std::nullopt, kNan, std::nullopt},
                      TrackDto{"", "", "", 5e-324, "discogs"}};
    // One third is written with 16 digits, 0.3333333333333333, enough to read back the same
    // double. Minus infinity becomes null, just like a value that is not set.
    release.sides = {SideDto{kOddText, kMaxWhole, 1.0 / 3.0}, SideDto{"", 0, -kInf}};
    release.has_cover = true;
    release.attribution = kOddText;
    result.release = release;
    result.from = kOddText;
    result.durations_note = "";
    // A release and candidates are both set, since the writer does not require one of them to be
    // null. The two rows contrast set and absent values: year 0 and country "" in the first are
    // written as they are, while the second gives null for both.
    result.candidates = std::vector<CandidateDto>{
        CandidateDto{kMaxWhole, kOddText, kOddText, 0, "", kOddText, kOddText,
                     CandidateMatch{CandidateMatch::Scored{-1e-300}}},
        CandidateDto{0, "", "", std::nullopt, std::nullopt, std::nullopt, "",
                     CandidateMatch{CandidateMatch::SideCount{kMaxWhole, 0}}}};
    // Written as given, without a check against the two candidates in the list.
    result.auto_index = kMaxWhole;
    result.attribution = kOddText;
    EXPECT_EQ(identify_result_reply(result),
              with_odd(R"({"release":{"id":18446744073709551615,"url":@,"artist":@,"title":"",)"
                       R"("year":4294967295,"country":@,"label":"","formats":[@,""],"line":@,)"
                       R"("tracks":[{"position":@,"title":"","artist":@,"duration_secs":-0.0,)"
                       R"("source":"musicbrainz"},{"position":"","title":"","artist":null,)"
                       R"("duration_secs":null,"source":null},{"position":"","title":"",)"
                       R"("artist":"","duration_secs":5e-324,"source":"discogs"}],)"
                       R"("sides":[{"name":@,"tracks":18446744073709551615,)"
                       R"("expected_secs":0.3333333333333333},{"name":"","tracks":0,)"
                       R"("expected_secs":null}],"has_cover":true,"attribution":@},"from":@,)"
                       R"("durations_note":"","candidates":[{"id":18446744073709551615,"url":@,)"
                       R"("title":@,"year":0,"country":"","label":@,"format":@,)"
                       R"("match":{"kind":"scored","secs_per_side":-1e-300}},{"id":0,"url":"",)"
                       R"("title":"","year":null,"country":null,"label":null,"format":"",)"
                       R"("match":{"kind":"side_count","sides":18446744073709551615,)"
                       R"("files":0}}],"auto":18446744073709551615,"attribution":@})"));
}

TEST(ReplyBytes, SettingsWithEveryText) {
    Settings settings;
    // The writer puts out whatever this field holds. Leaving a stored token out is the work of
    // settings_view, which fills the record.
    settings.discogs_token = kOddText;
    settings.token_set = true;
    settings.token_hint = "****abcd";
    settings.token_from_env = true;
    settings.clear_token = true;
    // setting_texts yields pointers into the record, so assigning through them fills the record
    // itself. The token_hint set above keeps its own text, so it is not among them.
    for (std::string* text : setting_texts(settings)) *text = kOddText;
    // The defaults hold their own set of texts and go through the same call. record_rates is a
    // list of numbers and has to be set separately.
    for (std::string* text : setting_texts(settings.defaults)) *text = kOddText;
    settings.defaults.record_rates = {0, 4294967295u};
    // The nested defaults repeat the fourteen text keys in the same order and add record_rates at
    // the end.
    EXPECT_EQ(settings_reply(settings),
              with_odd(R"({"discogs_token":@,"token_set":true,"token_hint":"****abcd",)"
                       R"("token_from_env":true,"clear_token":true,"output_dir":@,)"
                       R"("output_template":@,"format":@,"normalize":@,"true_peak":@,)"
                       R"("to_24_bit":@,"cache_ttl_hours":@,"snap_window_secs":@,)"
                       R"("min_confidence":@,"cut_lead_secs":@,"input_device":@,)"
                       R"("record_rate":@,"record_bits":@,"record_dir":@,)"
                       R"("defaults":{"output_dir":@,"output_template":@,"format":@,)"
                       R"("normalize":@,"true_peak":@,"to_24_bit":@,"cache_ttl_hours":@,)"
                       R"("snap_window_secs":@,"min_confidence":@,"cut_lead_secs":@,)"
                       R"("input_device":@,"record_rate":@,"record_bits":@,"record_dir":@,)"
                       R"("record_rates":[0,4294967295]}})"));
    // An untouched record writes the same keys as the filled one: texts as "", flags as false and
    // the rate list as []. No value becomes null.
    EXPECT_EQ(settings_reply(Settings{}),
              with_odd(R"({"discogs_token":"","token_set":false,"token_hint":"",)"
                       R"("token_from_env":false,"clear_token":false,"output_dir":"",)"
                       R"("output_template":"","format":"","normalize":"","true_peak":"",)"
                       R"("to_24_bit":"","cache_ttl_hours":"","snap_window_secs":"",)"
                       R"("min_confidence":"","cut_lead_secs":"","input_device":"",)"
                       R"("record_rate":"","record_bits":"","record_dir":"",)"
                       R"("defaults":{"output_dir":"","output_template":"","format":"",)"
                       R"("normalize":"","true_peak":"","to_24_bit":"","cache_ttl_hours":"",)"
                       R"("snap_window_secs":"","min_confidence":"","cut_lead_secs":"",)"
                       R"("input_device":"","record_rate":"","record_bits":"","record_dir":"",)"
                       R"("record_rates":[]}})"));
}

TEST(ReplyBytes, RecordReadyAndStatusWithALiveView) {
    // The unset advice and the infinite max_secs both come out as null, as does the side's missing
    // expected_secs. The values go to fields by position, so their order has to follow the struct.
    const RecordReady ready{
        kOddText, {4294967295u, 65535, 65535},   kOddText, std::nullopt, false, kOddText,
        kInf,     {SideDto{"", 0, std::nullopt}}};
    EXPECT_EQ(record_ready_reply(ready),
              with_odd(R"({"device":@,"format":{"rate":4294967295,"bits":65535,)"
                       R"("channels":65535},"note":@,"advice":null,"dither":false,"path":@,)"
                       R"("max_secs":null,"sides":[{"name":"","tracks":0,)"
                       R"("expected_secs":null}]})"));

    RecordStatus status;
    status.recording = true;
    status.secs = 1e-7;
    status.bytes = kMaxWhole;
    status.overrun_secs = kNan;
    status.dropouts = kMaxWhole;
    status.clipped_samples = 1;
    // Peaks are written at float precision: -6.020599842071533 comes out as -6.0206, and 1e39,
    // beyond the largest float of about 3.4e38, as null. 3.4e38 still fits. -120.0 keeps its
    // fraction digit, so a whole value still reads as a decimal.
    status.meter =
        MeterDto{{-0.0, 1e-7, -120.0, kNan, 3.4e38, 1e39, -6.020599842071533}, {true, false}};
    LiveViewDto live;
    live.rate = 4294967295u;
    live.current = kMaxWhole;
    live.waiting = true;
    live.finished = true;
    live.flip_from = kOddText;
    live.view_from = 1;
    live.view_to = kMaxWhole;
    live.recorded_frames = 2;
    // The cuts run from the largest frame down to 0 and are written in that order, not sorted. In
    // the tracks, 0.1 + 0.2 is written as 0.30000000000000004, the digits needed to read back the
    // same double.
    live.side = LiveSideDto{kOddText,
                            kMaxWhole,
                            0,
                            kMaxWhole,
                            true,
                            1e21,
                            {{kMaxWhole, false}, {0, true}},
                            {{kOddText, kOddText, kMaxWhole, 0, 0.1 + 0.2, false},
                             {"", "", std::nullopt, std::nullopt, kInf, true}}};
    // The two flags are opposite within each entry, so a mix-up of started and ended fails the
    // comparison.
    live.sides = {{kOddText, false, true}, {"", true, false}};
    // Copies the view into the status, so live has to be complete by now; a later change to it
    // would not reach the reply.
    status.live = live;
    status.countdown = kMaxWhole;
    status.must_stop = kOddText;
    EXPECT_EQ(record_status_reply(status),
              with_odd(R"({"recording":true,"secs":1e-07,"bytes":18446744073709551615,)"
                       R"("overrun_secs":null,"dropouts":18446744073709551615,)"
                       R"("clipped_samples":1,"meter":{"peak_db":[-0.0,1e-07,-120.0,null,)"
                       R"(3.4e+38,null,-6.0206],"clipped":[true,false]},)"
                       R"("live":{"rate":4294967295,"current":18446744073709551615,)"
                       R"("waiting":true,"finished":true,"flip_from":@,"view_from":1,)"
                       R"("view_to":18446744073709551615,"recorded_frames":2,"side":{"name":@,)"
                       R"("file_index":18446744073709551615,"start":0,)"
                       R"("end":18446744073709551615,"start_flagged":true,)"
                       R"("expected_secs":1e+21,"cuts":[{"frame":18446744073709551615,)"
                       R"("predicted":false},{"frame":0,"predicted":true}],"tracks":[{"pos":@,)"
                       R"("title":@,"start_frame":18446744073709551615,"length_frames":0,)"
                       R"("listed_secs":0.30000000000000004,"found":false},{"pos":"",)"
                       R"("title":"","start_frame":null,"length_frames":null,)"
                       R"("listed_secs":null,"found":true}]},"sides":[{"name":@,)"
                       R"("started":false,"ended":true},{"name":"","started":true,)"
                       R"("ended":false}]},"countdown":18446744073709551615,"must_stop":@})"));
}

// Puts a filled side and track next to default ones, so one comparison covers set values, empty
// lists and absent optionals. The fields need not agree with each other, since the writer takes
// them as they are: track_count is the largest 64-bit number while two tracks are listed.
ReviewView odd_review_view() {
    ReviewView view;
    view.current = kMaxWhole;
    SideView side;
    side.name = kOddText;
    side.file_name = kOddText;
    side.file_index = kMaxWhole;
    side.rate = 4294967295u;
    side.frames = kMaxWhole;
    side.start = 0;
    side.end = kMaxWhole;
    side.start_flagged = true;
    side.mapping_flagged = true;
    side.track_count = kMaxWhole;
    // A cut's confidence is a double, so NaN becomes null and 0.1 + 0.2 keeps its 17 digits. A
    // track's confidence, set below, is a whole number.
    side.cuts = {{kMaxWhole, kNan, true, false}, {0, 0.1 + 0.2, false, true}};
    TrackView full;
    full.pos = kOddText;
    full.title = kOddText;
    full.start_frame = kMaxWhole;
    full.length_frames = 0;
    full.listed_secs = 1e21;
    full.confidence = 4294967295u;
    full.mark = "!";
    full.extra = true;
    full.selected = true;
    full.at_end = true;
    TrackView bare;
    // The one field set on this track. Its infinity is written as null, the same as the frame,
    // length and confidence left unset, so the reply does not tell the two cases apart.
    bare.listed_secs = -kInf;
    side.tracks = {full, bare};
    side.expected_secs = 1e-7;
    side.notes = {kOddText, ""};
    // The default side shows that empty values are written out and not dropped: cuts, tracks and
    // notes as [], expected_secs as null.
    view.sides = {side, SideView{}};
    view.dirty = true;
    view.mode = "mapping";
    view.mapping = MappingView{kMaxWhole, kMaxWhole};
    view.message = kOddText;
    view.selected = "cut";
    view.selected_index = kMaxWhole;
    view.selected_frame = kMaxWhole;
    view.view_from = 1;
    view.view_to = kMaxWhole;
    view.zoom = 4294967295u;
    view.can_zoom_in = true;
    view.true_peaks = true;
    view.attribution = kOddText;
    view.outcome = "quit";
    return view;
}

TEST(ReplyBytes, ReviewViewAndAnalyzeResult) {
    EXPECT_EQ(review_view_json(odd_review_view()),
              with_odd(R"({"current":18446744073709551615,"sides":[{"name":@,"file_name":@,)"
                       R"("file_index":18446744073709551615,"rate":4294967295,)"
                       R"("frames":18446744073709551615,"start":0,"end":18446744073709551615,)"
                       R"("start_flagged":true,"mapping_flagged":true,)"
                       R"("track_count":18446744073709551615,)"
                       R"("cuts":[{"frame":18446744073709551615,"confidence":null,)"
                       R"("flagged":true,"edited":false},{"frame":0,)"
                       R"("confidence":0.30000000000000004,"flagged":false,"edited":true}],)"
                       R"("tracks":[{"pos":@,"title":@,"start_frame":18446744073709551615,)"
                       R"("length_frames":0,"listed_secs":1e+21,"confidence":4294967295,)"
                       R"("mark":"!","extra":true,"selected":true,"at_end":true},{"pos":"",)"
                       R"("title":"","start_frame":null,"length_frames":null,)"
                       R"("listed_secs":null,"confidence":null,"mark":"","extra":false,)"
                       R"("selected":false,"at_end":false}],"expected_secs":1e-07,"notes":[@,)"
                       R"(""]},{"name":"","file_name":"","file_index":0,"rate":0,"frames":0,)"
                       R"("start":0,"end":0,"start_flagged":false,"mapping_flagged":false,)"
                       R"("track_count":0,"cuts":[],"tracks":[],"expected_secs":null,)"
                       R"("notes":[]}],"dirty":true,"mode":"mapping",)"
                       R"("mapping":{"cursor":18446744073709551615,)"
                       R"("marked":18446744073709551615},"message":@,"selected":"cut",)"
                       R"("selected_index":18446744073709551615,)"
                       R"("selected_frame":18446744073709551615,"view_from":1,)"
                       R"("view_to":18446744073709551615,"zoom":4294967295,"can_zoom_in":true,)"
                       R"("true_peaks":true,"attribution":@,"outcome":"quit"})"));
    // Fields not set here keep their defaults. The message comes out as null but the attribution
    // as "", because the first is optional and the second a plain text.
    ReviewView plain;
    plain.mode = "normal";
    // Cursor 0 is a real position and is written as a number, while the unset second value gives a
    // null marked.
    plain.mapping = MappingView{0, std::nullopt};
    plain.selected = "start";
    plain.outcome = "continue";
    EXPECT_EQ(review_view_json(plain),
              with_odd(R"({"current":0,"sides":[],"dirty":false,"mode":"normal",)"
                       R"("mapping":{"cursor":0,"marked":null},"message":null,)"
                       R"("selected":"start","selected_index":0,"selected_frame":0,)"
                       R"("view_from":0,"view_to":0,"zoom":0,"can_zoom_in":false,)"
                       R"("true_peaks":false,"attribution":"","outcome":"continue"})"));
    // The review sits inside the result as an object, with the same text that review_view_json
    // gives for plain above, not as a quoted string. The empty warning keeps its place in the
    // list.
    EXPECT_EQ(analyze_result_json(AnalyzeResult{{kOddText}, {"", kOddText}, kMaxWhole, plain}),
              with_odd(R"({"notes":[@],"warnings":["",@],"missing_sides":18446744073709551615,)"
                       R"("review":{"current":0,"sides":[],"dirty":false,"mode":"normal",)"
                       R"("mapping":{"cursor":0,"marked":null},"message":null,)"
                       R"("selected":"start","selected_index":0,"selected_frame":0,)"
                       R"("view_from":0,"view_to":0,"zoom":0,"can_zoom_in":false,)"
                       R"("true_peaks":false,"attribution":"","outcome":"continue"}})"));
}

TEST(ReplyBytes, WriteDefaultsAndSummary) {
    // The values go to fields by position, so a field added in the middle of WriteDefaults would
    // shift those after it.
    EXPECT_EQ(
        write_defaults_reply(WriteDefaults{kOddText, kOddText, kMaxWhole, false, true, true, true}),
        with_odd(R"({"out_dir":@,"template":@,"tracks":18446744073709551615,"flac":false,)"
                 R"("normalize":true,"true_peak":true,"to_24_bit":true})"));
    WriteSummary summary;
    summary.release_line = kOddText;
    // flagged is false and hidden true, so swapping the two would show in the text.
    summary.tracks = {WrittenTrackDto{kOddText, kOddText, kOddText, false, true}};
    summary.covers = {kOddText};
    summary.formats = {kOddText, ""};
    summary.normalized = kOddText;
    // An empty dither is written as "" and the unset cover below as null, which keeps the two
    // states apart in the reply.
    summary.dither = "";
    summary.cover = std::nullopt;
    summary.warnings = {kOddText};
    // A list holding one empty text is written as [""], which differs from an empty list.
    summary.need_review = {""};
    summary.missing_sides = kMaxWhole;
    summary.attribution = kOddText;
    EXPECT_EQ(write_summary_reply(summary),
              with_odd(R"({"release_line":@,"tracks":[{"path":@,"position":@,"title":@,)"
                       R"("flagged":false,"hidden":true}],"covers":[@],"formats":[@,""],)"
                       R"("normalized":@,"dither":"","cover":null,"warnings":[@],)"
                       R"("need_review":[""],"missing_sides":18446744073709551615,)"
                       R"("attribution":@})"));
}

}  // namespace
}  // namespace reply_bytes_test
}  // namespace sondrel
