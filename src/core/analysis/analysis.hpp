#pragma once
// The records an analysis of recordings against a release produces, and the frame/second
// conversions every producer of these records uses.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/audio_format.hpp"
#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {

struct AnalysisOptions {
    double snap_window_secs = 10.0;  // how far a cut may move to a detected gap
    double min_confidence = 0.3;     // cuts below this are flagged
    double cut_lead_secs = 0.0;      // lead placed before each cut
    bool trim = true;                // trim lead-in and run-out groove noise

    PlacementOptions placement() const { return {snap_window_secs, min_confidence, cut_lead_secs}; }

    bool operator==(const AnalysisOptions&) const = default;
};

// Sound after a side's listed tracks that placement kept out of the side.
struct HiddenAudio {
    double start_secs = 0.0;  // snapped to a frame, rounded to 3 decimals
    double end_secs = 0.0;
    std::uint64_t side_end_frame = 0;  // where the gap in front of the stretch starts
    std::uint64_t end_frame = 0;       // where the stretch ends
    bool quiet = false;  // median level below reference - 10 dB, or no envelope window

    bool operator==(const HiddenAudio&) const = default;
};

struct TrackAnalysis {
    std::optional<double> listed_secs;
    std::string position;
    std::string title;
    std::size_t track = 0;  // place in the release's track list
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
    double start_secs = 0.0;  // rounded to 3 decimals
    double end_secs = 0.0;
    double confidence = 0.0;  // smaller of its two boundaries, rounded to 3 decimals
    bool needs_review = false;

    bool operator==(const TrackAnalysis&) const = default;
};

struct SideAnalysis {
    std::string name;           // such as "A"; may be empty
    std::size_t recording = 0;  // index into Analysis::recordings
    std::uint32_t disc = 1;
    std::optional<double> listed_secs;
    std::optional<double> length_diff_secs;  // recorded minus listed, rounded to 3 decimals
    bool length_flagged = false;
    bool lead_in = false;
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;  // exclusive
    double start_secs = 0.0;      // rounded to 3 decimals
    double end_secs = 0.0;
    std::vector<PlacedCut> cuts;
    std::vector<TrackAnalysis> tracks;
    std::optional<HiddenAudio> hidden_audio;

    // The hidden audio when there is some and it is not quiet: it becomes an extra track.
    std::optional<HiddenAudio> audible_hidden_audio() const;

    bool operator==(const SideAnalysis&) const = default;
};

// One recording as the analysis hands it to the review.
struct ReviewRecording {
    std::filesystem::path path;
    std::vector<Gap> gaps;
    Envelope envelope;
    AudioFormat format;

    bool operator==(const ReviewRecording&) const = default;
};

struct Analysis {
    std::vector<ReviewRecording> recordings;
    std::vector<SideAnalysis> sides;
    std::vector<std::string> warnings;
    std::size_t missing_sides = 0;

    bool operator==(const Analysis&) const = default;
};

// t * sample_rate rounded half away from zero, saturating (negative gives 0), at most `frames`.
std::uint64_t secs_to_frame(double secs, std::uint32_t sample_rate, std::uint64_t frames);

// frame / sample_rate.
double frame_to_secs(std::uint64_t frame, std::uint32_t sample_rate);

// x * 1000 rounded half away from zero, divided by 1000.
double round_millis(double value);

// Where a track starts or ends, and how sure that place is.
struct TrackBoundary {
    std::uint64_t frame = 0;
    double confidence = 0.0;
    bool flagged = false;
};

// Sets the track's frames, seconds, confidence and review flag from the boundaries around it.
void set_track_span(TrackAnalysis& track, const TrackBoundary& before, const TrackBoundary& after,
                    std::uint32_t sample_rate);

}  // namespace sondrel
