#pragma once
// A downloaded cover image, written beside the tracks and embedded in them.

#include <cstdint>
#include <vector>

namespace sondrel {

struct CoverArt {
    std::vector<std::uint8_t> bytes;  // the image file as downloaded
    bool is_png = false;              // false: JPEG
};

}  // namespace sondrel
