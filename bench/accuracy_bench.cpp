// Accuracy of the analysis on a corpus of vinyl-like album sides with known truth (built by
// bench/accuracy-corpus): every album is loaded and analysed through the program's own code with
// default options, and its cuts, trims and hidden audio are judged against the truth.
//
// accuracy_bench [CORPUS_DIR] [-v]; the folder defaults to $SONDREL_CORPUS. -v lists every cut more
// than 50 ms off or flagged (with the doubts kept on it), every stretch of music in no track and
// every side end that keeps run-out. The row "listed" repeats "with gap" for the sides whose every
// track has a listed length. With ACCURACY_ALL set it lists every cut, with ACCURACY_GAPS the gaps
// of every side (with the sound's levels around them) and with ACCURACY_TRACKS every track.
//
// Today's figures are printed beside the baseline bench/accuracy-baseline.txt holds for the
// corpus's folder name, where it holds one; --baseline-lines prints today's figures as lines of
// that file instead. --dump prints everything the analysis decides about each album
// (boundary_dump.hpp) in place of the figures, to compare two builds with diff. Every doubt the
// placement kept on a cut is listed with the right and the wrong cuts carrying it, and how many of
// each are flagged.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "boundary_dump.hpp"
#include "core/analysis/analyze.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/release/release.hpp"
#include "corpus_albums.hpp"
#include "corpus_truth.hpp"
#include "support/quiet_stubs.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using sondrel::bench::Interval;
using sondrel::bench::read_json;

constexpr double kRight = 0.05;
constexpr double kWrong = 0.25;
constexpr double kNear = 1.0;
// A side end this far past the last music keeps run-out groove.
constexpr double kRunOutKept = 1.0;

struct Tally {
    int boundaries = 0;
    int within_right = 0;
    int within_wrong = 0;
    int within_near = 0;
    int wrong = 0;
    int wrong_unflagged = 0;
    int right = 0;
    int right_flagged = 0;

    void add(double distance, bool flagged) {
        ++boundaries;
        if (distance <= kRight) {
            ++within_right;
            ++right;
            if (flagged) ++right_flagged;
        }
        if (distance <= kWrong) ++within_wrong;
        if (distance <= kNear) ++within_near;
        if (distance > kWrong) {
            ++wrong;
            if (!flagged) ++wrong_unflagged;
        }
    }
};

// How the cuts carrying one doubt came out: right (within 50 ms) or wrong (over 250 ms off), and
// of those how many it left flagged.
struct DoubtTally {
    int right = 0;
    int right_flagged = 0;
    int wrong = 0;
    int wrong_flagged = 0;
};

struct Totals {
    std::map<std::string, Tally> by_kind;
    std::array<DoubtTally, sondrel::kDoubtCount> by_doubt{};
    Tally with_gap;
    Tally listed;  // boundaries with a gap on sides whose every track has a listed length
    Tally all;
    double lost_secs = 0.0;
    double lost_unwarned_secs = 0.0;
    int sides = 0;
    int missing_sides = 0;
    int starts_late = 0;  // the side starts after its first note
    int starts_early = 0;
    double lead_kept_secs = 0.0;
    int ends_early = 0;  // the side ends before its last note
    int ends_late = 0;   // run-out kept
    double run_out_kept_secs = 0.0;
    double load_secs = 0.0;
    double analyze_secs = 0.0;
};

std::string boundary_kind(const ordered_json& side, std::size_t k) {
    const ordered_json& before = side["tracks"][k - 1];
    const ordered_json& after = side["tracks"][k];
    if (side["live"].get<bool>()) return "applause";
    const double gap = after["file_start"].get<double>() - before["file_end"].get<double>();
    if (gap < 0.0) return "segue";
    const std::string next = after["kind"];
    const std::string prev = before["kind"];
    if (next == "fadein") return "fadein";
    if (prev == "fadeout") return "fadeout";
    for (const char* kind : {"quiet", "interlude", "pause"}) {
        if (next == kind || prev == kind) return kind;
    }
    return gap < 1.15 ? "short gap" : "normal";
}

// Without listed lengths a cut is sure only where the gaps alone leave no doubt of which boundary
// it is, so most cuts there are flagged; the row of such sides shows how the flags read elsewhere.
bool every_length_listed(const sondrel::Release& release, const std::string& side) {
    bool any = false;
    for (const sondrel::Track& track : release.tracks) {
        if (!track.position.starts_with(side)) continue;
        any = true;
        if (!track.duration) return false;
    }
    return any;
}

double distance_to(double t, double lo, double hi) {
    if (t < lo) return lo - t;
    if (t > hi) return t - hi;
    return 0.0;
}

// Length of `music` outside every interval of `cover`.
double uncovered(Interval music, std::vector<Interval> cover) {
    std::sort(cover.begin(), cover.end(),
              [](const Interval& a, const Interval& b) { return a.from < b.from; });
    double lost = 0.0;
    double at = music.from;
    for (const Interval& c : cover) {
        if (c.to <= at) continue;
        if (c.from >= music.to) break;
        if (c.from > at) lost += std::min(c.from, music.to) - at;
        at = std::max(at, c.to);
        if (at >= music.to) break;
    }
    if (at < music.to) lost += music.to - at;
    return lost;
}

// What the program prints: the figures, the figures as baseline lines, or every album's dump.
enum class Output { figures, baseline_lines, dump };

void judge_album(const fs::path& dir, Totals& totals, bool verbose, Output output) {
    const ordered_json truth = read_json(dir / "truth.json");
    const std::string album = dir.filename().string();
    std::vector<fs::path> files;
    for (const ordered_json& side : truth["sides"]) {
        const fs::path file = dir / side["file"].get<std::string>();
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }

    sondrel::test::QuietSink sink;
    const auto t0 = std::chrono::steady_clock::now();
    auto loaded = sondrel::analyze_files(files, sink);
    const auto t1 = std::chrono::steady_clock::now();
    if (!loaded) throw std::runtime_error(album + ": " + loaded.error().message());
    const sondrel::Release release = sondrel::bench::album_release(dir);
    const auto t2 = std::chrono::steady_clock::now();
    auto analysis = sondrel::analyze_recordings(*loaded, release, sondrel::AnalysisOptions{});
    const auto t3 = std::chrono::steady_clock::now();
    if (!analysis) throw std::runtime_error(album + ": " + analysis.error().message());
    totals.load_secs += std::chrono::duration<double>(t1 - t0).count();
    totals.analyze_secs += std::chrono::duration<double>(t3 - t2).count();
    if (output == Output::dump) {
        sondrel::bench::dump_album(album, *loaded, release, *analysis);
        return;
    }

    // What ends up in some track file, per recording, and what a warning points at.
    std::map<std::size_t, std::vector<Interval>> covered;
    std::map<std::size_t, std::vector<Interval>> warned;
    for (const sondrel::SideAnalysis& side : analysis->sides) {
        for (const sondrel::TrackAnalysis& track : side.tracks) {
            if (std::getenv("ACCURACY_TRACKS") != nullptr) {
                std::printf("    track %s %.2f-%.2f\n", track.position.c_str(), track.start_secs,
                            track.end_secs);
            }
            covered[side.recording].push_back({track.start_secs, track.end_secs});
        }
        // Audible hidden audio is written as a track from the side's end, the gap before it
        // included; quiet hidden audio is only named in a warning.
        if (side.hidden_audio && side.hidden_audio->quiet) {
            warned[side.recording].push_back(
                {side.hidden_audio->start_secs, side.hidden_audio->end_secs});
        } else if (side.hidden_audio) {
            covered[side.recording].push_back({side.end_secs, side.hidden_audio->end_secs});
        }
        // A moved or doubtful start marks the first track for review.
        if (!side.tracks.empty() && side.tracks.front().needs_review) {
            warned[side.recording].push_back({side.start_secs - 60.0, side.start_secs});
        }
    }

    for (const ordered_json& truth_side : truth["sides"]) {
        ++totals.sides;
        const std::string name = truth_side["name"];
        const std::size_t recording = static_cast<std::size_t>(
            std::find(files.begin(), files.end(), dir / truth_side["file"].get<std::string>()) -
            files.begin());
        const ordered_json& tracks = truth_side["tracks"];
        const sondrel::bench::TruthSide side_truth =
            sondrel::bench::truth_side(truth_side, dir, truth["speed"].get<double>());
        // The last track's file may end in silence or a decay below the music level; the run-out
        // is measured from the file's end, an early end from the last note.
        const double music_end = side_truth.music_end;
        double last_note = 0.0;
        for (const Interval& m : side_truth.music) last_note = std::max(last_note, m.to);
        const double first_onset = tracks.front()["onset"].get<double>();
        for (const Interval& m : side_truth.music) {
            const double lost = uncovered(m, covered[recording]);
            std::vector<Interval> told = covered[recording];
            told.insert(told.end(), warned[recording].begin(), warned[recording].end());
            const double unwarned = uncovered(m, told);
            totals.lost_secs += lost;
            totals.lost_unwarned_secs += unwarned;
            if (verbose && lost > 0.3) {
                std::printf("  %s side %s: music %.2f-%.2f, %.2f s in no track%s\n", album.c_str(),
                            name.c_str(), m.from, m.to, lost, unwarned > 0.3 ? " UNWARNED" : "");
            }
        }

        auto found = std::find_if(analysis->sides.begin(), analysis->sides.end(),
                                  [&](const sondrel::SideAnalysis& s) { return s.name == name; });
        if (found == analysis->sides.end()) {
            ++totals.missing_sides;
            for (std::size_t k = 1; k < tracks.size(); ++k) {
                totals.by_kind[boundary_kind(truth_side, k)].add(1e9, true);
                totals.all.add(1e9, true);
            }
            continue;
        }
        const sondrel::SideAnalysis& side = *found;
        const bool listed = every_length_listed(release, name);
        if (std::getenv("ACCURACY_GAPS") != nullptr) {
            for (const sondrel::Gap& gap : analysis->recordings[side.recording].gaps) {
                if (gap.start > side.start_secs && gap.end < side.end_secs) {
                    std::printf(
                        "    %s side %s gap %.2f-%.2f (%.2f s) depth %.1f, sound %.1f/%.1f dB",
                        album.c_str(), name.c_str(), gap.start, gap.end, gap.end - gap.start,
                        gap.depth, gap.before_db, gap.after_db);
                    if (gap.above_floor_db) {
                        std::printf(", noise %.1f dB (floor +%.1f)", gap.noise_db,
                                    *gap.above_floor_db);
                    }
                    std::printf("%s\n", gap.end_uncertain ? " end uncertain" : "");
                }
            }
        }

        // Extents.
        const double start_error = side.start_secs - first_onset;
        if (start_error > kRight) ++totals.starts_late;
        if (start_error < -2.0) {
            ++totals.starts_early;
            totals.lead_kept_secs += -start_error;
        }
        double end = side.end_secs;
        if (side.hidden_audio && !side.hidden_audio->quiet) end = side.hidden_audio->end_secs;
        const double end_error = end - music_end;
        const bool ends_early = end < last_note - kRight;
        if (ends_early) ++totals.ends_early;
        if (end_error > kRunOutKept) {
            ++totals.ends_late;
            totals.run_out_kept_secs += end_error;
        }
        if (verbose && (end_error > kRunOutKept || ends_early || start_error > kRight)) {
            std::printf(
                "  %s side %s: start %.2f (first note %.2f), end %.2f (last note %.2f, "
                "run-out from %.2f)\n",
                album.c_str(), name.c_str(), side.start_secs, first_onset, end, last_note,
                music_end);
        }

        for (std::size_t k = 1; k < tracks.size(); ++k) {
            const double lo = tracks[k - 1]["music_end"].get<double>();
            const double hi = tracks[k]["onset"].get<double>();
            const std::string kind = boundary_kind(truth_side, k);
            double distance = 1e9;
            bool flagged = true;
            double secs = -1.0;
            double confidence = 0.0;
            if (k - 1 < side.cuts.size()) {
                secs = side.cuts[k - 1].secs;
                confidence = side.cuts[k - 1].confidence;
                flagged = side.cuts[k - 1].flagged;
                distance = distance_to(secs, std::min(lo, hi), std::max(lo, hi));
            }
            totals.by_kind[kind].add(distance, flagged);
            totals.all.add(distance, flagged);
            if (k - 1 < side.cuts.size()) {
                for (const sondrel::Doubt doubt : side.cuts[k - 1].doubts.list()) {
                    DoubtTally& tally = totals.by_doubt[static_cast<std::size_t>(doubt)];
                    if (distance <= kRight) {
                        ++tally.right;
                        if (flagged) ++tally.right_flagged;
                    } else if (distance > kWrong) {
                        ++tally.wrong;
                        if (flagged) ++tally.wrong_flagged;
                    }
                }
            }
            if (kind != "segue") totals.with_gap.add(distance, flagged);
            if (kind != "segue" && listed) totals.listed.add(distance, flagged);
            if (verbose &&
                (distance > kRight || flagged || std::getenv("ACCURACY_ALL") != nullptr)) {
                std::string doubts;
                if (k - 1 < side.cuts.size()) {
                    for (const sondrel::Doubt doubt : side.cuts[k - 1].doubts.list()) {
                        doubts += ' ';
                        doubts += sondrel::doubt_name(doubt);
                    }
                }
                std::printf(
                    "  %s side %s cut %zu (%s): %.2f in truth %.2f-%.2f, off %.2f, "
                    "confidence %.2f%s%s\n",
                    album.c_str(), name.c_str(), k, kind.c_str(), secs, lo, hi, distance,
                    confidence, flagged ? " flagged" : "", doubts.c_str());
            }
        }
    }
}

double percent(int part, int whole) {
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

void print_row(const std::string& label, const Tally& t) {
    std::printf("%-10s %5d  %5.1f%%  %5.1f%%  %5.1f%%  %5d  %5d  %5d  %5d (%4.1f%%)\n",
                label.c_str(), t.boundaries, percent(t.within_right, t.boundaries),
                percent(t.within_wrong, t.boundaries), percent(t.within_near, t.boundaries),
                t.wrong, t.wrong_unflagged, t.right, t.right_flagged,
                percent(t.right_flagged, t.right));
}

// The rows a baseline keeps, by the names its lines give them.
struct BaselineRow {
    const char* key;
    const char* label;
    Tally Totals::*tally;
};
constexpr BaselineRow kBaselineRows[] = {{"with-gap", "with gap", &Totals::with_gap},
                                         {"listed", "  listed", &Totals::listed},
                                         {"all", "all", &Totals::all}};

// The baseline's figures for the set `name`: each row's tally, and the music in no track (all of
// it, and without a warning).
struct Baseline {
    std::map<std::string, Tally> rows;
    std::optional<std::pair<double, double>> lost;
};

// Lines "SET ROW boundaries within50 within250 within1s wrong unflagged right flagged" and
// "SET lost SECS UNWARNED_SECS"; '#' starts a comment.
Baseline read_baseline(const fs::path& file, const std::string& name) {
    Baseline baseline;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string set;
        std::string row;
        if (!(words >> set >> row) || set.starts_with('#') || set != name) continue;
        if (row == "lost") {
            double secs = 0.0;
            double unwarned = 0.0;
            if (words >> secs >> unwarned) baseline.lost = std::pair{secs, unwarned};
            continue;
        }
        Tally t;
        if (words >> t.boundaries >> t.within_right >> t.within_wrong >> t.within_near >> t.wrong >>
            t.wrong_unflagged >> t.right >> t.right_flagged) {
            baseline.rows[row] = t;
        }
    }
    return baseline;
}

void print_baseline_lines(const std::string& name, const Totals& totals) {
    for (const BaselineRow& row : kBaselineRows) {
        const Tally& t = totals.*row.tally;
        std::printf("%s %s %d %d %d %d %d %d %d %d\n", name.c_str(), row.key, t.boundaries,
                    t.within_right, t.within_wrong, t.within_near, t.wrong, t.wrong_unflagged,
                    t.right, t.right_flagged);
    }
    std::printf("%s lost %.1f %.1f\n", name.c_str(), totals.lost_secs, totals.lost_unwarned_secs);
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    Output output = Output::figures;
    fs::path corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-v") {
            verbose = true;
        } else if (arg == "--dump") {
            output = Output::dump;
        } else if (arg == "--baseline-lines") {
            output = Output::baseline_lines;
        } else {
            corpus = arg;
        }
    }
    const std::vector<fs::path> albums = sondrel::bench::corpus_albums(corpus);
    if (albums.empty()) {
        std::printf(
            "no corpus found (give its folder or set SONDREL_CORPUS; "
            "bench/accuracy-corpus builds one)\n");
        return 0;
    }

    Totals totals;
    for (const fs::path& album : albums) {
        try {
            judge_album(album, totals, verbose, output);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }

    const std::string name = albums.front().parent_path().filename().string();
    if (output == Output::dump) return 0;
    if (output == Output::baseline_lines) {
        print_baseline_lines(name, totals);
        return 0;
    }
    const Baseline baseline =
        read_baseline(fs::path(SONDREL_BENCH_DIR) / "accuracy-baseline.txt", name);
    std::printf("\n%zu albums, %d sides (%d not found) in %s\n", albums.size(), totals.sides,
                totals.missing_sides, corpus.c_str());
    std::printf("%-10s %5s  %6s  %6s  %6s  %5s  %5s  %5s  %s\n", "boundary", "count", "50ms",
                "250ms", "1s", "wrong", "unflg", "right", "right flagged");
    for (const auto& [kind, tally] : totals.by_kind) print_row(kind, tally);
    for (const BaselineRow& row : kBaselineRows) {
        print_row(row.label, totals.*row.tally);
        const auto before = baseline.rows.find(row.key);
        if (before != baseline.rows.end()) print_row("  baseline", before->second);
    }
    std::printf("%-24s %6s %8s %6s %8s\n", "doubt", "right", "flagged", "wrong", "flagged");
    for (std::size_t i = 0; i < sondrel::kDoubtCount; ++i) {
        const DoubtTally& t = totals.by_doubt[i];
        if (t.right + t.wrong == 0) continue;
        std::printf("%-24s %6d %8d %6d %8d\n",
                    std::string(sondrel::doubt_name(static_cast<sondrel::Doubt>(i))).c_str(),
                    t.right, t.right_flagged, t.wrong, t.wrong_flagged);
    }
    std::printf("music in no track: %.1f s, of which without a warning: %.1f s\n", totals.lost_secs,
                totals.lost_unwarned_secs);
    if (baseline.lost) {
        std::printf("  baseline: %.1f s, of which without a warning: %.1f s\n",
                    baseline.lost->first, baseline.lost->second);
    }
    std::printf("side starts after the first note: %d; more than 2 s before it: %d (%.1f s)\n",
                totals.starts_late, totals.starts_early, totals.lead_kept_secs);
    std::printf("side ends before the last note: %d; keeping over %.0f s of run-out: %d (%.1f s)\n",
                totals.ends_early, kRunOutKept, totals.ends_late, totals.run_out_kept_secs);
    std::printf("loading %.2f s, analysing against the releases %.3f s\n", totals.load_secs,
                totals.analyze_secs);
    return 0;
}
