// Coverage for the fuzz targets built with g++ (tests/fuzz/fuzz-common.sh): g++ instruments with
// trace-pc (renamed to sondrel_fuzz_trace_pc by the build script) and trace-cmp. Each call site's
// address is hashed into libFuzzer's 8-bit counters, and the float comparisons that g++ also
// reports, and libFuzzer has no hooks for, are dropped.

#include <cstddef>
#include <cstdint>

namespace {
constexpr std::size_t kCounterCount = std::size_t{1} << 16;
std::uint8_t g_counters[kCounterCount];
struct PcEntry {
    std::uintptr_t pc;
    std::uintptr_t flags;
};
PcEntry g_pcs[kCounterCount];
}  // namespace

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* start, const std::uintptr_t* stop);

__attribute__((constructor)) static void register_counters() {
    for (std::size_t i = 0; i < kCounterCount; ++i) g_pcs[i] = PcEntry{i + 1, 0};
    __sanitizer_cov_8bit_counters_init(g_counters, g_counters + kCounterCount);
    __sanitizer_cov_pcs_init(reinterpret_cast<const std::uintptr_t*>(g_pcs),
                             reinterpret_cast<const std::uintptr_t*>(g_pcs + kCounterCount));
}

extern "C" void sondrel_fuzz_trace_pc() {
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::size_t index = (pc ^ (pc >> 16)) & (kCounterCount - 1);
    ++g_counters[index];
}

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
