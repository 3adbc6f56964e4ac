#pragma once
// What the write summary says about an export: the formats written, converted from what, and the
// widths at which dither was applied.

#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/export/export_types.hpp"

namespace sondrel {

// One text per distinct output format, in order of first appearance, such as
// "FLAC 24-bit / 44.1 kHz stereo (from 16-bit)".
std::vector<std::string> describe_output_format(const WriteReport& report, const Analysis& analysis,
                                                bool flac);

// The output widths of the dithered tracks, ascending, each once.
std::vector<std::uint16_t> source_bit_depths(const WriteReport& report);

}  // namespace sondrel
