#include "app/record/record_records.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sondrel {
namespace {

// A meter level measured in single precision, written as its shortest single-precision text
// (-6.0206 rather than -6.020599842071533).
OrderedJson level_json(double level) {
    const auto narrow = static_cast<float>(level);
    if (!std::isfinite(narrow)) return nullptr;
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text - 1, narrow);
    if (error != std::errc{}) return json_number(level);
    *end = '\0';
    return json_number(std::strtod(text, nullptr));
}

}  // namespace

OrderedJson record_json(const FormatDto& format) {
    OrderedJson out = OrderedJson::object();
    out["rate"] = format.rate;
    out["bits"] = format.bits;
    out["channels"] = format.channels;
    return out;
}

OrderedJson record_json(const RecordReady& ready) {
    OrderedJson out = OrderedJson::object();
    out["device"] = ready.device;
    out["format"] = record_json(ready.format);
    out["note"] = json_text(ready.note);
    out["advice"] = json_text(ready.advice);
    out["dither"] = ready.dither;
    out["path"] = ready.path;
    out["max_secs"] = json_number(ready.max_secs);
    out["sides"] = json_list(ready.sides);
    return out;
}

OrderedJson record_json(const MeterDto& meter) {
    OrderedJson out = OrderedJson::object();
    out["peak_db"] = json_list(meter.peak_db, level_json);
    out["clipped"] = meter.clipped;
    return out;
}

OrderedJson record_json(const LiveCutDto& cut) {
    OrderedJson out = OrderedJson::object();
    out["frame"] = cut.frame;
    out["predicted"] = cut.predicted;
    return out;
}

OrderedJson record_json(const LiveTrackDto& track) {
    OrderedJson out = OrderedJson::object();
    out["pos"] = track.pos;
    out["title"] = track.title;
    out["start_frame"] = json_whole(track.start_frame);
    out["length_frames"] = json_whole(track.length_frames);
    out["listed_secs"] = json_number(track.listed_secs);
    out["found"] = track.found;
    return out;
}

OrderedJson record_json(const LiveSideDto& side) {
    OrderedJson out = OrderedJson::object();
    out["name"] = side.name;
    out["file_index"] = side.file_index;
    out["start"] = json_whole(side.start);
    out["end"] = json_whole(side.end);
    out["start_flagged"] = side.start_flagged;
    out["expected_secs"] = json_number(side.expected_secs);
    out["cuts"] = json_list(side.cuts);
    out["tracks"] = json_list(side.tracks);
    return out;
}

OrderedJson record_json(const SideMarkDto& mark) {
    OrderedJson out = OrderedJson::object();
    out["name"] = mark.name;
    out["started"] = mark.started;
    out["ended"] = mark.ended;
    return out;
}

OrderedJson record_json(const LiveViewDto& view) {
    OrderedJson out = OrderedJson::object();
    out["rate"] = view.rate;
    out["current"] = view.current;
    out["waiting"] = view.waiting;
    out["finished"] = view.finished;
    out["flip_from"] = json_text(view.flip_from);
    out["view_from"] = view.view_from;
    out["view_to"] = view.view_to;
    out["recorded_frames"] = view.recorded_frames;
    out["side"] = record_json(view.side);
    out["sides"] = json_list(view.sides);
    return out;
}

OrderedJson record_json(const RecordStatus& status) {
    OrderedJson out = OrderedJson::object();
    out["recording"] = status.recording;
    out["secs"] = json_number(status.secs);
    out["bytes"] = status.bytes;
    out["overrun_secs"] = json_number(status.overrun_secs);
    out["dropouts"] = status.dropouts;
    out["clipped_samples"] = status.clipped_samples;
    out["meter"] = record_json(status.meter);
    out["live"] = json_record(status.live);
    out["countdown"] = json_whole(status.countdown);
    out["must_stop"] = json_text(status.must_stop);
    return out;
}

std::string record_ready_reply(const RecordReady& ready) {
    return compact_json(record_json(ready));
}

std::string record_status_reply(const RecordStatus& status) {
    return compact_json(record_json(status));
}

}  // namespace sondrel
