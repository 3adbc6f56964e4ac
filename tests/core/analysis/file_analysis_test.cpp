#include "core/analysis/file_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/audio/decode.hpp"
#include "core/util/assert.hpp"
#include "support/audio_bytes.hpp"
#include "support/bytes.hpp"
#include "support/run.hpp"
#include "support/side_levels.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Writes a recording with sox: `sox -D -R <format> -n <format> path <effects...>`.
fs::path sox_file(const test::TempDir& dir, const std::string& name,
                  std::vector<std::string> format, std::vector<std::string> effects) {
    const fs::path path = dir / name;
    // The format on both sides keeps sox from resampling, so sample counts hold exactly.
    std::vector<std::string> argv = {"sox", "-D", "-R"};
    argv.insert(argv.end(), format.begin(), format.end());
    argv.push_back("-n");
    argv.insert(argv.end(), format.begin(), format.end());
    argv.push_back(path.string());
    argv.insert(argv.end(), effects.begin(), effects.end());
    test::run_ok(argv);
    return path;
}

// Mono 16-bit silence of `frames` frames at 44100 Hz.
fs::path silence_file(const test::TempDir& dir, const std::string& name, std::uint64_t frames) {
    return sox_file(dir, name, {"-r", "44100", "-c", "1", "-b", "16"},
                    {"trim", "0", std::to_string(frames) + "s"});
}

// Keeps every report; cancelling follows `cancel`.
class RecordingSink : public ProgressSink {
public:
    void report(Progress progress) override {
        std::lock_guard lock(m_mutex);
        reports.push_back(std::get<Progress::Reading>(progress.value));
    }
    bool cancelled() override {
        ++cancel_checks;
        return cancel.load();
    }
    std::vector<Progress::Reading> of_file(std::uint64_t file) const {
        std::vector<Progress::Reading> result;
        for (const auto& r : reports)
            if (r.file == file) result.push_back(r);
        return result;
    }

    std::vector<Progress::Reading> reports;
    std::atomic<bool> cancel = false;
    std::atomic<int> cancel_checks = 0;

private:
    std::mutex m_mutex;
};

TEST(AnalyzeFiles, RefusesAnEmptyList) {
    RecordingSink sink;
    auto loaded = analyze_files({}, sink);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), AnalyzeError::Kind::NoFiles);
    EXPECT_EQ(loaded.error().message(), "no files given");
}

TEST(AnalyzeFiles, AnalysesEveryFileInPathOrder) {
    test::TempDir dir;
    const std::vector<fs::path> paths = {
        sox_file(dir, "b side.wav", {"-r", "48000", "-c", "2", "-b", "24"},
                 {"synth", "3", "pinknoise", "vol", "0.5", "pad", "1", "1"}),
        sox_file(dir, "a.wav", {"-r", "44100", "-c", "1", "-b", "16"},
                 {"synth", "0.5", "sine", "440"}),
    };
    RecordingSink sink;
    auto loaded = analyze_files(paths, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->files, paths);
    ASSERT_EQ(loaded->analyses.size(), 2u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        auto alone = analyze_file(paths[i], [](double) { return true; });
        ASSERT_TRUE(alone);
        EXPECT_EQ(loaded->analyses[i], *alone);
    }
    const FileAnalysis& first = loaded->analyses[0];
    EXPECT_EQ(first.format.sample_rate, 48000u);
    EXPECT_EQ(first.format.frames, 5u * 48000);
    EXPECT_EQ(first.envelope.levels.size(), 500u);
    EXPECT_EQ(first.silent.size(), 500u);
    EXPECT_EQ(first.stats, median_stats(first.envelope));
    ASSERT_EQ(first.gaps.size(), 2u);  // the padding before and after the noise
    EXPECT_DOUBLE_EQ(first.gaps[0].start, 0.0);
    EXPECT_DOUBLE_EQ(first.gaps[0].end, 1.0);
    EXPECT_DOUBLE_EQ(first.gaps[1].start, 4.0);
    EXPECT_DOUBLE_EQ(first.gaps[1].end, 5.0);

    // Files of one block report once, with their own index and name.
    const auto second = sink.of_file(1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], (Progress::Reading{1, 2, "a.wav", 1.0}));
    ASSERT_FALSE(sink.of_file(0).empty());
    EXPECT_EQ(sink.of_file(0).back(), (Progress::Reading{0, 2, "b side.wav", 1.0}));
}

TEST(AnalyzeFiles, ProgressRisesByWholePercents) {
    // 150 blocks: floor(100 k / 150) takes every value 0..100, some twice.
    test::TempDir dir;
    const std::vector<fs::path> paths = {silence_file(dir, "long.wav", 150 * 65536),
                                         silence_file(dir, "short.wav", 3 * 65536)};
    RecordingSink sink;
    ASSERT_TRUE(analyze_files(paths, sink));
    const auto reports = sink.of_file(0);
    ASSERT_EQ(reports.size(), 101u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(static_cast<std::uint64_t>(100.0 * reports[i].fraction), i);
        EXPECT_EQ(reports[i].of, 2u);
        EXPECT_EQ(reports[i].name, "long.wav");
    }
    EXPECT_EQ(reports.back().fraction, 1.0);
    EXPECT_EQ(sink.of_file(1).size(), 3u);
    EXPECT_EQ(sink.cancel_checks.load(), 153);  // asked after every block
}

TEST(AnalyzeFiles, ReportsAFileOfNoFramesAsEmpty) {
    test::TempDir dir;
    const fs::path path = dir / "empty.wav";
    test::wav_file({}, {}).write_to(path);
    RecordingSink sink;
    auto loaded = analyze_files(std::vector<fs::path>{path}, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    const FileAnalysis& analysis = loaded->analyses[0];
    EXPECT_TRUE(analysis.envelope.levels.empty());
    EXPECT_TRUE(analysis.gaps.empty());
    EXPECT_EQ(analysis.stats, (LevelStats{-120.0F, -120.0F, -130.0F}));
    EXPECT_TRUE(sink.reports.empty());
}

TEST(AnalyzeFiles, FirstFailureInPathOrderWins) {
    test::TempDir dir;
    const fs::path good = silence_file(dir, "good.wav", 70000);
    const fs::path missing = dir / "missing.wav";
    const fs::path text = dir / "notes.txt";
    test::Bytes().text("these are not samples at all").write_to(text);
    const fs::path damaged = silence_file(dir, "damaged.wav", 300000);
    fs::resize_file(damaged, 44 + 2 * 200000);

    struct Case {
        std::vector<fs::path> paths;
        fs::path failing;
    };
    for (const Case& c : {Case{{good, missing}, missing}, Case{{text, good, damaged}, text},
                          Case{{good, damaged, missing}, damaged}}) {
        SCOPED_TRACE(c.failing.filename().string());
        RecordingSink sink;
        auto loaded = analyze_files(c.paths, sink);
        ASSERT_FALSE(loaded);
        auto alone = analyze_file(c.failing, [](double) { return true; });
        ASSERT_FALSE(alone);
        EXPECT_EQ(loaded.error(), AnalyzeError(alone.error()));
        EXPECT_EQ(loaded.error().message(), alone.error().message());
    }
}

// Which file the calling thread reads, learnt from its reports.
thread_local std::uint64_t t_file = 0;

TEST(AnalyzeFiles, EarlierFileWinsEvenWhenALaterOneFailsFirst) {
    // The damaged first file is held at its first report until the second file has been
    // cancelled, so the second fails first in time; the first file's error must still win.
    test::TempDir dir;
    const fs::path damaged = silence_file(dir, "damaged.wav", 500000);
    fs::resize_file(damaged, 44 + 2 * 300000);
    const fs::path second = silence_file(dir, "second.wav", 200000);

    class HoldingSink : public ProgressSink {
    public:
        void report(Progress progress) override {
            t_file = std::get<Progress::Reading>(progress.value).file;
            std::unique_lock lock(m_mutex);
            if (t_file == 0) m_changed.wait(lock, [&] { return m_second_cancelled; });
        }
        bool cancelled() override {
            if (t_file != 1) return false;
            std::lock_guard lock(m_mutex);
            m_second_cancelled = true;
            m_changed.notify_all();
            return true;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_second_cancelled = false;
    } sink;

    auto loaded = analyze_files(std::vector<fs::path>{damaged, second}, sink);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), AnalyzeError::Kind::Damaged);
    EXPECT_EQ(loaded.error(), AnalyzeError(AudioError::damaged(damaged, "the file ends early")));
}

TEST(AnalyzeFiles, CancellingStopsEveryLoad) {
    test::TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(silence_file(dir, "f" + std::to_string(i) + ".wav", 4 * 65536));
    RecordingSink sink;
    sink.cancel = true;
    auto loaded = analyze_files(paths, sink);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), AnalyzeError::Kind::Cancelled);
    EXPECT_EQ(loaded.error().message(), "cancelled");
    EXPECT_EQ(sink.reports.size(), 3u);  // each file stopped after its first block
    EXPECT_EQ(sink.cancel_checks.load(), 3);
}

TEST(AnalyzeFiles, AThreadThatThrowsBecomesAnInternalAssertion) {
    test::TempDir dir;
    const fs::path good = silence_file(dir, "good.wav", 1000);

    class ThrowingSink : public ProgressSink {
    public:
        void report(Progress progress) override {
            if (std::get<Progress::Reading>(progress.value).file == 2)
                throw std::runtime_error("sink broke");
        }
        bool cancelled() override { return false; }
    } sink;

    for (const auto& paths : {std::vector<fs::path>{good, good, good},
                              std::vector<fs::path>{dir / "missing.wav", good, good}}) {
        try {
            (void)analyze_files(paths, sink);
            ADD_FAILURE() << "no assertion";
        } catch (const InternalAssertion& assertion) {
            EXPECT_STREQ(assertion.what(), "analysis thread panicked");
        }
    }
}

TEST(AnalyzeFile, NamesTheFileByItsLastComponent) {
    test::TempDir dir;
    const fs::path path =
        sox_file(dir, "Side Ä.wav", {"-r", "44100", "-c", "1", "-b", "16"}, {"trim", "0", "10s"});
    RecordingSink sink;
    ASSERT_TRUE(analyze_file_job(path, sink, 4, 7));
    EXPECT_EQ(sink.reports, (std::vector<Progress::Reading>{{4, 7, "Side Ä.wav", 1.0}}));
}

TEST(AnalyzeFile, FindsTheGroovesOfAVinylSide) {
    // Pink-noise "tracks" between -60 dB white-noise "groove", lead-in and run-out included,
    // with joins off the 10 ms grid.
    test::TempDir dir;
    const std::vector<std::string> format = {"-r", "44100", "-c", "2", "-b", "16"};
    auto groove = [&](const std::string& name, const std::string& secs) {
        return sox_file(dir, name, format, {"synth", secs, "whitenoise", "gain", "-60"}).string();
    };
    auto track = [&](const std::string& name, const std::string& secs) {
        return sox_file(dir, name, format, {"synth", secs, "pinknoise", "gain", "-12"}).string();
    };
    const std::vector<std::string> parts = {groove("g0.wav", "2.503"), track("t1.wav", "8.117"),
                                            groove("g1.wav", "3.052"), track("t2.wav", "6.004"),
                                            groove("g2.wav", "2.5"),   track("t3.wav", "7.331"),
                                            groove("g3.wav", "4.2")};
    const std::vector<double> lengths = {2.503, 8.117, 3.052, 6.004, 2.5, 7.331, 4.2};
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), parts.begin(), parts.end());
    const fs::path side = dir / "side.wav";
    argv.push_back(side.string());
    test::run_ok(argv);

    auto analysis = analyze_file(side, [](double) { return true; });
    ASSERT_TRUE(analysis) << analysis.error().message();
    ASSERT_EQ(analysis->gaps.size(), 4u);
    double t = 0.0;
    for (std::size_t i = 0; i < lengths.size(); i += 2) {
        SCOPED_TRACE(i);
        const Gap& gap = analysis->gaps[i / 2];
        EXPECT_NEAR(gap.start, t, 0.02);
        t += lengths[i];
        EXPECT_NEAR(gap.end, t, 0.02);
        EXPECT_GT(gap.depth, 30.0F);
        if (i + 1 < lengths.size()) t += lengths[i + 1];
    }
}

// Analyses a mono 16-bit side `secs` long: faint hiss, the groove noise, under `sound(t)` (full
// scale 1).
std::expected<FileAnalysis, AudioError> analyze_hissing_side(
    double secs, const std::function<double(double)>& sound) {
    constexpr std::uint32_t kRate = 44100;
    std::vector<std::int32_t> samples;
    std::uint32_t noise = 1;
    for (std::size_t i = 0; static_cast<double>(i) < secs * kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = 0.0003 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        samples.push_back(static_cast<std::int32_t>(std::lround((hiss + sound(t)) * 32767.0)));
    }
    test::TempDir dir;
    const fs::path path = dir / "side.wav";
    test::wav_file({.channels = 1}, test::int_samples(samples, 16, 2, test::Order::Little))
        .write_to(path);
    return analyze_file(path, [](double) { return true; });
}

double tone(double amplitude, double hz, double t) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * t);
}

TEST(AnalyzeFile, HearsAFadeInUnderTheRumble) {
    // 3 s of music, a 4 s gap of faint hiss under rumble (a 20 Hz sine at -37 dB), music again.
    // The next track fades in from 5.8 s with a 1 kHz tone 20 dB under the rumble: the plain
    // levels never show it, the levels above the rumble do.
    auto analysis = analyze_hissing_side(9.0, [](double t) {
        if (t < 3.0 || t >= 7.0) return tone(0.3, 440.0, t);
        return tone(0.02, 20.0, t) + (t >= 5.8 ? tone(0.002, 1000.0, t) : 0.0);
    });
    ASSERT_TRUE(analysis) << analysis.error().message();
    ASSERT_EQ(analysis->gaps.size(), 1u);
    const Gap& gap = analysis->gaps[0];
    EXPECT_NEAR(gap.start, 3.0, 0.02);
    EXPECT_NEAR(gap.end, 7.0, 0.02);
    EXPECT_NEAR(gap.end - gap.early_secs, 5.8, 0.02);
    EXPECT_FALSE(analysis->band.stretches.empty());
}

TEST(AnalyzeFile, CutsASlowFadeInWhereItLeavesTheGrooveNoise) {
    // A track, then a long gap of faint hiss under rumble (a 20 Hz sine at -37 dB), and the next
    // track fading in slowly from 11 s with a 1 kHz tone that climbs from -80 dB at a steady rate
    // up to the music. The plain levels hear it only once it nears the rumble, seconds after it
    // left the groove noise; the next track starts where it leaves that noise, before it reaches
    // -60 dB.
    struct Case {
        const char* name;
        double track_amplitude;  // of the 440 Hz tone before the gap
        double db_per_sec;       // the fade-in's climb
    };
    for (const Case& c : {
             Case{"after a quiet track, 12 dB a second", 0.1, 12.0},
             Case{"after a quiet track, 10 dB a second", 0.1, 10.0},
             Case{"after a loud track, 10 dB a second", 0.4, 10.0},
         }) {
        SCOPED_TRACE(c.name);
        constexpr double kGapStart = 8.0;
        constexpr double kFadeStart = 11.0;
        constexpr double kMusicDb = -10.0;
        const double music_from = kFadeStart + (kMusicDb + 80.0) / c.db_per_sec;
        auto analysis = analyze_hissing_side(music_from + 8.0, [&](double t) {
            double x = t < kGapStart ? tone(c.track_amplitude, 440.0, t) : tone(0.02, 20.0, t);
            if (t >= kFadeStart) {
                const double db = std::min(kMusicDb, -80.0 + c.db_per_sec * (t - kFadeStart));
                x += tone(std::pow(10.0, db / 20.0), 1000.0, t);
            }
            return x;
        });
        ASSERT_TRUE(analysis) << analysis.error().message();
        ASSERT_EQ(analysis->gaps.size(), 1u);
        const Gap& gap = analysis->gaps[0];
        EXPECT_NEAR(gap.start, kGapStart, 0.02);
        EXPECT_GT(gap.end, kFadeStart + 35.0 / c.db_per_sec);  // past -45 dB
        EXPECT_GE(gap.end - gap.early_secs, kFadeStart);
        EXPECT_LE(gap.end - gap.early_secs, kFadeStart + 20.0 / c.db_per_sec);
    }
}

TEST(AnalyzeFile, FindsTheGapsOfASideMostlyOfGrooveNoise) {
    // Two short pieces with a 3 s gap between them, then a long run-out: the groove noise fills
    // most of the side, so the median lies at the noise and the median's threshold under the
    // floor. The gap is still found, against the music's level; the trimming keeps the median's.
    auto analysis = analyze_hissing_side(60.0, [](double t) {
        return t >= 2.0 && t < 19.0 && (t < 8.0 || t >= 11.0) ? tone(0.03, 440.0, t) : 0.0;
    });
    ASSERT_TRUE(analysis) << analysis.error().message();
    ASSERT_LT(analysis->stats.threshold_db, analysis->stats.floor_db);
    ASSERT_FALSE(analysis->gaps.empty());
    const auto between = std::ranges::find_if(
        analysis->gaps, [](const Gap& gap) { return gap.start > 2.5 && gap.end < 18.5; });
    ASSERT_NE(between, analysis->gaps.end());
    EXPECT_NEAR(between->start, 8.0, 0.02);
    EXPECT_NEAR(between->end, 11.0, 0.02);
}

TEST(AnalyzeRecordings, EndsASideWithTheLastNotesRingingUnderTheRumble) {
    // Music to 8 s over rumble (a 20 Hz sine at -37 dB) that plays on through the run-out. Then,
    // with a tail, a 1 kHz note every quarter second sinking 10 dB a second from -30 dB, the last
    // at 10.75 s near -58 dB: the plain levels lose it under the rumble within a second, the
    // levels above the rumble hear it to the end.
    struct Case {
        const char* name;
        bool tail;
        double end_from;
        double end_to;
    };
    for (const Case& c : {
             Case{"with a tail of notes", true, 10.8, 11.3},
             Case{"stopping dead", false, 7.95, 8.3},
         }) {
        SCOPED_TRACE(c.name);
        auto analysis = analyze_hissing_side(22.0, [&](double t) {
            double x = tone(0.02, 20.0, t);
            if (t < 8.0) return x + tone(0.3, 440.0, t);
            const double note = std::floor(t * 4.0) / 4.0;
            if (c.tail && note < 10.9) {
                const double db = -30.0 - 10.0 * (note - 8.0) - 60.0 * (t - note);
                x += tone(std::pow(10.0, db / 20.0) * std::sqrt(2.0), 1000.0, t);
            }
            return x;
        });
        ASSERT_TRUE(analysis) << analysis.error().message();
        const Release release = test::release_of({test::listed_track("A1", 11)});
        LoadedRecordings loaded{{"side.wav"}, {*analysis}};
        auto result = analyze_recordings(loaded, release, {});
        ASSERT_TRUE(result) << result.error().message();
        ASSERT_EQ(result->sides.size(), 1u);
        const SideAnalysis& side = result->sides[0];
        EXPECT_GE(side.end_secs, c.end_from);
        EXPECT_LE(side.end_secs, c.end_to);
        EXPECT_FALSE(side.hidden_audio.has_value());
    }
}

TEST(LiveEnvelope, MatchesTheEnvelopeOfTheSameFile) {
    // A recording pushed as decoded floats in random blocks gives the same finished levels, bit
    // for bit, as reading the file.
    test::TempDir dir;
    const fs::path path = sox_file(dir, "noise.wav", {"-r", "96000", "-c", "2", "-b", "24"},
                                   {"synth", "2.3", "pinknoise", "vol", "0.7"});
    auto analysis = analyze_file(path, [](double) { return true; });
    ASSERT_TRUE(analysis);
    auto decoded = decode_range(path, 0, analysis->format.frames);
    ASSERT_TRUE(decoded);

    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> block(0, 5000);
    LiveEnvelope live;
    live_envelope_reset(live, 96000, 2);
    const std::span<const float> samples(decoded->samples);
    for (std::size_t pos = 0; pos < samples.size();) {
        const std::size_t take = std::min(block(random), samples.size() - pos);
        live_envelope_push(live, samples.subspan(pos, take));
        pos += take;
    }
    const Envelope snapshot = live_envelope_snapshot(live);
    const std::vector<float>& levels = analysis->envelope.levels;
    ASSERT_EQ(snapshot.levels.size(), 230u);
    ASSERT_EQ(levels.size(), 230u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(snapshot.levels[i]),
                  std::bit_cast<std::uint32_t>(levels[i]))
            << "window " << i;
    }
    EXPECT_EQ(snapshot.peak, analysis->envelope.peak);
    EXPECT_EQ(snapshot.hop_secs, analysis->envelope.hop_secs);
}

}  // namespace
}  // namespace sondrel
