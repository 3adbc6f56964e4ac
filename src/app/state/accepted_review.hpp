#pragma once
// The review as the user accepted it, with the release it was accepted for.

#include <cstdint>

#include "core/analysis/analysis.hpp"

namespace sondrel {

struct AcceptedReview {
    Analysis analysis;
    std::uint64_t release_id = 0;
};

}  // namespace sondrel
