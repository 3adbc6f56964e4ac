#pragma once
// The sides and cuts under review. The saved-cuts file stores these same records, field for field.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

struct CutState {
    std::uint64_t frame = 0;  // the track after the cut begins here
    double confidence = 0.0;  // 0 to 1; 1.0 for a cut the user added
    bool flagged = false;     // needs the user's attention
    bool edited = false;      // the user placed or moved it
};

struct SideState {
    std::string name;  // from the release layout, such as "A"; may be empty
    std::uint64_t file_index = 0;
    std::uint64_t start = 0;     // frame of the side's start marker
    std::uint64_t end = 0;       // frame of the side's end marker
    std::vector<CutState> cuts;  // strictly increasing, strictly inside (start, end)
    std::uint64_t track_count = 0;
    bool mapping_flagged = false;  // the side's place among the recordings is uncertain
    bool start_flagged = false;    // the start was moved past lead-in groove noise
};

// The selected marker of the current side.
struct Selection {
    enum class Kind { Start, Cut, End };
    Kind kind = Kind::Start;
    std::size_t cut = 0;  // index of the cut, for Kind::Cut only

    static Selection start() { return {Kind::Start, 0}; }
    static Selection cut_at(std::size_t index) { return {Kind::Cut, index}; }
    static Selection end() { return {Kind::End, 0}; }

    bool operator==(const Selection&) const = default;
};

// Field by field; confidences compare as doubles, so a NaN confidence never equals anything.
bool side_equal(const SideState& a, const SideState& b);
// Side by side; lists of different lengths are unequal.
bool sides_equal(std::span<const SideState> a, std::span<const SideState> b);

// "side A" for a side named A, "the recording" for an unnamed one.
std::string side_label(std::string_view name);

}  // namespace sondrel
