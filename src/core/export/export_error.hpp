#pragma once
// What an export fails with, and the one place its texts are built.

#include <filesystem>
#include <string>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/export/write_failure.hpp"

namespace sondrel {

class ExportError {
public:
    enum class Kind { Audio, Exists, Collision, Write, Encode, Tag, Verify, Cancelled };

    static ExportError audio(AudioError error);
    static ExportError exists(std::vector<std::filesystem::path> paths);
    static ExportError collision(std::filesystem::path path);
    static ExportError write(std::filesystem::path path, WriteFailure failure);
    static ExportError encode(std::filesystem::path path, std::string text);
    static ExportError tag(std::filesystem::path path, std::string text);
    static ExportError verify(std::filesystem::path path, std::string text);
    static ExportError cancelled();

    Kind kind() const { return m_kind; }
    const AudioError& audio_error() const { return m_audio; }  // Audio only
    const std::vector<std::filesystem::path>& paths() const {
        return m_paths;
    }                                                                // one, or Exists' list
    const WriteFailure& write_failure() const { return m_failure; }  // Write only
    const std::string& text() const { return m_text; }               // Encode, Tag, Verify

    std::string message() const;
    bool operator==(const ExportError&) const = default;

private:
    ExportError() = default;
    // The kinds about one file.
    ExportError(Kind kind, std::filesystem::path path, std::string text = {})
        : m_kind(kind), m_paths{std::move(path)}, m_text(std::move(text)) {}

    Kind m_kind = Kind::Cancelled;
    AudioError m_audio;
    std::vector<std::filesystem::path> m_paths;
    WriteFailure m_failure;
    std::string m_text;
};

// The error's text, as the desktop application shows it (after its own rewording).
std::string fmt_export_error(const ExportError& error);

}  // namespace sondrel
