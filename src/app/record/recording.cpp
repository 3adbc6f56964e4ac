/*
 * Takes a recording from choosing a folder to the finished file, with the RecordState passed
 * between calls holding what they share. prepare_recording checks the folder and release and opens
 * the input, and start_recording then picks a file name and clears what the last recording left.
 * While audio comes in, record_status_view and record_waveform_bytes are polled; both go through
 * live_view, so they share one cached analysis and draw the same stretch of audio. The status
 * reports a countdown or a reason to stop but doesn't stop anything itself. finish_recording does
 * that, and turns the recorder's figures into notes.
 */
#include "app/record/recording.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "app/review/waveform_bytes.hpp"
#include "core/analysis/live_waveform.hpp"
#include "core/export/template.hpp"
#include "core/settings/config_keys.hpp"
#include "core/util/text.hpp"
#include "player/recording_wav.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// How much of the recording the screen shows when the side lists no length.
constexpr double kUnknownSideSecs = 1200.0;

// Bytes of audio per second, used as a divisor, so a zero rate, channel count or depth under 8
// bits gives 1 instead of 0. The product is taken in 64 bits: 96000 Hz, 2 channels and 24 bits
// give 96000 * 2 * 3 = 576000.
std::uint64_t bytes_per_second(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const std::uint64_t product = std::uint64_t{rate} * channels * (bits / 8U);
    return product == 0 ? 1 : product;
}

std::string plural(std::uint64_t count) {
    return count == 1 ? "" : "s";
}

}  // namespace

// Divides as doubles and so keeps the fraction that size_limit_text drops: at 576000 bytes per
// second this gives about 7454.7 s, while the message says 7454 s, or 2:04:14.
double max_recording_secs(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    return static_cast<double>(kWavRoomBytes) /
           static_cast<double>(bytes_per_second(rate, channels, bits));
}

std::string size_limit_text(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    return fmt::format("the recording stopped at the largest size a WAV file can hold ({})",
                       format_duration(kWavRoomBytes / bytes_per_second(rate, channels, bits)));
}

std::uint64_t secs_to_frame(double secs, std::uint32_t rate) {
    const double frame = std::round(secs * static_cast<double>(rate));
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up at 0.
    if (!(frame > 0.0)) return 0;
    // The constant is 2^64, one more than the largest result. Converting a double that large to a
    // 64-bit integer is undefined, so the limit has to be tested before the cast.
    if (frame >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frame);
}

// Artist and title are joined before sanitizing, so the stem is cleaned as one path component.
// Nothing is created here: the answer holds for the moment of the call, and a later call can give
// another number.
fs::path recording_file_name(const fs::path& folder, const Release& release) {
    const std::string stem = sanitize_component(release.artist + " - " + release.title);
    for (std::uint64_t n = 1;; ++n) {
        fs::path candidate =
            folder / (n == 1 ? fmt::format("{}.wav", stem) : fmt::format("{} ({}).wav", stem, n));
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a taken name. A missing file is reported through `error`, which marks the name as free.
        // Other failures, such as a folder that can't be read, also end the search here, since
        // otherwise it could go on without end.
        std::error_code error;
        (void)fs::symlink_status(candidate, error);
        if (error) return candidate;
    }
}

// The cheap checks come first, so the input device is opened only for a folder and a release that
// can be used. The recorder moves into the returned state, which owns it from then on.
std::expected<RecordState, std::string> prepare_recording(
    const InputOpener& open_input, const Config& config, const Release& release,
    const AnalysisOptions& options, const std::optional<fs::path>& fallback_folder) {
    std::optional<fs::path> folder = config.record_folder(fallback_folder);
    if (!folder) {
        return std::unexpected(
            std::string("there's no folder to record to: choose a recordings folder in Settings"));
    }
    std::error_code error;
    // With the error code overload a path that can't be examined gives false instead of throwing,
    // so it gets the same message as a folder that doesn't exist.
    if (!fs::is_directory(*folder, error)) {
        return std::unexpected(
            fmt::format("the recordings folder {} doesn't exist: choose another in Settings",
                        display_path(*folder)));
    }
    // An analysis of an empty envelope has no audio to go by, so its sides come from the release
    // and the options alone. No sides here means there would be nothing to follow later.
    if (update_live(Envelope{}, release, options).sides.empty()) {
        return std::unexpected(
            std::string("this release lists no tracks on Discogs, so there's "
                        "nothing to follow: pick another release"));
    }
    auto recorder =
        open_input(config.input_device_name(), config.record_rate.value_or(kDefaultRecordRate),
                   config.record_bits.value_or(kDefaultRecordBits));
    if (!recorder) return std::unexpected(recorder.error());
    return RecordState{.release = release,
                       .recorder = std::move(*recorder),
                       .folder = std::move(*folder),
                       .options = options};
}

// Describes the opened input and what would be recorded, without changing the state. The path is a
// preview: start_recording searches for a name again, so a file created in between moves the real
// recording on to the next number.
RecordReady ready_info(const RecordState& state) {
    const Recorder& recorder = state.recorder;
    RecordReady ready;
    ready.device = recorder.device();
    ready.format = FormatDto{recorder.rate(), recorder.bits(), recorder.channels()};
    ready.note = recorder.note();
    ready.advice = recorder.advice();
    ready.dither = recorder.dither();
    ready.path = display_path(recording_file_name(state.folder, state.release));
    ready.max_secs = max_recording_secs(recorder.rate(), recorder.channels(), recorder.bits());
    // As in prepare_recording, the empty envelope yields the sides with their track counts and
    // listed lengths before there is any audio.
    for (const LiveSide& side : update_live(Envelope{}, state.release, state.options).sides) {
        ready.sides.push_back(SideDto{side.name, side.tracks.size(), side.listed_secs});
    }
    return ready;
}

std::expected<void, std::string> start_recording(RecordState& state) {
    fs::path path = recording_file_name(state.folder, state.release);
    // The state is changed only once the recorder has started. After a failure the path, analysis
    // and flags are still those from before the call.
    if (auto started = state.recorder.start(path); !started) return started;
    state.path = std::move(path);
    state.analysis = LiveAnalysis();
    // Without a cached view the first live_view call analyses at once instead of waiting for the
    // interval. The countdown and both flags that hold it back are cleared too, so nothing carries
    // over from an earlier recording.
    state.live.reset();
    state.live_interval = kLiveIntervalFloor;
    state.pending_stop.reset();
    state.keep = false;
    state.hold = false;
    return {};
}

namespace {

// The live analysis of everything recorded until now, cached.
std::optional<LiveView> analyse_live(RecordState& state, RecordClock::time_point now,
                                     const RecordNow& measure) {
    const RecordClock::time_point began = measure();
    // Without a snapshot the cached view, its time and the interval stay as they were, and the
    // caller gets no view.
    if (!state.recorder.live_snapshot_into(state.snapshot)) return std::nullopt;
    LiveView view = state.analysis.update(state.snapshot, state.release, state.options);
    // Waiting ten times the cost keeps the analysis to a small share of the time as the recording
    // grows: one that took 300 ms is repeated after 3 s, or after the floor if that is longer. The
    // cost includes taking the snapshot.
    state.live_interval =
        std::max<RecordClock::duration>(10 * (measure() - began), kLiveIntervalFloor);
    state.live = view;
    // Stores the caller's `now` and not the time after the analysis, because record_status_view
    // compares the two to tell whether a view was made in the same call.
    state.live_at = now;
    return view;
}

// Whether the countdown to the automatic stop has run out with `view` as it stands.
bool stop_due(const RecordState& state, const LiveView& view, RecordClock::time_point now) {
    // record_status_view sets pending_stop when it first sees a finished side, so a stop can't be
    // due on the poll that discovers the end.
    return view.finished && !state.keep && !state.hold && state.pending_stop &&
           now - *state.pending_stop >= kAutoStopDelay;
}

}  // namespace

std::optional<LiveView> live_view(RecordState& state, RecordClock::time_point now,
                                  const RecordNow& measure) {
    if (!state.recorder.recording()) return std::nullopt;
    if (state.live && now - state.live_at < state.live_interval) return state.live;
    return analyse_live(state, now, measure);
}

std::optional<LiveViewDto> live_view_record(const LiveView& view, std::uint32_t rate,
                                            std::uint64_t frames_written) {
    // Also covers a view without sides, where `current` can't index anything.
    if (view.current >= view.sides.size()) return std::nullopt;
    const auto frame = [rate](double secs) { return secs_to_frame(secs, rate); };
    const LiveSide& side = view.sides[view.current];
    const LiveSide* previous = view.current > 0 ? &view.sides[view.current - 1] : nullptr;

    // The window starts at the side's own start, or where the previous side ended while the needle
    // isn't down yet, or at 0 for a first side that hasn't begun.
    double from = 0.0;
    if (side.start_secs) {
        from = *side.start_secs;
    } else if (previous && previous->end_secs) {
        from = *previous->end_secs;
    }
    const double length = side.listed_secs.value_or(kUnknownSideSecs);
    // The window leaves 2% of the length before the side and 3% after it, and grows once the audio
    // outruns that. A side starting at 100 s and listed at 1000 s shows 80 s to 1130 s; with 1200
    // s recorded, the end moves to 1210 s.
    double to = from + 1.03 * length;
    const double recorded_to = view.recorded_secs + 0.01 * length;
    if (!std::isnan(recorded_to)) to = std::max(to, recorded_to);

    LiveViewDto dto;
    dto.rate = rate;
    dto.current = view.current;
    dto.waiting = view.waiting;
    dto.finished = view.finished;
    if (view.waiting && previous && previous->end_secs) dto.flip_from = previous->name;
    dto.view_from = frame(std::max(from - 0.02 * length, 0.0));
    // Keeps the window at least one frame wide. At the largest frame number the + 1 is left out,
    // because it would wrap round to 0.
    dto.view_to = std::max(frame(to), dto.view_from == std::numeric_limits<std::uint64_t>::max()
                                          ? dto.view_from
                                          : dto.view_from + 1);
    dto.recorded_frames = frames_written;

    LiveSideDto& out = dto.side;
    out.name = side.name;
    if (side.start_secs) out.start = frame(*side.start_secs);
    if (side.end_secs) out.end = frame(*side.end_secs);
    out.expected_secs = side.listed_secs;
    // Starts at the second track, since the first one's start is the start of the side and not a
    // cut. A track without a known start adds no cut.
    for (std::size_t k = 1; k < side.tracks.size(); ++k) {
        const LiveTrack& track = side.tracks[k];
        if (track.start_secs)
            out.cuts.push_back(LiveCutDto{frame(*track.start_secs), !track.found});
    }
    for (std::size_t k = 0; k < side.tracks.size(); ++k) {
        const LiveTrack& track = side.tracks[k];
        LiveTrackDto row{.pos = track.position,
                         .title = track.title,
                         .listed_secs = track.listed_secs,
                         .found = track.found};
        if (track.start_secs) {
            row.start_frame = frame(*track.start_secs);
            const std::optional<double> next =
                k + 1 < side.tracks.size() ? side.tracks[k + 1].start_secs : side.end_secs;
            // Both ends are rounded to frames before subtracting, so a row's length matches the
            // cuts drawn: starts at 10.0 s and 12.5 s at 44100 Hz are frames 441000 and 551250, a
            // length of 110250. An end at or before the start gives 0, and an unknown end leaves
            // the length unset.
            if (next) {
                const std::uint64_t end = frame(*next);
                row.length_frames = end > *row.start_frame ? end - *row.start_frame : 0;
            }
        }
        out.tracks.push_back(std::move(row));
    }
    for (const LiveSide& each : view.sides) {
        dto.sides.push_back(
            SideMarkDto{each.name, each.start_secs.has_value(), each.end_secs.has_value()});
    }
    return dto;
}

// The recorder's figures are read once, before the analysis, so the times, sizes and live view of
// one status all build on the same frame count. Besides reporting, each call moves the countdown
// on: it starts, keeps or clears pending_stop.
RecordStatus record_status_view(RecordState& state, RecordClock::time_point now,
                                const RecordNow& measure) {
    Recorder& recorder = state.recorder;
    const RecorderStatus figures = recorder.status();
    const Meter meter = recorder.meter();
    std::optional<LiveView> view = live_view(state, now, measure);
    // The stop is judged on the newest audio, not on a view kept from before it: a piece that
    // began meanwhile takes "finished" back.
    if (view && state.live_at != now && stop_due(state, *view, now))
        view = analyse_live(state, now, measure);

    RecordStatus status;
    // Without a view there is no verdict on the music, so a countdown that is already running
    // keeps its start time.
    if (view) {
        if (state.keep || state.hold || !view->finished) {
            state.pending_stop.reset();
            // Music that goes on after a "keep" uses that choice up, so the next finish starts a
            // countdown of its own. While `hold` is set the choice stays.
            if (!view->finished && !state.hold) state.keep = false;
        } else {
            // The start is set once and then left alone, since renewing it on each poll would keep
            // the countdown from ever running out.
            if (!state.pending_stop) state.pending_stop = now;
            const RecordClock::duration left = kAutoStopDelay - (now - *state.pending_stop);
            // Rounded up, so 4.2 s left shows as 5 and 0 appears only once the whole delay has
            // passed. A late poll makes `left` negative, which also gives 0 and not a huge
            // unsigned number.
            status.countdown = left > RecordClock::duration::zero()
                                   ? static_cast<std::uint64_t>(
                                         std::chrono::ceil<std::chrono::seconds>(left).count())
                                   : 0;
        }
    }
    // An error goes before the size limit when both are set, as in finished_recording_notes.
    if (figures.error) {
        status.must_stop = fmt::format("{}; what was recorded is kept", *figures.error);
    } else if (figures.full) {
        status.must_stop = size_limit_text(recorder.rate(), recorder.channels(), recorder.bits());
    }
    if (view) status.live = live_view_record(*view, recorder.rate(), figures.frames_written);

    const auto rate = static_cast<double>(recorder.rate());
    status.recording = figures.recording;
    status.secs = static_cast<double>(figures.frames_written) / rate;
    status.bytes = figures.bytes;
    status.overrun_secs = static_cast<double>(figures.overrun_frames) / rate;
    status.dropouts = figures.dropouts;
    status.clipped_samples = figures.clipped_samples;
    status.meter.peak_db.assign(meter.peak_db.begin(), meter.peak_db.end());
    status.meter.clipped = meter.clipped;
    return status;
}

std::vector<std::uint8_t> record_waveform_bytes(RecordState& state, std::uint32_t columns,
                                                RecordClock::time_point now,
                                                const RecordNow& measure) {
    Recorder& recorder = state.recorder;
    const std::uint32_t rate = recorder.rate();
    const std::uint64_t frames = recorder.status().frames_written;
    Envelope& envelope = state.waveform_snapshot;
    // A failed snapshot is replaced by an empty envelope, so bars from an earlier call aren't
    // drawn again. The buffer is separate from the one analyse_live fills, which live_view may
    // overwrite below.
    if (!recorder.live_snapshot_into(envelope)) envelope = Envelope{};
    const std::size_t n = std::clamp<std::size_t>(columns, 1, kMaxWaveformColumns);

    // Blank bars marked as "no bar" are the answer when there is no view, so the caller gets the
    // number of columns asked for, within the clamp, even before or after a recording.
    std::vector<WaveColumn> bars(n);
    std::vector<std::uint8_t> flags(n, kLiveMarkNoBar);
    const std::optional<LiveView> view = live_view(state, now, measure);
    const std::optional<LiveViewDto> shown =
        view ? live_view_record(*view, rate, frames) : std::nullopt;
    if (shown) {
        const std::vector<PeakPair> heights =
            live_waveform_columns(envelope, rate, shown->view_from, shown->view_to, n);
        for (std::size_t i = 0; i < n && i < heights.size(); ++i) {
            bars[i] = WaveColumn{heights[i].min, heights[i].max};
        }
        // Uses the same frame range and column count as the bars above, so a mark and a bar with
        // the same index cover the same audio.
        flags = live_waveform_marks(view->gaps, rate, frames,
                                    LiveSideFrames{shown->side.start, shown->side.end},
                                    shown->view_from, shown->view_to, n);
    }
    return waveform_bytes(bars, flags);
}

std::vector<std::string> finished_recording_notes(const FinishedRecording& finished,
                                                  std::uint32_t rate, std::uint16_t channels,
                                                  std::uint16_t bits) {
    // A rate of 0 counts as 1 in the divisions below.
    const auto secs_rate = static_cast<double>(std::max(rate, 1U));
    std::vector<std::string> notes;
    if (finished.error) {
        notes.push_back(fmt::format(
            "{}; the recording stopped there, and what was recorded is kept", *finished.error));
    } else if (finished.full) {
        notes.push_back(size_limit_text(rate, channels, bits));
    }
    if (finished.first_clip_frame) {
        // Whole seconds, rounded down: a first clip at frame 1000000 at 44100 Hz is reported at 22
        // s.
        const std::uint64_t at = *finished.first_clip_frame / std::max(rate, 1U);
        notes.push_back(fmt::format(
            "{} sample{} clipped on the way in, the first at {}; for the cleanest sound, lower "
            "the input gain and record again",
            finished.clipped_samples, plural(finished.clipped_samples), format_duration(at)));
    }
    if (finished.overrun_frames != 0) {
        notes.push_back(fmt::format(
            "the recording is missing {:.2f} s of audio the computer couldn't keep up with; "
            "listen through it",
            static_cast<double>(finished.overrun_frames) / secs_rate));
    }
    if (finished.dropouts != 0) {
        notes.push_back(fmt::format(
            "the input device glitched {} time{} and lost some audio; listen through it",
            finished.dropouts, plural(finished.dropouts)));
    }
    if (finished.rerouted) {
        notes.push_back(
            "the system's default input changed during the recording; choose the input in "
            "Settings so it can't");
    }
    return notes;
}

std::expected<std::pair<fs::path, std::vector<std::string>>, std::string> finish_recording(
    RecordState& state) {
    Recorder& recorder = state.recorder;
    auto finished = recorder.stop();
    if (!finished) {
        // No path means that no recording was ever started on this state, so there is no file to
        // keep or delete.
        if (!state.path) return std::unexpected(finished.error());
        // Only what lies past the header of the format written is audio worth keeping.
        std::error_code error;
        const std::uintmax_t size = fs::file_size(*state.path, error);
        // `error` has to be tested first, because a failed file_size returns the largest possible
        // number, which would pass as a long recording. When audio was written, the failed stop
        // still counts as a result, with the failure as its note.
        if (!error && size > RecordingWavWriter::header_bytes(recorder.bits())) {
            return std::pair{*state.path,
                             std::vector{fmt::format(
                                 "{}; what was written up to then is kept, listen to its end",
                                 finished.error())}};
        }
        // A failed deletion is ignored here, so the user reads why the stop failed and not why the
        // clean-up did.
        fs::remove(*state.path, error);
        return std::unexpected(finished.error());
    }

    std::vector<std::string> notes =
        finished_recording_notes(*finished, recorder.rate(), recorder.channels(), recorder.bits());
    return std::pair{std::move(finished->path), std::move(notes)};
}

}  // namespace sondrel
