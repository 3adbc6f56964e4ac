/*
 * Builds the errors of opening and reading a recording and words them for display. Each factory
 * fills only the fields its kind uses and leaves the others empty, which also keeps the defaulted
 * comparison meaningful.
 */
#include "core/audio/audio_error.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/util/text.hpp"

namespace sondrel {

AudioError AudioError::read(std::filesystem::path path, std::error_code error) {
    AudioError e;
    e.m_kind = Kind::Read;
    e.m_path = std::move(path);
    e.m_io_error = error;
    return e;
}

AudioError AudioError::unsupported(std::filesystem::path path, std::string message) {
    return with_detail(Kind::Unsupported, std::move(path), std::move(message));
}

AudioError AudioError::damaged(std::filesystem::path path, std::string message) {
    return with_detail(Kind::Damaged, std::move(path), std::move(message));
}

// Shared by the two kinds that carry a text instead of a system error code.
AudioError AudioError::with_detail(Kind kind, std::filesystem::path path, std::string detail) {
    AudioError e;
    e.m_kind = kind;
    e.m_path = std::move(path);
    e.m_detail = std::move(detail);
    return e;
}

AudioError AudioError::cancelled() {
    // A default-constructed error already has the kind Cancelled, with no path or detail.
    return AudioError{};
}

std::string AudioError::message() const {
    switch (m_kind) {
        case Kind::Read:
            return fmt::format("could not read {}: {}", display_path(m_path), m_io_error.message());
        case Kind::Unsupported:
            return fmt::format("{}: unsupported audio: {}", display_path(m_path), m_detail);
        case Kind::Damaged:
            return fmt::format("{}: damaged audio file: {}", display_path(m_path), m_detail);
        case Kind::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return "cancelled";
}

}  // namespace sondrel
