/*
 * Carries the record screen's state to the page as plain values. RecordReady answers the opening
 * of an input and RecordStatus a later poll, whose optional live view nests one full side beside
 * short marks for the sides. The two reply functions turn these outer records into text.
 */
#pragma once
// The records the record screen receives: what an opened input records, the status of a recording
// with its meters, live view and countdown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/release_records.hpp"

namespace sondrel {

struct FormatDto {
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t channels = 0;
    bool operator==(const FormatDto&) const = default;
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

struct MeterDto {
    std::vector<double> peak_db;
    std::vector<bool> clipped;
    // Compares member by member: vectors of different lengths make two meters unequal, and so does
    // a NaN level.
    bool operator==(const MeterDto&) const = default;
};

struct LiveCutDto {
    std::uint64_t frame = 0;
    bool predicted = false;
    bool operator==(const LiveCutDto&) const = default;
};

struct LiveTrackDto {
    std::string pos;
    std::string title;
    // Empty differs from 0: a track that starts at frame 0 holds 0, one without a start holds
    // nothing.
    std::optional<std::uint64_t> start_frame{};
    std::optional<std::uint64_t> length_frames{};
    std::optional<double> listed_secs{};
    bool found = false;
    bool operator==(const LiveTrackDto&) const = default;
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

struct SideMarkDto {
    std::string name;
    bool started = false;
    bool ended = false;
    bool operator==(const SideMarkDto&) const = default;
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
    // Reaches down through the side to its cuts and tracks. A member type added here needs an
    // operator== of its own, or this one is deleted.
    bool operator==(const LiveViewDto&) const = default;
};

struct RecordStatus {
    bool recording = false;
    double secs = 0.0;
    // Needs 64 bits: 96000 frames of 2 channels at 3 bytes make 576000 bytes a second, which would
    // overflow 32 bits after about two hours.
    std::uint64_t bytes = 0;
    double overrun_secs = 0.0;
    std::uint64_t dropouts = 0;
    std::uint64_t clipped_samples = 0;
    MeterDto meter;
    std::optional<LiveViewDto> live;
    std::optional<std::uint64_t> countdown;
    std::optional<std::string> must_stop;
};

std::string record_ready_reply(const RecordReady& ready);
std::string record_status_reply(const RecordStatus& status);

}  // namespace sondrel
