#pragma once
// What the page draws of an open review after every review command.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/page_records.hpp"
#include "core/review/session.hpp"
#include "core/review/side_state.hpp"

namespace sondrel {

struct TrackView {
    std::string pos;
    std::string title;
    std::optional<std::uint64_t> start_frame;
    std::optional<std::uint64_t> length_frames;
    std::optional<double> listed_secs;
    std::optional<std::uint32_t> confidence;  // percent
    std::string mark;                         // "!", "*" or ""
    bool extra = false;
    bool selected = false;
    bool at_end = false;

    bool operator==(const TrackView&) const = default;
};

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

struct SideView {
    std::string name;
    std::string file_name;
    std::uint64_t file_index = 0;
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool start_flagged = false;
    bool mapping_flagged = false;
    std::uint64_t track_count = 0;
    std::vector<CutDto> cuts;
    std::vector<TrackView> tracks;
    std::optional<double> expected_secs;
    std::vector<std::string> notes;
};

template <>
struct PageRecord<SideView> {
    static constexpr std::string_view name = "ReviewSideDto";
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

struct MappingView {
    std::uint64_t cursor = 0;
    std::optional<std::uint64_t> marked;
};

template <>
struct PageRecord<MappingView> {
    static constexpr std::string_view name = "MappingDto";
    static constexpr auto fields = std::tuple{
        field("cursor", &MappingView::cursor),
        field("marked", &MappingView::marked),
    };
};

struct ReviewView {
    std::uint64_t current = 0;
    std::vector<SideView> sides;
    bool dirty = false;
    std::string mode;
    std::optional<MappingView> mapping;
    std::optional<std::string> message;
    std::string selected;
    std::uint64_t selected_index = 0;
    std::uint64_t selected_frame = 0;
    std::uint64_t view_from = 0;
    std::uint64_t view_to = 0;
    std::uint32_t zoom = 0;
    bool can_zoom_in = false;
    bool true_peaks = false;
    std::string attribution;
    std::string outcome;
};

template <>
struct PageRecord<ReviewView> {
    static constexpr std::string_view name = "ReviewView";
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

// 100 × the smaller confidence (a NaN gives way to the other), rounded half away from zero and
// saturated into 32 bits.
std::uint32_t confidence_percent(double a, double b);

ReviewView review_view(const ReviewSession& session, std::string outcome);
std::string review_view_json(const ReviewView& view);

}  // namespace sondrel
