#pragma once
// The records the record screen receives: what an opened input records, the status of a recording
// with its meters, live view and countdown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/page_record.hpp"
#include "app/records/release_records.hpp"

namespace sondrel {

struct FormatDto {
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t channels = 0;
    bool operator==(const FormatDto&) const = default;
};

template <>
struct PageRecord<FormatDto> {
    static constexpr std::string_view name = "FormatDto";
    static constexpr auto fields = std::tuple{
        field("rate", &FormatDto::rate),
        field("bits", &FormatDto::bits),
        field("channels", &FormatDto::channels),
    };
};

struct RecordReady {
    std::string device;
    FormatDto format;
    std::optional<std::string> note;
    std::optional<std::string> advice;
    bool dither = false;
    std::string path;
    double max_secs = 0.0;
    std::vector<SideDto> sides;
};

template <>
struct PageRecord<RecordReady> {
    static constexpr std::string_view name = "RecordReady";
    static constexpr auto fields = std::tuple{
        field("device", &RecordReady::device),     field("format", &RecordReady::format),
        field("note", &RecordReady::note),         field("advice", &RecordReady::advice),
        field("dither", &RecordReady::dither),     field("path", &RecordReady::path),
        field("max_secs", &RecordReady::max_secs), field("sides", &RecordReady::sides),
    };
};

struct MeterDto {
    std::vector<double> peak_db;
    std::vector<bool> clipped;
    bool operator==(const MeterDto&) const = default;
};

template <>
struct PageRecord<MeterDto> {
    static constexpr std::string_view name = "MeterDto";
    static constexpr auto fields = std::tuple{
        field("peak_db", &MeterDto::peak_db, SingleLevels{}),
        field("clipped", &MeterDto::clipped),
    };
};

struct LiveCutDto {
    std::uint64_t frame = 0;
    bool predicted = false;
    bool operator==(const LiveCutDto&) const = default;
};

template <>
struct PageRecord<LiveCutDto> {
    static constexpr std::string_view name = "LiveCutDto";
    static constexpr auto fields = std::tuple{
        field("frame", &LiveCutDto::frame),
        field("predicted", &LiveCutDto::predicted),
    };
};

struct LiveTrackDto {
    std::string pos;
    std::string title;
    std::optional<std::uint64_t> start_frame{};
    std::optional<std::uint64_t> length_frames{};
    std::optional<double> listed_secs{};
    bool found = false;
    bool operator==(const LiveTrackDto&) const = default;
};

template <>
struct PageRecord<LiveTrackDto> {
    static constexpr std::string_view name = "LiveTrackDto";
    static constexpr auto fields = std::tuple{
        field("pos", &LiveTrackDto::pos),
        field("title", &LiveTrackDto::title),
        field("start_frame", &LiveTrackDto::start_frame),
        field("length_frames", &LiveTrackDto::length_frames),
        field("listed_secs", &LiveTrackDto::listed_secs),
        field("found", &LiveTrackDto::found),
    };
};

struct LiveSideDto {
    std::string name;
    std::uint64_t file_index = 0;  // a recording is one file
    std::optional<std::uint64_t> start;
    std::optional<std::uint64_t> end;
    bool start_flagged = false;
    std::optional<double> expected_secs;
    std::vector<LiveCutDto> cuts;
    std::vector<LiveTrackDto> tracks;
    bool operator==(const LiveSideDto&) const = default;
};

template <>
struct PageRecord<LiveSideDto> {
    static constexpr std::string_view name = "LiveSideDto";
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

struct SideMarkDto {
    std::string name;
    bool started = false;
    bool ended = false;
    bool operator==(const SideMarkDto&) const = default;
};

template <>
struct PageRecord<SideMarkDto> {
    static constexpr std::string_view name = "SideMarkDto";
    static constexpr auto fields = std::tuple{
        field("name", &SideMarkDto::name),
        field("started", &SideMarkDto::started),
        field("ended", &SideMarkDto::ended),
    };
};

struct LiveViewDto {
    std::uint32_t rate = 0;
    std::uint64_t current = 0;
    bool waiting = false;
    bool finished = false;
    std::optional<std::string> flip_from;
    std::uint64_t view_from = 0;
    std::uint64_t view_to = 0;
    std::uint64_t recorded_frames = 0;
    LiveSideDto side;
    std::vector<SideMarkDto> sides;
    bool operator==(const LiveViewDto&) const = default;
};

template <>
struct PageRecord<LiveViewDto> {
    static constexpr std::string_view name = "LiveViewDto";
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

struct RecordStatus {
    bool recording = false;
    double secs = 0.0;
    std::uint64_t bytes = 0;
    double overrun_secs = 0.0;
    std::uint64_t dropouts = 0;
    std::uint64_t clipped_samples = 0;
    MeterDto meter;
    std::optional<LiveViewDto> live;
    std::optional<std::uint64_t> countdown;
    std::optional<std::string> must_stop;
};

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

std::string record_ready_reply(const RecordReady& ready);
std::string record_status_reply(const RecordStatus& status);

}  // namespace sondrel
