#include "core/split/doubts.hpp"

#include <array>

namespace sondrel {
namespace {

constexpr std::array<std::string_view, kDoubtCount> kNames{
    "weak_gap",
    "rival",
    "longer_rival",
    "longer_at_listing",
    "rival_at_listing",
    "rival_nearer",
    "other_side_of_pause",
    "phrase_in_pause",
    "weak_but_for_music",
    "faint_dip",
    "quieter_silence_beside",
    "piece_goes_on",
    "end_uncertain",
    "in_fade_in",
    "lone_note",
    "beyond_listing",
    "opens_in_gap",
    "other_laying",
    "pause_split",
    "relaid_elsewhere",
    "unclaimed_gap_before",
    "misfit",
    "short_beside_doubt",
    "dip_before_ending",
    "side_off_listing",
    "found_far",
    "not_found",
    "uncounted",
    "likely_pause",
    "crossing",
    "ending_elsewhere",
    "no_gap",
    "moved_apart",
};

}  // namespace

std::string_view doubt_name(Doubt doubt) {
    return kNames[static_cast<std::size_t>(doubt)];
}

std::vector<Doubt> DoubtSet::list() const {
    std::vector<Doubt> doubts;
    for (std::size_t i = 0; i < kDoubtCount; ++i) {
        const auto doubt = static_cast<Doubt>(i);
        if (has(doubt)) doubts.push_back(doubt);
    }
    return doubts;
}

}  // namespace sondrel
