#include "core/analysis/analysis.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/util/numeric.hpp"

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
    return AnalyzeError::Kind::Read;
}

}  // namespace

std::optional<HiddenAudio> SideAnalysis::audible_hidden_audio() const {
    if (hidden_audio && !hidden_audio->quiet) return hidden_audio;
    return std::nullopt;
}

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
    return m_audio ? m_audio->message() : std::string();
}

std::uint64_t secs_to_frame(double secs, std::uint32_t sample_rate, std::uint64_t frames) {
    return std::min(round_to<std::uint64_t>(secs * static_cast<double>(sample_rate)), frames);
}

double frame_to_secs(std::uint64_t frame, std::uint32_t sample_rate) {
    return static_cast<double>(frame) / static_cast<double>(sample_rate);
}

double round_millis(double value) {
    return round_half_away(value * 1000.0) / 1000.0;
}

void set_track_span(TrackAnalysis& track, const TrackBoundary& before, const TrackBoundary& after,
                    std::uint32_t sample_rate) {
    track.start_frame = before.frame;
    track.end_frame = after.frame;
    track.start_secs = round_millis(frame_to_secs(before.frame, sample_rate));
    track.end_secs = round_millis(frame_to_secs(after.frame, sample_rate));
    track.confidence = round_millis(std::min(before.confidence, after.confidence));
    track.needs_review = before.flagged || after.flagged;
}

}  // namespace sondrel
