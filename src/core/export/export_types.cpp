/*
 * Rounds a gain in dB for the report, with none for a rounded zero or NaN.
 */
#include "core/export/export_types.hpp"

#include "core/util/numeric.hpp"

namespace sondrel {

std::optional<double> report_gain_db(double gain_db) {
    double rounded = round_half_away(gain_db * 100.0) / 100.0;
    // 0.004 dB rounds to 0 and is dropped; -0.0 equals 0.0 and goes the same way.
    if (rounded == 0.0 || std::isnan(rounded)) return std::nullopt;
    return rounded;
}

}  // namespace sondrel
