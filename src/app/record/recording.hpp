#pragma once
// The program's side of recording: getting an input ready for a release, starting a recording into
// a new file named after the release, following it live with the countdown to the automatic stop,
// and finishing it with notes on anything the user should listen to.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/record/record_records.hpp"
#include "app/record/record_state.hpp"
#include "core/settings/config.hpp"
#include "player/open_input.hpp"

namespace sondrel {

// The room in one WAV file: the data cap plus a 16-bit header.
inline constexpr std::uint64_t kWavRoomBytes = 4293918719;

// Opens the input for the release. Errors: no recordings folder, a folder that doesn't exist, a
// release without tracks, the opener's text. `fallback_folder` stands in when the settings name
// none (the user's Music folder).
std::expected<RecordState, std::string> prepare_recording(
    const InputOpener& open_input, const Config& config, const Release& release,
    const AnalysisOptions& options, const std::optional<std::filesystem::path>& fallback_folder);

RecordReady ready_info(const RecordState& state);

// "{artists} - {title}.wav" in `folder`, or the first of " (2)", " (3)", … that doesn't exist.
std::filesystem::path recording_file_name(const std::filesystem::path& folder,
                                          const Release& release);

// Seconds of audio one WAV file holds at the format.
double max_recording_secs(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits);
// "the recording stopped at the largest size a WAV file can hold (2:04:14)".
std::string size_limit_text(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits);

std::expected<void, std::string> start_recording(RecordState& state);

// The cached live analysis, recomputed once `live_interval` has passed since the last one. The
// interval grows to ten times what the analysis took, measured with `measure`.
std::optional<LiveView> live_view(RecordState& state, RecordClock::time_point now,
                                  const RecordNow& measure = RecordClock::now);

std::optional<LiveViewDto> live_view_record(const LiveView& view, std::uint32_t rate,
                                            std::uint64_t frames_written);

RecordStatus record_status_view(RecordState& state, RecordClock::time_point now,
                                const RecordNow& measure = RecordClock::now);

std::vector<std::uint8_t> record_waveform_bytes(RecordState& state, std::uint32_t columns,
                                                RecordClock::time_point now,
                                                const RecordNow& measure = RecordClock::now);

// What the user should know of a finished recording, for the next analysis: a stop on an error or
// at the size limit, clipped samples, lost audio, a changed default input.
std::vector<std::string> finished_recording_notes(const FinishedRecording& finished,
                                                  std::uint32_t rate, std::uint16_t channels,
                                                  std::uint16_t bits);

// Stops the recording: its file and the notes for the next analysis, or the error when nothing
// worth keeping was written (the file is then deleted).
std::expected<std::pair<std::filesystem::path, std::vector<std::string>>, std::string>
finish_recording(RecordState& state);

// Frames at `rate` of a time in seconds: rounded half away from zero, negatives 0, saturating.
std::uint64_t secs_to_frame(double secs, std::uint32_t rate);

}  // namespace sondrel
