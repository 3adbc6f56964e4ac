/*
 * Plain value records that carry the state of an open review out of its session. A ReviewView
 * nests sides, and each side nests its tracks and cuts, so one value describes the whole page.
 * review_view reads a const session into these records and review_view_json turns them into text.
 * App returns the last view of a review after closing its session, so a view must not depend on
 * the session staying alive.
 */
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

    // Compares member by member, so two tracks that both hold a NaN listed_secs count as
    // different.
    bool operator==(const TrackView&) const = default;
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

struct MappingView {
    std::uint64_t cursor = 0;
    std::optional<std::uint64_t> marked;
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
    // App passes "continue", "write" or "quit" here; the caller chooses it, it is not read from
    // the session.
    std::string outcome;
};

// 100 × the smaller confidence (a NaN gives way to the other), rounded half away from zero and
// saturated into 32 bits.
std::uint32_t confidence_percent(double a, double b);

ReviewView review_view(const ReviewSession& session, std::string outcome);
std::string review_view_json(const ReviewView& view);

}  // namespace sondrel
