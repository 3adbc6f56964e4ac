/*
 * Sorts a release's tracks into sides by their position letters, then pairs the sides into discs
 * and numbers the tracks. build_layout does this in two passes, grouping first and numbering
 * second, because a side's disc depends on its place among all sides. Tracks are referred to by
 * index, so a layout is of use only with the release it was built from.
 */
#include "core/release/layout.hpp"

#include <algorithm>
#include <limits>

#include "core/util/assert.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct SideGroup {
    std::string name;
    std::vector<std::size_t> track_indices;
};

}  // namespace

std::optional<std::string> parse_position(std::string_view position) {
    const std::string_view trimmed = trim_unicode(position);
    std::string letters;
    for (char c : trimmed) {
        if (!is_ascii_letter(c)) break;
        letters.push_back(ascii_upper(c));
    }
    if (letters.empty()) return std::nullopt;
    return letters;
}

std::optional<std::chrono::seconds> total_duration(std::span<const std::size_t> track_indices,
                                                   const Release& release) {
    // No tracks at all give 0 s, not none.
    std::int64_t total = 0;
    for (std::size_t index : track_indices) {
        SONDREL_ASSERT(index < release.tracks.size(), "layout track index inside the release");
        const auto& duration = release.tracks[index].duration;
        if (!duration) return std::nullopt;
        // Only absurd listed lengths overflow; such a side has no usable length.
        if (__builtin_add_overflow(total, duration->count(), &total)) return std::nullopt;
    }
    return std::chrono::seconds(total);
}

Layout build_layout(const Release& release) {
    // Starting from the first letters found anywhere puts leading tracks without letters on that
    // side: positions "", "A1", "B1" give side A two tracks and side B one. When no track has
    // letters, all share one unnamed side.
    std::string current;
    for (const Track& track : release.tracks) {
        if (auto letters = parse_position(track.position)) {
            current = std::move(*letters);
            break;
        }
    }

    std::vector<SideGroup> groups;
    for (std::size_t index = 0; index < release.tracks.size(); ++index) {
        // A track without letters stays on the side of the track before it.
        if (auto letters = parse_position(release.tracks[index].position)) current = *letters;
        // All groups are searched, not just the latest, so in A1, B1, A2 the last track goes back
        // to side A. Sides keep the order in which they first appear.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const SideGroup& g) { return g.name == current; });
        if (group == groups.end()) {
            groups.push_back(SideGroup{current, {}});
            // push_back may move the storage, which makes the old iterator invalid, so it is taken
            // again.
            group = groups.end() - 1;
        }
        group->track_indices.push_back(index);
    }

    Layout layout;
    std::uint32_t next_number = 1;
    for (std::size_t place = 0; place < groups.size(); ++place) {
        // Places 0 and 1 give disc 1, places 2 and 3 give disc 2. Only the order counts, not the
        // letters: a release listing just sides C and D has them on disc 1.
        const auto disc_number = static_cast<std::uint32_t>(place / 2 + 1);
        if (layout.discs.empty() || layout.discs.back().number != disc_number) {
            layout.discs.push_back(LayoutDisc{disc_number, {}});
            next_number = 1;
        }
        SONDREL_ASSERT(!layout.discs.empty(), "disc just pushed");
        LayoutDisc& disc = layout.discs.back();
        LayoutSide side;
        side.name = groups[place].name;
        for (std::size_t index : groups[place].track_indices) {
            side.tracks.push_back(LayoutTrack{index, disc_number, next_number++});
        }
        side.duration = total_duration(groups[place].track_indices, release);
        disc.sides.push_back(std::move(side));
    }
    return layout;
}

}  // namespace sondrel
