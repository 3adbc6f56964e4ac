/*
 * Spells sample formats as short names and narrows a configuration range to one rate.
 */
#include "player/device.hpp"

namespace sondrel {

std::string sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::I16:
            return "i16";
        case SampleFormat::I24:
            return "i24";
        case SampleFormat::I32:
            return "i32";
        case SampleFormat::F32:
            return "f32";
        case SampleFormat::F64:
            return "f64";
        case SampleFormat::U8:
            return "u8";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

// The rate isn't checked against min_rate and max_rate; the caller picks one inside.
SupportedConfig with_rate(const ConfigRange& range, std::uint32_t rate) {
    return SupportedConfig{range.channels, rate, range.buffer_size, range.format};
}

}  // namespace sondrel
