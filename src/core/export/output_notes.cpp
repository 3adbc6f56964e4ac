/*
 * Builds the format texts and dither widths of a write report from its tracks. Each track is
 * compared with the recording it came from, and tracks that give the same result are listed once.
 */
#include "core/export/output_notes.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/audio/decode.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

std::vector<std::string> describe_output_format(const WriteReport& report, const Analysis& analysis,
                                                bool flac) {
    std::vector<std::string> texts;
    for (const WrittenTrack& track : report.tracks) {
        SONDREL_ASSERT(track.recording < analysis.recordings.size(),
                       "a written track comes from a loaded recording");
        const AudioFormat& source = analysis.recordings[track.recording].format;
        // Sample rate and channels carry over from the source; only width and float are replaced.
        AudioFormat written = source;
        written.bits = track.output_bits;
        written.is_float = track.float_output;

        std::string description = format_description(written);
        // Swaps the first word of the description for the container written. The space stays with
        // the rest, so it also separates the new label.
        std::size_t space = description.find(' ');
        std::string rest = space == std::string::npos ? description : description.substr(space);
        std::string text = (flac ? "FLAC" : "WAV") + rest;
        // Tested before the width, so a float source is described in full even when the width
        // changed too.
        if (track.float_output != source.is_float) {
            text += fmt::format(" (from {}; FLAC has no float)", format_description(source));
        } else if (track.output_bits != source.bits) {
            text += fmt::format(" (from {}-bit)", source.bits);
        }
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<std::uint16_t> source_bit_depths(const WriteReport& report) {
    std::vector<std::uint16_t> depths;
    for (const WrittenTrack& track : report.tracks)
        if (track.dithered) depths.push_back(track.output_bits);
    std::sort(depths.begin(), depths.end());
    // unique drops only neighbouring duplicates, hence the sort before it: 24, 16, 16 becomes 16,
    // 24.
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    return depths;
}

}  // namespace sondrel
