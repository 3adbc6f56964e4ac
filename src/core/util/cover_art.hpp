#pragma once
// A downloaded cover image: fetched from Discogs, then written beside the tracks and embedded in
// them. It lives here because both ends of that road share it and neither may include the other.

#include <cstdint>
#include <vector>

namespace sondrel {

struct CoverArt {
    std::vector<std::uint8_t> bytes;  // the image file as downloaded
    bool is_png = false;              // false: JPEG

    bool operator==(const CoverArt&) const = default;
};

}  // namespace sondrel
