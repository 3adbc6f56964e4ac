#pragma once
// The warnings shown above the review for analysed sides.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/analysis.hpp"

namespace sondrel {

// A recorded side may differ from its listed length by this share before it is flagged.
inline constexpr int kLengthTolerancePercent = 10;

// The warnings for analysed sides, `missing_sides` more sides having no recording.
std::vector<std::string> side_warnings(std::span<const SideAnalysis> sides,
                                       std::size_t missing_sides);

// Whole seconds as "M:SS" below an hour, else "H:MM:SS"; negative and NaN read "0:00".
std::string time_text(double secs);

}  // namespace sondrel
