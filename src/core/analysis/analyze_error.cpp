/*
 * Turns audio failures and the analysis's own refusals into one error type: an audio error is kept
 * whole and supplies its own text, while the others hold just a kind and two counts.
 */
#include "core/analysis/analyze_error.hpp"

#include <fmt/format.h>

namespace sondrel {
namespace {

AnalyzeError::Kind kind_of(const AudioError& error) {
    switch (error.kind()) {
        case AudioError::Kind::Read:
            return AnalyzeError::Kind::Read;
        case AudioError::Kind::Unsupported:
            return AnalyzeError::Kind::Unsupported;
        case AudioError::Kind::Damaged:
            return AnalyzeError::Kind::Damaged;
        case AudioError::Kind::Cancelled:
            return AnalyzeError::Kind::Cancelled;
    }
    // Reached when the kind matches none of the cases above; the error then counts as a failed
    // read.
    return AnalyzeError::Kind::Read;
}

}  // namespace

// The kind must be read before the error is moved from, which holds because m_kind is declared
// before m_audio in the class.
AnalyzeError::AnalyzeError(AudioError error) : m_kind(kind_of(error)), m_audio(std::move(error)) {}

AnalyzeError AnalyzeError::file_count(std::uint64_t files, std::uint64_t sides) {
    return AnalyzeError(Kind::FileCount, files, sides);
}

AnalyzeError AnalyzeError::no_files() {
    return AnalyzeError(Kind::NoFiles, 0, 0);
}

AnalyzeError AnalyzeError::no_tracks() {
    return AnalyzeError(Kind::NoTracks, 0, 0);
}

std::string AnalyzeError::message() const {
    switch (m_kind) {
        case Kind::FileCount:
            return fmt::format(
                "got {} files for a release with {} sides: give one file per side, or one file "
                "for the whole album",
                m_files, m_sides);
        case Kind::NoFiles:
            return "no files given";
        case Kind::NoTracks:
            return "the release has no tracks to split";
        case Kind::Read:
        case Kind::Unsupported:
        case Kind::Damaged:
        case Kind::Cancelled:
            break;
    }
    // The four audio kinds leave the switch for this line; without a stored audio error the text
    // is empty.
    return m_audio ? m_audio->message() : std::string();
}

}  // namespace sondrel
