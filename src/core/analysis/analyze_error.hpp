#pragma once
// The error of analysing recordings.

#include <cstdint>
#include <optional>
#include <string>

#include "core/audio/audio_error.hpp"

namespace sondrel {

// The error of analysing recordings: an AudioError carried unchanged, or one of the analysis's own.
class AnalyzeError {
public:
    enum class Kind { Read, Unsupported, Damaged, Cancelled, FileCount, NoFiles, NoTracks };

    // A recording's error, carried with the same text.
    explicit AnalyzeError(AudioError error);
    static AnalyzeError file_count(std::uint64_t files, std::uint64_t sides);
    static AnalyzeError no_files();
    static AnalyzeError no_tracks();

    Kind kind() const { return m_kind; }
    // The audio error of the first four kinds.
    const std::optional<AudioError>& audio() const { return m_audio; }
    std::uint64_t files() const { return m_files; }  // FileCount only
    std::uint64_t sides() const { return m_sides; }  // FileCount only

    // The AudioError's text, "got {} files for a release with {} sides: give one file per side, or
    // one file for the whole album", "no files given" or "the release has no tracks to split".
    std::string message() const;

    bool operator==(const AnalyzeError&) const = default;

private:
    AnalyzeError(Kind kind, std::uint64_t files, std::uint64_t sides)
        : m_kind(kind), m_files(files), m_sides(sides) {}

    Kind m_kind;
    std::optional<AudioError> m_audio;
    std::uint64_t m_files = 0;
    std::uint64_t m_sides = 0;
};

}  // namespace sondrel
