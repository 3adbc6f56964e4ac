/*
 * Maps each container to a fixed name; a value outside the enum reads "Wav".
 */
#include "core/audio/audio_format.hpp"

namespace sondrel {

std::string_view container_name(Container container) {
    switch (container) {
        case Container::Wav:
            return "Wav";
        case Container::Aiff:
            return "Aiff";
    }
    return "Wav";
}

}  // namespace sondrel
