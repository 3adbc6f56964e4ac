// How the live view behaves while a record is recorded, on a corpus of vinyl-like album sides with
// known truth (built by bench/live-probe-corpus): every recording is fed to the live envelope in
// 20 ms blocks as the recorder does, the view is asked for every 100 ms of audio, and the program's
// automatic stop (5 s after the view first says finished, called off when it stops saying so) is
// played along. After the recorded audio the input goes on delivering near-silence, as it does once
// the arm has lifted, until the stop or for at most a minute.
//
// Two ways of recording: side by side (each side alone, against a release of that side's tracks,
// so that its end is the end of the recording) and as one file (every side with the turn-overs
// between them, against the whole release; side files are joined with 8-40 s of near-silence).
//
// live_probe_bench [CORPUS_DIR] [-v] [--jobs N] [--only side|file] [-t LABEL]; the folder defaults
// to $SONDREL_CORPUS. -v prints one line per recording; -t follows only the recording so labelled and
// prints its view every 5 s ("album003 side B", "album003 as one file"), with its gaps when
// LIVE_PROBE_GAPS is set.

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

#include "corpus_albums.hpp"
#include "corpus_truth.hpp"
#include "core/analysis/live.hpp"
#include "core/audio/decode.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "core/release/release.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace sondrel;
using bench::Interval;
using bench::truth_side;
using bench::TruthSide;

constexpr double kBlockSecs = 0.02;
constexpr int kBlocksPerUpdate = 5;
constexpr double kStopAfterSecs = 5.0;
constexpr double kSilenceAfterSecs = 60.0;
// The input's own noise once nothing plays, and between joined sides.
constexpr double kQuietAmplitude = 1e-4;  // -80 dBFS
// A side end this far before the side's last music is inside its music.
constexpr double kInsideMusicSecs = 5.0;

// -t LABEL: the view every 5 s of that recording.
std::string g_trace;

// A stretch of a recording file, or near-silence when `file` is empty.
struct Piece {
    fs::path file;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    double quiet_secs = 0.0;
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
};

struct Outcome {
    std::string label;
    bool whole = false;
    bool premature = false;             // finished said before the last music ended
    double longest_premature = 0.0;     // seconds
    bool stopped_inside = false;        // the automatic stop fired before the last music ended
    double lost_secs = 0.0;             // music after that stop
    std::optional<double> to_finished;  // last music to the first finished after it
    std::optional<double> to_stop;      // last music to the automatic stop
    long shown = 0;
    long shown_right = 0;
    bool listed = false;         // every track of the release has a listed length
    int sides_ended_inside = 0;  // sides other than the last ended inside their music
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
            const auto frame = [&](double secs) {
                return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::llround(
                                                   std::max(secs, 0.0) * format.sample_rate)),
                                               format.frames);
            };
            piece.from = frame(offset);
            piece.to = frame(offset + side["length"].get<double>());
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

// Feeds the pieces in blocks of `block_frames` frames; `sink` gets each block, false stops.
class Feeder {
public:
    Feeder(std::uint32_t rate, std::uint16_t channels) : m_rate(rate), m_channels(channels) {}

    template <typename Sink>
    bool feed(const Piece& piece, std::uint64_t block_frames, Sink&& sink) {
        std::vector<float> block;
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
    LiveAnalysis analysis;
    const AnalysisOptions options{};
    const double last_music = c.sides.back().music_end;
    const auto block_frames = static_cast<std::uint64_t>(std::llround(kBlockSecs * rate));

    int blocks = 0;
    std::optional<double> pending;
    std::optional<double> premature_from;
    bool stopped = false;
    std::vector<bool> ended_inside(c.sides.size(), false);
    const auto on_block = [&](const std::vector<float>& samples) {
        live_envelope_push(live, samples);
        if (++blocks % kBlocksPerUpdate != 0) return true;
        const Envelope envelope = live_envelope_snapshot(live);
        const auto t0 = std::chrono::steady_clock::now();
        const LiveView view = analysis.update(envelope, c.release, options);
        out.seconds_in_update +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++out.updates;
        const double now = view.recorded_secs;
        if (!g_trace.empty() && c.label == g_trace && std::fmod(now, 5.0) < 0.05) {
            std::printf("%8.1f current %zu%s%s gaps %zu:", now, view.current,
                        view.waiting ? " waiting" : "", view.finished ? " finished" : "",
                        view.gaps.size());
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

        // The track shown during music.
        for (std::size_t s = 0; s < c.sides.size(); ++s) {
            const auto playing = truth_track(c.sides[s], now);
            if (!playing) continue;
            ++out.shown;
            if (view.current == s && shown_track(view) == playing) ++out.shown_right;
        }
        // Sides ended inside their music.
        for (std::size_t s = 0; s + 1 < c.sides.size() && s < view.sides.size(); ++s) {
            const auto& end = view.sides[s].end_secs;
            if (!end || *end >= c.sides[s].music_end - kInsideMusicSecs) continue;
            out.worst_inside = std::max(out.worst_inside, c.sides[s].music_end - *end);
            if (!ended_inside[s]) ++out.sides_ended_inside;
            ended_inside[s] = true;
        }
        // Finished, and the automatic stop that follows it.
        if (view.finished && now < last_music) {
            out.premature = true;
            if (!premature_from) premature_from = now;
            out.longest_premature = std::max(out.longest_premature, now - *premature_from);
        } else {
            premature_from.reset();
        }
        if (view.finished && now >= last_music && !out.to_finished)
            out.to_finished = now - last_music;
        if (!view.finished) {
            pending.reset();
            return true;
        }
        if (!pending) pending = now;
        if (now - *pending < kStopAfterSecs) return true;
        stopped = true;
        out.to_stop = now - last_music;
        if (now < last_music) {
            out.stopped_inside = true;
            out.lost_secs = music_after(c.sides, now);
        }
        return false;
    };

    Feeder feeder(rate, channels);
    for (const Piece& piece : c.pieces) {
        if (!feeder.feed(piece, block_frames, on_block)) break;
    }
    if (!stopped) feeder.feed(quiet_piece(kSilenceAfterSecs), block_frames, on_block);
    return out;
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
    std::printf("  finished before the last music: %d (longest run %.1f s)\n", premature, longest);
    std::printf(
        "  automatic stop before the last music: %d, music it loses %.1f s (worst %.1f s)\n",
        stopped_inside, lost, worst_lost);
    std::printf("  last music to finished: median %.1f s, max %.1f s (never: %d)\n",
                median(to_finished), max_of(to_finished), never_finished);
    std::printf("  last music to the automatic stop: median %.1f s, max %.1f s (never: %d)\n",
                median(to_stop), max_of(to_stop), never_stopped);
    const auto share = [](long part, long all) {
        return all == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(all);
    };
    std::printf(
        "  track shown right during music: %.1f %% of %ld updates (%.1f %% where every track "
        "has a listed length)\n",
        share(right, shown), shown, share(right_listed, shown_listed));
    if (whole) {
        std::printf(
            "  sides other than the last ended inside their music: %d (worst %.1f s early)\n",
            ended_inside, worst_inside);
    }
    std::printf("  update_live: %ld calls, mean %.2f ms\n", updates,
                updates == 0 ? 0.0 : 1000.0 * in_update / static_cast<double>(updates));
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    fs::path corpus;
    unsigned jobs = 1;
    std::string only;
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
        } else {
            corpus = arg;
        }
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
            for (Case& c : album_cases(album)) {
                if (only == "side" && c.whole) continue;
                if (only == "file" && !c.whole) continue;
                if (!g_trace.empty() && c.label != g_trace) continue;
                cases.push_back(std::move(c));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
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
            std::lock_guard lock(print);
            std::printf(
                "  %-26s finished %s%s, stop %s, lost %.1f s, track right %.1f %%%s\n",
                o.label.c_str(),
                o.to_finished ? ("+" + std::to_string(*o.to_finished).substr(0, 5) + " s").c_str()
                              : "never",
                o.premature
                    ? (" (early, run " + std::to_string(o.longest_premature).substr(0, 5) + " s)")
                          .c_str()
                    : "",
                o.to_stop ? ("+" + std::to_string(*o.to_stop).substr(0, 6) + " s").c_str()
                          : "never",
                o.lost_secs,
                o.shown == 0
                    ? 100.0
                    : 100.0 * static_cast<double>(o.shown_right) / static_cast<double>(o.shown),
                o.sides_ended_inside > 0
                    ? (", " + std::to_string(o.sides_ended_inside) + " sides ended inside").c_str()
                    : "");
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < jobs; ++i) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    if (failed) return 1;

    std::printf("\n%zu albums in %s\n", albums.size(), corpus.c_str());
    print_totals("side by side", outcomes, false);
    print_totals("as one file", outcomes, true);
    return 0;
}
