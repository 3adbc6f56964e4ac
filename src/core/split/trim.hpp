#pragma once
// Lead-in and run-out trimming: where a side's music really starts and ends inside the groove
// noise around it, found from the level envelope and the silence mask alone.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

// Envelope windows [start, end) holding sound.
struct WindowRun {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const WindowRun&) const = default;
};

struct SoundSpan {
    double start_secs = 0.0;
    double end_secs = 0.0;
    bool loud = false;  // holds sound at music level

    bool operator==(const SoundSpan&) const = default;
};

struct TrimResult {
    TrimResult() = default;
    TrimResult(double start, double end, bool moved_past_lead_in)
        : start_secs(start), end_secs(end), lead_in(moved_past_lead_in) {}

    double start_secs = 0.0;  // where the music starts
    double end_secs = 0.0;    // where it ends
    bool lead_in = false;     // the start was moved past lead-in groove noise
    // Sound clearly above the groove noise that was left out after the end, to be shown.
    std::optional<TimeSpan> left_out;
    // Faint sound left out before the start, swelling above the groove noise for longer than a
    // lead-in groove plays: it may hold a quiet first piece. The start is then doubtful.
    std::optional<TimeSpan> left_out_before;
    // The start was kept before a stretch that may be lead-in groove noise or quiet music.
    bool doubtful_start = false;

    bool operator==(const TrimResult&) const = default;
};

// The runs of sound of at least 1 s inside windows [from, to), pauses shorter than 0.5 s within the
// range bridged. Requires from <= to <= silent.size().
std::vector<WindowRun> trim_scan(double hop_secs, const std::vector<bool>& silent, std::size_t from,
                                 std::size_t to);

// The runs of trim_scan in seconds, each marked loud when its median reaches the music level less
// 20 dB, or when any `chunk` windows of it reach the music level less 10 dB. `chunk` must be >= 1.
std::vector<SoundSpan> sound_spans(const Envelope& envelope, const LevelStats& stats,
                                   const std::vector<bool>& silent, std::size_t from,
                                   std::size_t to, std::size_t chunk);

// The music inside [start_secs, end_secs] with faint ends, run-out bursts and lead-in groove noise
// trimmed away; none when no sound survives. Times never exceed the envelope's duration.
std::optional<TrimResult> trim_side(const Envelope& envelope, const LevelStats& stats,
                                    const std::vector<bool>& silent, double start_secs,
                                    double end_secs);

// The windows whose levels above the rumble band_tail_end reads at the end of the recording's
// music: from where trim_side over the whole recording ends it, for as long as the groove's noise
// is judged on. None when no sound survives the trimming.
std::optional<WindowSpan> run_out_band_span(const Envelope& envelope, const LevelStats& stats,
                                            const std::vector<bool>& silent);

// Where faint sound running on from `end_secs` towards `limit_secs` ends: sound above the
// quietest second of the stretch, such as the tail of a quiet piece that the search for gaps took
// for the gap after it. `end_secs` when none runs on.
double faint_end_within(const Envelope& envelope, const LevelStats& stats, double end_secs,
                        double limit_secs);

// Where the faint close of a piece running on from `end_secs` ends, up to `limit_secs`: the last
// sound above the quietest second of the stretch, across pauses of any length. `end_secs` when
// none follows.
double quiet_close_within(const Envelope& envelope, const LevelStats& stats, double end_secs,
                          double limit_secs);

// Whether the sound of `stretch` fades on above the run-out groove's noise after `end_secs` (up
// to `limit_secs`): every second of it audibly above that noise and no louder than the music
// before it, as the dip of a fade-out does, where a gap before a piece hidden after the music goes
// down to the noise. False when too little groove follows to tell its level.
bool fades_through(const Envelope& envelope, const LevelStats& stats, const TimeSpan& stretch,
                   double end_secs, double limit_secs);

}  // namespace sondrel
