#include "app/window/request_body.hpp"

#include <algorithm>
#include <new>

namespace sondrel {

std::expected<std::string, BodyFault> read_request_body(GInputStream* stream,
                                                        std::size_t limit_bytes) noexcept {
    try {
        // Read straight into the string, which grows by doubling up to one byte past the bound,
        // so that a large body is copied once and one byte too many tells it is too large.
        const std::size_t most = limit_bytes + 1;
        std::string body;
        body.resize(std::min<std::size_t>(8 * 1024, most));
        std::size_t filled = 0;
        for (;;) {
            if (filled == body.size()) {
                if (filled == most) return std::unexpected(BodyFault::TooLarge);
                body.resize(std::min(body.size() * 2, most));
            }
            GError* error = nullptr;
            gssize got = g_input_stream_read(stream, body.data() + filled, body.size() - filled,
                                             nullptr, &error);
            if (got < 0) {
                g_clear_error(&error);
                return std::unexpected(BodyFault::Unreadable);
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        body.resize(filled);
        return body;
    } catch (const std::bad_alloc&) {
        return std::unexpected(BodyFault::TooLarge);
    }
}

}  // namespace sondrel
