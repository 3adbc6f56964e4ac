#pragma once
// Errors of opening or reading a recording.

#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace sondrel {

class AudioError {
public:
    enum class Kind { Read, Unsupported, Damaged, Cancelled };

    static AudioError read(std::filesystem::path path, std::error_code error);
    static AudioError unsupported(std::filesystem::path path, std::string message);
    static AudioError damaged(std::filesystem::path path, std::string message);
    static AudioError cancelled();

    Kind kind() const { return m_kind; }
    const std::filesystem::path& path() const { return m_path; }
    std::error_code io_error() const { return m_io_error; }  // Read only
    const std::string& detail() const { return m_detail; }   // Unsupported and Damaged only

    // "could not read {}: {}", "{}: unsupported audio: {}", "{}: damaged audio file: {}",
    // "cancelled".
    std::string message() const;

    bool operator==(const AudioError&) const = default;

private:
    static AudioError with_detail(Kind kind, std::filesystem::path path, std::string detail);

    Kind m_kind = Kind::Cancelled;
    std::filesystem::path m_path;
    std::error_code m_io_error;
    std::string m_detail;
};

}  // namespace sondrel
