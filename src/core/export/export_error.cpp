/*
 * Builds export errors through one factory per kind and turns them into user-facing text. Each
 * factory fills only the fields its kind uses, and `message()` switches on the kind to read those
 * same fields back, so a new kind needs both a factory and a case here. `fmt_export_error` just
 * forwards to `message()`.
 */
#include "core/export/export_error.hpp"

#include <fmt/format.h>

#include "core/util/text.hpp"

namespace sondrel {

ExportError ExportError::audio(AudioError error) {
    // Default construction starts as Cancelled, so the kind must be set here, or `message()` would
    // ignore the stored error.
    ExportError e;
    e.m_kind = Kind::Audio;
    e.m_audio = std::move(error);
    return e;
}

ExportError ExportError::exists(std::vector<std::filesystem::path> paths) {
    ExportError e;
    e.m_kind = Kind::Exists;
    e.m_paths = std::move(paths);
    return e;
}

ExportError ExportError::collision(std::filesystem::path path) {
    return ExportError(Kind::Collision, std::move(path));
}

ExportError ExportError::write(std::filesystem::path path, WriteFailure failure) {
    ExportError e(Kind::Write, std::move(path));
    e.m_failure = std::move(failure);
    return e;
}

ExportError ExportError::encode(std::filesystem::path path, std::string text) {
    return ExportError(Kind::Encode, std::move(path), std::move(text));
}

ExportError ExportError::tag(std::filesystem::path path, std::string text) {
    return ExportError(Kind::Tag, std::move(path), std::move(text));
}

ExportError ExportError::verify(std::filesystem::path path, std::string text) {
    return ExportError(Kind::Verify, std::move(path), std::move(text));
}

ExportError ExportError::cancelled() {
    // The member defaults already say Cancelled, with no path or text.
    return ExportError();
}

std::string ExportError::message() const {
    auto first_path = [&] {
        // `front()` on an empty vector is undefined, so an error without a path gives an empty
        // name.
        return m_paths.empty() ? std::string() : display_path(m_paths.front());
    };
    switch (m_kind) {
        case Kind::Audio:
            return m_audio.message();
        case Kind::Exists: {
            std::string text = "these files already exist (use --overwrite to replace them):\n";
            for (std::size_t i = 0; i < m_paths.size(); ++i) {
                // The break goes before each path but the first: a and b give "  a\n  b", with no
                // trailing newline.
                if (i > 0) text += '\n';
                text += "  " + display_path(m_paths[i]);
            }
            return text;
        }
        case Kind::Collision:
            // Doubled braces are fmt's escape, so the user reads {track} and {title} literally.
            return fmt::format(
                "two tracks would be written to {}; add {{track}} or {{title}} to the output "
                "template",
                first_path());
        case Kind::Write:
            return fmt::format("could not write {}: {}", first_path(), m_failure.message());
        case Kind::Encode:
            return fmt::format("could not encode {}: {}", first_path(), m_text);
        case Kind::Tag:
            return fmt::format("could not tag {}: {}", first_path(), m_text);
        case Kind::Verify:
            return fmt::format("verification failed for {}: {}", first_path(), m_text);
        case Kind::Cancelled:
            return "cancelled; nothing written";
    }
    return {};
}

std::string fmt_export_error(const ExportError& error) {
    return error.message();
}

}  // namespace sondrel
