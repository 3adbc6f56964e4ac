#pragma once
// The two meters of album normalisation: the sample peak and the true peak (8-times oversampling
// through a Kaiser-windowed sinc). Both read a track's range and return a linear full-scale peak.
// NaN and infinite samples are ignored, so a damaged float recording cannot give a useless gain.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "core/audio/audio_error.hpp"

namespace sondrel {

inline constexpr std::size_t kInterpolatorTaps = 32;
using InterpolatorRow = std::array<double, kInterpolatorTaps>;

// One row of coefficients per phase p / 8 for p in [first_phase, phase_count); none when
// first_phase is not below phase_count.
std::vector<InterpolatorRow> oversampling_table(std::uint64_t first_phase,
                                                std::uint64_t phase_count);

using PeakMeter = std::expected<double, AudioError> (*)(const std::filesystem::path& path,
                                                        std::uint64_t start_frame,
                                                        std::uint64_t end_frame);

std::expected<double, AudioError> scan_sample_peak(const std::filesystem::path& path,
                                                   std::uint64_t start_frame,
                                                   std::uint64_t end_frame);
std::expected<double, AudioError> scan_true_peak(const std::filesystem::path& path,
                                                 std::uint64_t start_frame,
                                                 std::uint64_t end_frame);

// The true-peak meter's state between blocks.
struct TruePeakState {
    std::vector<InterpolatorRow> table;        // phases 1/8 .. 7/8
    double bound = 1.0;                        // largest sum of |coefficients| of a row, at least 1
    std::vector<std::vector<double>> history;  // per channel
    double peak = 0.0;
};

TruePeakState true_peak_state(std::uint16_t channels);

// One pass over every channel's buffered history; keeps the last 31 samples of each.
void scan_track_peak(TruePeakState& state);

}  // namespace sondrel
