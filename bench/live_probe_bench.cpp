// How the live view behaves while a record is recorded, on a corpus of vinyl-like album sides with
// known truth (built by bench/live-probe-corpus), followed at the program's own cadence: the audio
// reaches the live envelope in 20 ms blocks in real time; the page asks for the status 100 ms after
// each reply; a status reruns the analysis (one LiveAnalysis for the whole recording) once its
// interval has passed since the last run, the interval being ten times what the last run took but
// never under 200 ms; and the page stops the recording at the first status 5 s or more after the
// view first said finished (called off when it stops saying so), a status that reruns the analysis
// if its view was kept from an earlier one. After the recorded audio the input
// goes on delivering near-silence, as it does once the arm has lifted, until the stop or for at
// most a minute.
//
// Two ways of recording: side by side (each side alone, against a release of that side's tracks,
// so that its end is the end of the recording) and as one file (every side with the turn-overs
// between them, against the whole release; side files are joined with 8-40 s of near-silence).
//
// With --stretch KIND, each album's last side alone is recorded with a stretch put into the middle
// of its last listed track: quiet25 and quiet40 (25 or 40 s of that track, from there and round
// again from its start, at 20 dB under its level over the side's own groove noise, then the track
// goes on), noise26 (26 s of the side's groove noise). A quiet stretch is music: no automatic stop
// may come in it. Groove noise that long is a silence: the recording should stop in it.
//
// live_probe_bench [CORPUS_DIR] [-v] [--jobs N] [--only side|file] [--stretch KIND] [-t LABEL]
// [--steady]; the folder defaults to $SONDREL_CORPUS. -v prints one line per recording; -t follows
// only the recording so labelled and prints its view every 5 s ("album003 side B", "album003 as
// one file"), with its gaps when LIVE_PROBE_GAPS is set. --steady paces the program as if every
// analysis took no time, so that the figures depend on the analysis alone and not on the machine's
// load: two builds compared so print the same figures when they decide alike.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/analysis/live.hpp"
#include "core/audio/decode.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "core/release/release.hpp"
#include "corpus_albums.hpp"
#include "corpus_truth.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace sondrel;
using bench::Interval;
using bench::truth_side;
using bench::TruthSide;

constexpr double kBlockSecs = 0.02;
// The program's cadence: the page's pause between a reply and its next status request, the
// shortest interval between two analyses and its share of the time they take, and the countdown.
constexpr double kPollPauseSecs = 0.1;
constexpr double kLiveIntervalFloorSecs = 0.2;
constexpr double kLiveIntervalPerCost = 10.0;
constexpr double kStopAfterSecs = 5.0;
constexpr double kSilenceAfterSecs = 60.0;
// The input's own noise once nothing plays, and between joined sides.
constexpr double kQuietAmplitude = 1e-4;  // -80 dBFS
// A side end this far before the side's last music is inside its music.
constexpr double kInsideMusicSecs = 1.0;
// A quiet stretch lies this far under the track it is put into.
constexpr float kStretchGain = 0.1f;  // -20 dB

// -t LABEL: the view every 5 s of that recording.
std::string g_trace;
// --steady: the cadence leaves out what the analyses cost.
bool g_steady = false;

enum class StretchKind { None, Quiet, Noise };

// A stretch of a recording file, or near-silence when `file` is empty. A stretch put into a side
// (`stretch`) plays `secs` of the file's music at kStretchGain over its groove noise (the frames
// [groove_from, groove_to) over and over), or the groove noise alone; the music is the track's
// (frames [music_from, music_to)) from `from` on, over and over.
struct Piece {
    fs::path file;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    double quiet_secs = 0.0;
    StretchKind stretch = StretchKind::None;
    double stretch_secs = 0.0;
    std::uint64_t groove_from = 0;
    std::uint64_t groove_to = 0;
    std::uint64_t music_from = 0;
    std::uint64_t music_to = 0;
};

Piece quiet_piece(double secs) {
    Piece piece;
    piece.quiet_secs = secs;
    return piece;
}

struct Case {
    std::string label;
    bool whole = false;  // recorded as one file
    std::vector<Piece> pieces;
    Release release;
    std::vector<TruthSide> sides;  // times in the recording
    // Where a stretch was put in, in the recording's seconds.
    std::optional<Interval> stretch;
    StretchKind stretch_kind = StretchKind::None;
};

struct Outcome {
    std::string label;
    bool whole = false;
    bool premature = false;             // finished said before the last sound
    double longest_premature = 0.0;     // seconds
    bool stopped_inside = false;        // the automatic stop came before the last sound
    double lost_secs = 0.0;             // music after that stop
    std::optional<double> to_finished;  // last sound to the first finished after it
    std::optional<double> to_stop;      // last sound to the automatic stop
    bool stopped_in_stretch = false;    // the automatic stop came inside the stretch put in
    long shown = 0;
    long shown_right = 0;
    bool listed = false;         // every track of the release has a listed length
    int sides_ended_inside = 0;  // sides ended over kInsideMusicSecs before their last sound
    double worst_inside = 0.0;
    long updates = 0;
    double seconds_in_update = 0.0;
};

AudioFormat format_of(const fs::path& file) {
    auto reader = open_recording(file);
    if (!reader) throw std::runtime_error(file.string() + ": " + reader.error().message());
    return (*reader)->format();
}

// The release's tracks of side `index` alone, as a release of its own.
Release side_release(const Release& release, std::size_t index) {
    const LiveView sides = update_live(Envelope{}, release, AnalysisOptions{});
    Release one = release;
    one.tracks.clear();
    for (const LiveTrack& track : sides.sides.at(index).tracks) {
        one.tracks.push_back(release.tracks.at(track.track));
    }
    return one;
}

std::uint64_t frame_at(double secs, const AudioFormat& format) {
    return std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::llround(std::max(secs, 0.0) * format.sample_rate)),
        format.frames);
}

void shift_after(TruthSide& side, double at, double secs) {
    const auto shift = [&](double& t) {
        if (t >= at) t += secs;
    };
    for (Interval& track : side.tracks) {
        shift(track.from);
        shift(track.to);
    }
    for (Interval& music : side.music) {
        shift(music.from);
        shift(music.to);
    }
    shift(side.music_end);
    shift(side.last_sound);
}

// The album's last side alone with a stretch of `kind` and `secs` put into its last listed track.
Case stretch_case(const fs::path& dir, StretchKind kind, double secs) {
    const ordered_json truth = bench::read_json(dir / "truth.json");
    const Release release = bench::album_release(dir);
    const double speed = truth["speed"].get<double>();
    const std::size_t last = truth["sides"].size() - 1;
    const ordered_json& side = truth["sides"][last];
    const fs::path file = dir / side["file"].get<std::string>();
    const AudioFormat format = format_of(file);
    const double offset = truth["whole_album"].get<bool>() ? side["offset"].get<double>() : 0.0;

    Case c;
    c.label = dir.filename().string() + " side " + side["name"].get<std::string>() + " stretched";
    c.release = side_release(release, last);
    c.stretch_kind = kind;
    TruthSide truth_of_side = truth_side(side, dir, speed, -offset);
    const Interval last_track = truth_of_side.tracks.back();
    const double at = (last_track.from + last_track.to) / 2.0;
    const std::uint64_t side_from = frame_at(offset, format);
    const std::uint64_t side_to = frame_at(offset + side["length"].get<double>(), format);
    const std::uint64_t cut = frame_at(offset + at, format);

    Piece stretch{.file = file, .from = cut, .stretch = kind, .stretch_secs = secs};
    stretch.music_from = frame_at(offset + last_track.from, format);
    stretch.music_to = std::max(frame_at(offset + last_track.to, format), cut + 1);
    // The run-out groove after the music, less its first second, is the side's groove noise.
    stretch.groove_from = frame_at(offset + truth_of_side.music_end + 1.0, format);
    stretch.groove_to = std::max(side_to, stretch.groove_from + 1);
    c.pieces.push_back({.file = file, .from = side_from, .to = cut});
    c.pieces.push_back(stretch);
    c.pieces.push_back({.file = file, .from = cut, .to = side_to});
    shift_after(truth_of_side, at, secs);
    if (kind == StretchKind::Quiet) truth_of_side.music.push_back({at, at + secs});
    c.sides.push_back(truth_of_side);
    c.stretch = Interval{at, at + secs};
    return c;
}

std::vector<Case> album_cases(const fs::path& dir) {
    const ordered_json truth = bench::read_json(dir / "truth.json");
    const Release release = bench::album_release(dir);
    const double speed = truth["speed"].get<double>();
    const bool whole_album = truth["whole_album"].get<bool>();
    const std::string album = dir.filename().string();
    const std::size_t side_count = truth["sides"].size();
    if (update_live(Envelope{}, release, AnalysisOptions{}).sides.size() != side_count) {
        throw std::runtime_error(album + ": the release's sides differ from the truth's");
    }

    std::vector<Case> cases;
    // Side by side.
    for (std::size_t i = 0; i < side_count; ++i) {
        const ordered_json& side = truth["sides"][i];
        const fs::path file = dir / side["file"].get<std::string>();
        const AudioFormat format = format_of(file);
        const double offset = side["offset"].get<double>();
        Case one;
        one.label = album + " side " + side["name"].get<std::string>();
        one.release = side_release(release, i);
        Piece piece{.file = file, .from = 0, .to = format.frames};
        if (whole_album) {
            piece.from = frame_at(offset, format);
            piece.to = frame_at(offset + side["length"].get<double>(), format);
        }
        one.pieces.push_back(piece);
        const double shift =
            -static_cast<double>(piece.from) / static_cast<double>(format.sample_rate);
        one.sides.push_back(truth_side(side, dir, speed, shift));
        cases.push_back(std::move(one));
    }

    // As one file.
    Case all;
    all.label = album + " as one file";
    all.whole = true;
    all.release = release;
    double at = 0.0;
    std::uint64_t seed = 0x9e3779b97f4a7c15ULL ^ truth["seed"].get<std::uint64_t>();
    for (std::size_t i = 0; i < side_count; ++i) {
        const ordered_json& side = truth["sides"][i];
        const fs::path file = dir / side["file"].get<std::string>();
        if (whole_album) {
            if (i == 0) {
                const AudioFormat format = format_of(file);
                all.pieces.push_back({.file = file, .from = 0, .to = format.frames});
            }
            all.sides.push_back(truth_side(side, dir, speed, 0.0));
            continue;
        }
        if (i > 0) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const double flip = 8.0 + 32.0 * static_cast<double>(seed >> 11) / 9007199254740992.0;
            all.pieces.push_back(quiet_piece(flip));
            at += flip;
        }
        const AudioFormat format = format_of(file);
        all.pieces.push_back({.file = file, .from = 0, .to = format.frames});
        all.sides.push_back(truth_side(side, dir, speed, at));
        at += static_cast<double>(format.frames) / static_cast<double>(format.sample_rate);
    }
    cases.push_back(std::move(all));
    return cases;
}

// Frames [from, to) of a recording, decoded.
std::vector<float> read_frames(const fs::path& file, std::uint64_t from, std::uint64_t to) {
    auto reader = open_recording(file);
    if (!reader) throw std::runtime_error(reader.error().message());
    if (auto sought = (*reader)->seek(from); !sought) {
        throw std::runtime_error(sought.error().message());
    }
    const std::uint16_t channels = (*reader)->format().channels;
    std::vector<float> samples;
    std::uint64_t left = to > from ? to - from : 0;
    while (left > 0) {
        auto read = (*reader)->read(std::min<std::uint64_t>(left, 65536));
        if (!read) throw std::runtime_error(read.error().message());
        if (read->is_end()) break;
        const std::size_t before = samples.size();
        append_decoded(*read, (*reader)->format(), samples);
        const std::uint64_t got = (samples.size() - before) / channels;
        if (got == 0) break;
        left -= std::min(left, got);
    }
    return samples;
}

// Feeds the pieces in blocks of `block_frames` frames; `sink` gets each block, false stops.
class Feeder {
public:
    Feeder(std::uint32_t rate, std::uint16_t channels) : m_rate(rate), m_channels(channels) {}

    template <typename Sink>
    bool feed(const Piece& piece, std::uint64_t block_frames, Sink&& sink) {
        std::vector<float> block;
        if (piece.stretch != StretchKind::None) return feed_stretch(piece, block_frames, sink);
        if (piece.file.empty()) {
            auto frames = static_cast<std::uint64_t>(piece.quiet_secs * m_rate);
            while (frames > 0) {
                const std::uint64_t n = std::min(frames, block_frames);
                quiet(n, block);
                if (!sink(block)) return false;
                frames -= n;
            }
            return true;
        }
        auto reader = open_recording(piece.file);
        if (!reader) throw std::runtime_error(reader.error().message());
        if (auto sought = (*reader)->seek(piece.from); !sought) {
            throw std::runtime_error(sought.error().message());
        }
        std::uint64_t left = piece.to - piece.from;
        while (left > 0) {
            auto read = (*reader)->read(std::min(left, block_frames));
            if (!read) throw std::runtime_error(read.error().message());
            if (read->is_end()) break;
            block.clear();
            append_decoded(*read, (*reader)->format(), block);
            const std::uint64_t got = block.size() / m_channels;
            if (got == 0) break;
            left -= std::min(left, got);
            if (!sink(block)) return false;
        }
        return true;
    }

    void quiet(std::uint64_t frames, std::vector<float>& block) {
        block.resize(frames * m_channels);
        for (float& sample : block) {
            m_noise = m_noise * 1664525u + 1013904223u;
            const double unit = static_cast<double>(m_noise >> 8) / 16777216.0 - 0.5;
            sample = static_cast<float>(kQuietAmplitude * 3.4641 * unit);  // RMS of the amplitude
        }
    }

private:
    template <typename Sink>
    bool feed_stretch(const Piece& piece, std::uint64_t block_frames, Sink&& sink) {
        const auto frames = static_cast<std::uint64_t>(piece.stretch_secs * m_rate);
        const std::vector<float> groove =
            read_frames(piece.file, piece.groove_from, piece.groove_to);
        if (groove.empty()) throw std::runtime_error("no run-out groove to take noise from");
        std::vector<float> music;
        std::size_t in_music = 0;
        if (piece.stretch == StretchKind::Quiet) {
            music = read_frames(piece.file, piece.music_from, piece.music_to);
            if (music.empty()) throw std::runtime_error("no track music to take a stretch from");
            in_music =
                static_cast<std::size_t>(piece.from - piece.music_from) * m_channels % music.size();
        }
        std::vector<float> block;
        std::size_t in_groove = 0;
        for (std::uint64_t done = 0; done < frames;) {
            const std::uint64_t n = std::min(frames - done, block_frames);
            block.assign(n * m_channels, 0.0f);
            for (std::size_t i = 0; i < block.size(); ++i) {
                float tone = 0.0f;
                if (!music.empty()) {
                    tone = kStretchGain * music[in_music];
                    in_music = (in_music + 1) % music.size();
                }
                block[i] = tone + groove[in_groove];
                in_groove = (in_groove + 1) % groove.size();
            }
            done += n;
            if (!sink(block)) return false;
        }
        return true;
    }

    std::uint32_t m_rate;
    std::uint16_t m_channels;
    std::uint32_t m_noise = 12345;
};

// The track of the side that plays at `t`, if any.
std::optional<std::size_t> truth_track(const TruthSide& side, double t) {
    for (std::size_t k = 0; k < side.tracks.size(); ++k) {
        if (side.tracks[k].from <= t && t < side.tracks[k].to) return k;
    }
    return std::nullopt;
}

// The track the view shows as playing: the last one of the current side started by `now`.
std::optional<std::size_t> shown_track(const LiveView& view) {
    if (view.waiting || view.finished || view.current >= view.sides.size()) return std::nullopt;
    const LiveSide& side = view.sides[view.current];
    std::optional<std::size_t> shown;
    for (std::size_t k = 0; k < side.tracks.size(); ++k) {
        if (side.tracks[k].start_secs && *side.tracks[k].start_secs <= view.recorded_secs)
            shown = k;
    }
    return shown;
}

double music_after(const std::vector<TruthSide>& sides, double t) {
    double lost = 0.0;
    for (const TruthSide& side : sides) {
        std::vector<Interval> music = side.music;
        std::sort(music.begin(), music.end(),
                  [](const Interval& a, const Interval& b) { return a.from < b.from; });
        double covered_to = t;
        for (const Interval& m : music) {
            const double from = std::max(m.from, covered_to);
            if (m.to > from) {
                lost += m.to - from;
                covered_to = m.to;
            }
        }
    }
    return lost;
}

void trace(const LiveView& view, double now) {
    std::printf("%8.1f current %zu%s%s gaps %zu:", now, view.current,
                view.waiting ? " waiting" : "", view.finished ? " finished" : "", view.gaps.size());
    for (const LiveSide& side : view.sides) {
        std::printf(" [%s %.1f-%.1f:", side.name.c_str(), side.start_secs.value_or(-1),
                    side.end_secs.value_or(-1));
        for (const LiveTrack& track : side.tracks) {
            std::printf(" %.1f%s", track.start_secs.value_or(-1), track.found ? "" : "?");
        }
        std::printf("]");
    }
    std::printf("\n");
    if (std::getenv("LIVE_PROBE_GAPS") != nullptr) {
        for (const Gap& gap : view.gaps) {
            std::printf("    gap %.2f-%.2f depth %.1f\n", gap.start, gap.end, gap.depth);
        }
    }
}

// The record screen as the program drives it: the cached view, when it was made, the interval
// before the next analysis, and the countdown to the automatic stop.
struct Screen {
    LiveAnalysis analysis;
    std::optional<LiveView> view;
    double live_at = 0.0;
    double interval = kLiveIntervalFloorSecs;
    std::optional<double> pending_stop;
    double next_poll = kPollPauseSecs;
};

Outcome run_case(const Case& c) {
    Outcome out;
    out.label = c.label;
    out.whole = c.whole;
    out.listed = std::ranges::all_of(c.release.tracks,
                                     [](const Track& track) { return track.duration.has_value(); });
    const Piece& first_file = *std::find_if(c.pieces.begin(), c.pieces.end(),
                                            [](const Piece& p) { return !p.file.empty(); });
    const AudioFormat format = format_of(first_file.file);
    const std::uint32_t rate = format.sample_rate;
    const std::uint16_t channels = format.channels;
    LiveEnvelope live;
    live_envelope_reset(live, rate, channels);
    const AnalysisOptions options{};
    const double last_sound = c.sides.back().last_sound;
    const auto block_frames = static_cast<std::uint64_t>(std::llround(kBlockSecs * rate));

    Screen screen;
    std::uint64_t frames_in = 0;
    std::optional<double> premature_from;
    bool stopped = false;
    std::vector<bool> ended_inside(c.sides.size(), false);
    double next_trace = 5.0;

    const auto analyse = [&](double now) {
        const Envelope envelope = live_envelope_snapshot(live);
        const auto t0 = std::chrono::steady_clock::now();
        screen.view = screen.analysis.update(envelope, c.release, options);
        const double cost =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out.seconds_in_update += cost;
        ++out.updates;
        const double paced = g_steady ? 0.0 : cost;
        screen.interval = std::max(kLiveIntervalFloorSecs, kLiveIntervalPerCost * paced);
        screen.live_at = now;
        screen.next_poll = now + paced + kPollPauseSecs;
    };
    // One status request at `now`: its reply, and whether the page stops the recording.
    const auto poll = [&](double now) {
        if (!screen.view || now - screen.live_at >= screen.interval) {
            analyse(now);
        } else {
            screen.next_poll = now + kPollPauseSecs;
        }
        // The stop is judged on a fresh analysis.
        if (screen.view->finished && screen.pending_stop && screen.live_at != now &&
            now - *screen.pending_stop >= kStopAfterSecs) {
            analyse(now);
        }
        const LiveView& view = *screen.view;
        if (!g_trace.empty() && c.label == g_trace && now >= next_trace) {
            trace(view, now);
            next_trace += 5.0;
        }

        // The track shown during music.
        for (std::size_t s = 0; s < c.sides.size(); ++s) {
            const auto playing = truth_track(c.sides[s], now);
            if (!playing) continue;
            ++out.shown;
            if (view.current == s && shown_track(view) == playing) ++out.shown_right;
        }
        // Sides ended inside their music.
        for (std::size_t s = 0; s < c.sides.size() && s < view.sides.size(); ++s) {
            const auto& end = view.sides[s].end_secs;
            if (!end || *end >= c.sides[s].last_sound - kInsideMusicSecs) continue;
            out.worst_inside = std::max(out.worst_inside, c.sides[s].last_sound - *end);
            if (!ended_inside[s]) ++out.sides_ended_inside;
            ended_inside[s] = true;
        }
        // Finished, and the automatic stop that follows it.
        if (view.finished && now < last_sound) {
            out.premature = true;
            if (!premature_from) premature_from = now;
            out.longest_premature = std::max(out.longest_premature, now - *premature_from);
        } else {
            premature_from.reset();
        }
        if (view.finished && now >= last_sound && !out.to_finished)
            out.to_finished = now - last_sound;
        if (!view.finished) {
            screen.pending_stop.reset();
            return false;
        }
        if (!screen.pending_stop) screen.pending_stop = now;
        if (now - *screen.pending_stop < kStopAfterSecs) return false;
        out.to_stop = now - last_sound;
        if (c.stretch && c.stretch->from <= now && now < c.stretch->to + 1.0) {
            out.stopped_in_stretch = true;
        }
        if (now < last_sound) {
            out.stopped_inside = true;
            out.lost_secs = music_after(c.sides, now);
        }
        return true;
    };

    const auto on_block = [&](const std::vector<float>& samples) {
        live_envelope_push(live, samples);
        frames_in += samples.size() / channels;
        const double now = static_cast<double>(frames_in) / rate;
        while (screen.next_poll <= now) {
            if (poll(screen.next_poll)) {
                stopped = true;
                return false;
            }
        }
        return true;
    };

    Feeder feeder(rate, channels);
    for (const Piece& piece : c.pieces) {
        if (!feeder.feed(piece, block_frames, on_block)) break;
    }
    if (!stopped) feeder.feed(quiet_piece(kSilenceAfterSecs), block_frames, on_block);
    return out;
}

std::string fmt_secs(double secs) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f s", secs);
    return text;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_totals(const char* title, const std::vector<Outcome>& outcomes, bool whole) {
    int count = 0, premature = 0, stopped_inside = 0, never_finished = 0, never_stopped = 0,
        ended_inside = 0;
    double longest = 0.0, lost = 0.0, worst_lost = 0.0, worst_inside = 0.0, in_update = 0.0;
    long shown = 0, right = 0, updates = 0, shown_listed = 0, right_listed = 0;
    std::vector<double> to_finished, to_stop;
    for (const Outcome& o : outcomes) {
        if (o.whole != whole) continue;
        ++count;
        premature += o.premature ? 1 : 0;
        longest = std::max(longest, o.longest_premature);
        stopped_inside += o.stopped_inside ? 1 : 0;
        lost += o.lost_secs;
        worst_lost = std::max(worst_lost, o.lost_secs);
        if (o.to_finished)
            to_finished.push_back(*o.to_finished);
        else if (!o.stopped_inside)
            ++never_finished;
        if (o.to_stop && !o.stopped_inside) to_stop.push_back(*o.to_stop);
        if (!o.to_stop) ++never_stopped;
        shown += o.shown;
        right += o.shown_right;
        if (o.listed) {
            shown_listed += o.shown;
            right_listed += o.shown_right;
        }
        ended_inside += o.sides_ended_inside;
        worst_inside = std::max(worst_inside, o.worst_inside);
        updates += o.updates;
        in_update += o.seconds_in_update;
    }
    if (count == 0) return;
    const auto max_of = [](const std::vector<double>& v) {
        return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
    };
    std::printf("%s: %d recordings\n", title, count);
    std::printf("  finished before the last sound: %d (longest run %.1f s)\n", premature, longest);
    std::printf(
        "  automatic stop before the last sound: %d, music it loses %.1f s (worst %.1f s)\n",
        stopped_inside, lost, worst_lost);
    std::printf("  sides ended over %.0f s inside their music: %d (worst %.1f s early)\n",
                kInsideMusicSecs, ended_inside, worst_inside);
    std::printf("  last sound to finished: median %.1f s, max %.1f s (never: %d)\n",
                median(to_finished), max_of(to_finished), never_finished);
    std::printf("  last sound to the automatic stop: median %.1f s, max %.1f s (never: %d)\n",
                median(to_stop), max_of(to_stop), never_stopped);
    const auto share = [](long part, long all) {
        return all == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(all);
    };
    std::printf(
        "  track shown right during music: %.1f %% of %ld statuses (%.1f %% where every track "
        "has a listed length)\n",
        share(right, shown), shown, share(right_listed, shown_listed));
    std::printf("  analyses: %ld, mean %.2f ms\n", updates,
                updates == 0 ? 0.0 : 1000.0 * in_update / static_cast<double>(updates));
}

void print_stretches(const std::vector<Outcome>& outcomes, const char* kind) {
    int stopped_inside = 0, in_stretch = 0;
    double lost = 0.0;
    for (const Outcome& o : outcomes) {
        stopped_inside += o.stopped_inside ? 1 : 0;
        in_stretch += o.stopped_in_stretch ? 1 : 0;
        lost += o.lost_secs;
    }
    std::printf("stretch %s put into %zu last sides:\n", kind, outcomes.size());
    std::printf("  automatic stop inside the stretch: %d\n", in_stretch);
    std::printf("  automatic stop before the last sound: %d, music it loses %.1f s\n",
                stopped_inside, lost);
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    fs::path corpus;
    unsigned jobs = 1;
    std::string only;
    std::string stretch;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-v") {
            verbose = true;
        } else if (arg == "--jobs" && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (arg == "-t" && i + 1 < argc) {
            g_trace = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--stretch" && i + 1 < argc) {
            stretch = argv[++i];
        } else if (arg == "--steady") {
            g_steady = true;
        } else {
            corpus = arg;
        }
    }
    StretchKind stretch_kind = StretchKind::None;
    double stretch_secs = 0.0;
    if (stretch == "quiet25" || stretch == "quiet40") {
        stretch_kind = StretchKind::Quiet;
        stretch_secs = stretch == "quiet25" ? 25.0 : 40.0;
    } else if (stretch == "noise26") {
        stretch_kind = StretchKind::Noise;
        stretch_secs = 26.0;
    } else if (!stretch.empty()) {
        std::fprintf(stderr, "--stretch takes quiet25, quiet40 or noise26\n");
        return 2;
    }
    const std::vector<fs::path> albums = sondrel::bench::corpus_albums(corpus);
    if (albums.empty()) {
        std::printf(
            "no corpus found (give its folder or set SONDREL_CORPUS; "
            "bench/live-probe-corpus builds one)\n");
        return 0;
    }

    std::vector<Case> cases;
    try {
        for (const fs::path& album : albums) {
            if (stretch_kind != StretchKind::None) {
                cases.push_back(stretch_case(album, stretch_kind, stretch_secs));
                continue;
            }
            for (Case& c : album_cases(album)) {
                if (only == "side" && c.whole) continue;
                if (only == "file" && !c.whole) continue;
                cases.push_back(std::move(c));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (!g_trace.empty()) {
        std::erase_if(cases, [](const Case& c) { return c.label != g_trace; });
    }
    // The longest recordings first, so that the workers finish together.
    std::stable_sort(cases.begin(), cases.end(),
                     [](const Case& a, const Case& b) { return a.whole && !b.whole; });

    std::vector<Outcome> outcomes(cases.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex print;
    const auto work = [&] {
        for (std::size_t i = next++; i < cases.size(); i = next++) {
            try {
                outcomes[i] = run_case(cases[i]);
            } catch (const std::exception& error) {
                std::lock_guard lock(print);
                std::fprintf(stderr, "%s: %s\n", cases[i].label.c_str(), error.what());
                failed = true;
                continue;
            }
            if (!verbose) continue;
            const Outcome& o = outcomes[i];
            const std::string finished =
                o.to_finished ? fmt_secs(*o.to_finished) : std::string("never");
            std::lock_guard lock(print);
            std::printf(
                "  %-34s finished %s%s, stop %s, lost %.1f s, track right %.1f %%%s\n",
                o.label.c_str(), finished.c_str(),
                o.premature ? (" (early, run " + fmt_secs(o.longest_premature) + ")").c_str() : "",
                o.to_stop ? fmt_secs(*o.to_stop).c_str() : "never", o.lost_secs,
                o.shown == 0
                    ? 100.0
                    : 100.0 * static_cast<double>(o.shown_right) / static_cast<double>(o.shown),
                o.sides_ended_inside > 0
                    ? (", " + std::to_string(o.sides_ended_inside) + " sides ended inside, worst " +
                       fmt_secs(o.worst_inside))
                          .c_str()
                    : "");
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < jobs; ++i) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    if (failed) return 1;

    std::printf("\n%zu albums in %s\n", albums.size(), corpus.c_str());
    if (stretch_kind != StretchKind::None) {
        print_stretches(outcomes, stretch.c_str());
        return 0;
    }
    print_totals("side by side", outcomes, false);
    print_totals("as one file", outcomes, true);
    return 0;
}
