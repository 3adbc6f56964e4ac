/*
 * Packs a waveform into one flat byte block for the page. review_waveform_bytes asks the session
 * for its range and peaks, computes bars and flags for the same columns, and passes both to
 * waveform_bytes, which lays them out. Bars and flags must describe the same column count, because
 * only one count is written.
 */
#include "app/review/waveform_bytes.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

void put_u32(std::uint8_t* out, std::uint32_t value) {
    // Shifts out the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_f32(std::uint8_t* out, float value) {
    put_u32(out, std::bit_cast<std::uint32_t>(value));
}

}  // namespace

std::vector<std::uint8_t> waveform_bytes(std::span<const WaveColumn> bars,
                                         std::span<const std::uint8_t> flags) {
    // Three bars with three flags take 4 + 8 * 3 + 3 = 31 bytes.
    std::vector<std::uint8_t> bytes(4 + 8 * bars.size() + flags.size());
    put_u32(bytes.data(), static_cast<std::uint32_t>(bars.size()));
    std::uint8_t* out = bytes.data() + 4;
    for (const auto& bar : bars) {
        put_f32(out, bar.bottom);
        put_f32(out + 4, bar.top);
        out += 8;
    }
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!flags.empty()) std::memcpy(out, flags.data(), flags.size());
    return bytes;
}

std::vector<std::uint8_t> review_waveform_bytes(ReviewSession& session, std::uint32_t columns) {
    const std::size_t count =
        columns == 0 ? 1 : std::min<std::size_t>(columns, kMaxWaveformColumns);
    const Review& review = session.review();
    const auto [from, to] = session.visible_range();
    const auto exact = session.true_peaks(count);
    // Only borrows the peaks held by exact, so exact has to outlive the waveform_columns call.
    std::optional<std::span<const PeakPair>> exact_span;
    if (exact) exact_span = std::span<const PeakPair>(*exact);
    const auto bars = waveform_columns(review.recording(), from, to, count, exact_span);
    const auto flags = waveform_column_range(review.recording(), review.side(), from, to, count);
    SONDREL_ASSERT(bars.size() == flags.size(), "one flag byte per waveform column");
    return waveform_bytes(bars, flags);
}

}  // namespace sondrel
