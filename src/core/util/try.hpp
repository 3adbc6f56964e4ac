#pragma once
// g++ 12's std::expected has no and_then; errors travel up with one small macro instead.

#include <expected>
#include <utility>

// Evaluates an expected; on error returns its error (converted to the caller's error type where a
// conversion exists), otherwise yields the value.
#define SONDREL_TRY(expr)                                                   \
    __extension__({                                                         \
        auto&& sondrel_try_result_ = (expr);                                \
        if (!sondrel_try_result_) [[unlikely]]                              \
            return std::unexpected(std::move(sondrel_try_result_).error()); \
        std::move(sondrel_try_result_).value();                             \
    })

// The same for an expected<void, E>.
#define SONDREL_TRY_VOID(expr)                                              \
    do {                                                                    \
        auto&& sondrel_try_result_ = (expr);                                \
        if (!sondrel_try_result_) [[unlikely]]                              \
            return std::unexpected(std::move(sondrel_try_result_).error()); \
    } while (false)
