#pragma once
// The progress messages as the page reads them. The core writes them itself (progress_json, whose
// fractions never take an exponent); this declaration gives the page its types, and a test holds
// it to the core's bytes.

#include <array>
#include <string_view>
#include <tuple>

#include "app/records/page_record.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

template <>
struct PageRecord<Progress> {
    static constexpr std::string_view name = "Progress";
    static constexpr std::string_view tag = "step";
    static constexpr std::array<std::string_view, 6> kinds = {
        "reading", "searching", "fetching", "filling_durations", "measuring", "writing"};
    static constexpr auto value = &Progress::value;
};

template <>
struct PageRecord<Progress::Reading> {
    static constexpr auto fields = std::tuple{
        field("file", &Progress::Reading::file),
        field("of", &Progress::Reading::of),
        field("name", &Progress::Reading::name),
        field("fraction", &Progress::Reading::fraction, MaybeNull{}),
    };
};

template <>
struct PageRecord<Progress::Searching> {
    static constexpr auto fields = std::tuple{field("what", &Progress::Searching::what)};
};

template <>
struct PageRecord<Progress::Fetching> {
    static constexpr auto fields = std::tuple{
        field("n", &Progress::Fetching::n),
        field("of", &Progress::Fetching::of),
    };
};

template <>
struct PageRecord<Progress::FillingDurations> {
    static constexpr std::tuple<> fields{};
};

template <>
struct PageRecord<Progress::Measuring> {
    static constexpr std::tuple<> fields{};
};

template <>
struct PageRecord<Progress::Writing> {
    static constexpr auto fields = std::tuple{
        field("track", &Progress::Writing::track),
        field("of", &Progress::Writing::of),
        field("name", &Progress::Writing::name),
    };
};

}  // namespace sondrel
