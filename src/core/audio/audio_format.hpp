#pragma once
// The format of a recording as its reader reports it.

#include <cstdint>
#include <string_view>

namespace sondrel {

enum class Container { Wav, Aiff };

// "Wav" or "Aiff".
std::string_view container_name(Container container);

struct AudioFormat {
    std::uint64_t frames = 0;       // sample frames in the file
    std::uint32_t sample_rate = 0;  // frames per second
    std::uint16_t channels = 0;     // 1 or 2 once the format check has passed
    std::uint16_t bits = 0;         // significant bits: 16 or 24 for integers, 32 for floats
    Container container = Container::Wav;
    bool is_float = false;  // samples are IEEE 754 32-bit floats

    bool operator==(const AudioFormat&) const = default;
};

}  // namespace sondrel
