/*
 * Turns short frame-based plans into the analysis and review objects that the review tests start
 * from. recording_of() and side_of() make the parts, analysis_of() joins them, and
 * one_side_review() runs the result through review_from_analysis(). Frames and seconds are tied
 * together by kRate, so a test that mixes the two has to convert with the same rate.
 */
#pragma once
// Analyses built in code for the review's tests: recordings with gaps and sides with their cuts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/review/review.hpp"

namespace sondrel::test {

inline constexpr std::uint32_t kRate = 44100;

inline ReviewRecording recording_of(std::uint64_t frames, std::vector<Gap> gaps = {},
                                    std::string path = "rec.wav") {
    ReviewRecording recording;
    recording.path = path;
    recording.gaps = std::move(gaps);
    recording.format.frames = frames;
    recording.format.sample_rate = kRate;
    recording.format.channels = 2;
    recording.format.bits = 16;
    recording.envelope.hop_secs = 0.01;
    recording.envelope.peak = 1.0;
    recording.envelope.duration_secs = static_cast<double>(frames) / kRate;
    // One level covers 441 frames, which matches the 0.01 s hop: 100 s is 4,410,000 frames and
    // gives 10,000 levels. A remainder shorter than a hop gets no level.
    recording.envelope.levels.assign(static_cast<std::size_t>(frames / (kRate / 100)), -20.0F);
    return recording;
}

struct SidePlan {
    std::string name;
    // An index into the recordings passed to analysis_of(), which doesn't check it.
    std::size_t recording = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::vector<std::uint64_t> cuts;  // one track more than cuts
    bool length_flagged = false;
    bool lead_in = false;
    // May be shorter than cuts; a cut without an entry here is unflagged.
    std::vector<bool> cut_flags = {};
    std::optional<HiddenAudio> hidden = std::nullopt;
    std::optional<double> listed_secs = std::nullopt;
};

inline SideAnalysis side_of(const SidePlan& plan) {
    SideAnalysis side;
    side.name = plan.name;
    side.recording = plan.recording;
    side.listed_secs = plan.listed_secs;
    side.length_flagged = plan.length_flagged;
    side.lead_in = plan.lead_in;
    side.start_frame = plan.start;
    side.end_frame = plan.end;
    side.start_secs = round_millis(frame_to_secs(plan.start, kRate));
    side.end_secs = round_millis(frame_to_secs(plan.end, kRate));
    side.hidden_audio = plan.hidden;
    // With start, cuts and end in one list, the tracks are its neighbouring pairs: bounds at 1,
    // 30, 60 and 90 s give tracks of 29, 30 and 30 s. The cuts must already be in rising order, or
    // the unsigned subtraction below would wrap.
    std::vector<std::uint64_t> bounds = {plan.start};
    bounds.insert(bounds.end(), plan.cuts.begin(), plan.cuts.end());
    bounds.push_back(plan.end);
    for (std::size_t i = 0; i < plan.cuts.size(); ++i) {
        bool flagged = i < plan.cut_flags.size() && plan.cut_flags[i];
        side.cuts.push_back(PlacedCut{frame_to_secs(plan.cuts[i], kRate), 0.75, flagged, {}});
    }
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        TrackAnalysis track;
        track.position = plan.name + std::to_string(i + 1);
        track.title = "Track " + std::to_string(i + 1);
        track.track = i;
        track.listed_secs = frame_to_secs(bounds[i + 1] - bounds[i], kRate);
        track.start_frame = bounds[i];
        track.end_frame = bounds[i + 1];
        side.tracks.push_back(track);
    }
    return side;
}

inline Analysis analysis_of(std::vector<ReviewRecording> recordings, std::vector<SidePlan> sides) {
    Analysis analysis;
    analysis.recordings = std::move(recordings);
    for (const SidePlan& plan : sides) analysis.sides.push_back(side_of(plan));
    return analysis;
}

inline AnalysisOptions default_options() {
    return AnalysisOptions{10.0, 0.3, 0.0, true};
}

// The cast drops any fraction of a frame, and negative values can't be converted. 31.5 s gives
// exactly 1,389,150.
inline std::uint64_t secs(double value) {
    return static_cast<std::uint64_t>(value * kRate);
}

// One recording of 100 s holding side A (3 tracks) from 1 s to 90 s, cuts at 30 s and 60 s, with
// deep gaps at 20, 30, 45, 60 and 75 s.
inline Review one_side_review() {
    // The planned cuts lie on the second time of the 30 s and 60 s gaps, so three gaps are left
    // without a cut on them.
    std::vector<Gap> gaps = {{19.5, 20.0, 30.0F},
                             {29.0, 30.0, 30.0F},
                             {44.0, 45.0, 10.0F},
                             {59.0, 60.0, 30.0F},
                             {74.0, 75.0, 30.0F}};
    return review_from_analysis(
        analysis_of({recording_of(secs(100), gaps)},
                    {SidePlan{"A", 0, secs(1), secs(90), {secs(30), secs(60)}}}),
        default_options());
}

}  // namespace sondrel::test
