#pragma once
// Why an edit of the review or its report was refused.

#include <cstdint>
#include <string>

namespace sondrel {

class ReviewError {
public:
    enum class Kind {
        TooManyCuts,
        TooFewCuts,
        NoGapThere,
        GapPastMarker,
        NoCutSelected,
        NoRoom,
        NothingToSwap,
        NothingToUndo,
    };

    // `label` is the side's label ("side A", "the recording"); `count` the cuts over or under.
    static ReviewError too_many_cuts(std::string label, std::uint64_t count);
    static ReviewError too_few_cuts(std::string label, std::uint64_t count);
    static ReviewError of(Kind kind) { return ReviewError(kind, {}, 0); }

    Kind kind() const { return m_kind; }
    const std::string& label() const { return m_label; }
    std::uint64_t count() const { return m_count; }

    std::string message() const;

    bool operator==(const ReviewError&) const = default;

private:
    ReviewError(Kind kind, std::string label, std::uint64_t count)
        : m_kind(kind), m_label(std::move(label)), m_count(count) {}

    Kind m_kind;
    std::string m_label;
    std::uint64_t m_count;
};

}  // namespace sondrel
