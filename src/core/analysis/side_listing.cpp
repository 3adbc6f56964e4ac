/*
 * Flattens a release's layout into three parallel vectors, where one index means the same side in
 * each. Sides without tracks are dropped first, so positions here can differ from those in the
 * layout.
 */
#include "core/analysis/side_listing.hpp"

namespace sondrel {

SideListing list_sides(const Release& release) {
    const Layout layout = build_layout(release);
    SideListing listing;
    for (const LayoutSide* side : sides_with_tracks(layout)) {
        // Copied whole, because the pointer leads into the local layout, which ends with this
        // call.
        listing.sides.push_back(*side);
        listing.side_secs.push_back(listed_secs(side->duration));
        listing.track_counts.push_back(side->tracks.size());
    }
    return listing;
}

std::vector<const LayoutSide*> sides_with_tracks(const Layout& layout) {
    std::vector<const LayoutSide*> sides;
    for (const LayoutDisc& disc : layout.discs) {
        for (const LayoutSide& side : disc.sides) {
            if (!side.tracks.empty()) sides.push_back(&side);
        }
    }
    return sides;
}

std::optional<double> listed_secs(const std::optional<std::chrono::seconds>& duration) {
    if (!duration) return std::nullopt;
    return static_cast<double>(duration->count());
}

}  // namespace sondrel
