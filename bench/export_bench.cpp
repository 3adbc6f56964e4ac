// Exporting a 45-minute LP of ten tracks as FLAC, verified and committed, on all cores, beside the
// flac command line tool doing the same work in the same run: `flac -5` on the ten tracks in
// parallel, then `flac -t` on them in parallel. Also the export with normalisation against the one
// without. Targets: ours at most 0.8x flac's; normalised at most 1.05x plain. Rounds alternate
// between the contenders (five unless given: export_bench ROUNDS); minimum and median are printed,
// and a hash of the files each export wrote, which two builds must share. Each contender starts
// with the file system's writing settled, untimed, so that none is timed writing back what another
// left behind.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_host.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "core/export/export_driver.hpp"
#include "core/settings/config_keys.hpp"
#include "support/quiet_stubs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sondrel;
using bench::Figures;
using bench::figures;

constexpr std::uint32_t kRate = 44100;
constexpr double kSideSecs = 22.5 * 60;
constexpr std::size_t kTracksPerSide = 5;

// Two sides of pink noise under a slow tone, five tracks each, and the same tracks as WAV files
// for the flac command.
class Lp {
public:
    Lp() {
        const std::string positions = "AB";
        for (std::size_t s = 0; s < 2; ++s) {
            fs::path side = m_folder / ("side " + std::string(1, positions[s]) + ".wav");
            if (!bench::run_quietly({"sox", "-D", "-R", "-n", "-r", std::to_string(kRate), "-b",
                                     "16", "-c", "2", side.string(), "synth",
                                     std::to_string(kSideSecs), "pinknoise", "sine", "220", "vol",
                                     "0.4"}))
                std::abort();
            // The recording as loading it leaves it: format and envelope, which the export reads.
            ReviewRecording recording;
            recording.path = side;
            auto reader = open_recording(side);
            if (!reader) std::abort();
            recording.format = (*reader)->format();
            auto envelope = file_envelope(**reader, [](std::uint64_t) { return true; });
            if (!envelope) std::abort();
            recording.envelope = std::move(*envelope);
            const std::uint64_t frames = recording.format.frames;
            m_analysis.recordings.push_back(recording);

            SideAnalysis analysis_side;
            analysis_side.name = std::string(1, positions[s]);
            analysis_side.recording = s;
            analysis_side.end_frame = frames;
            for (std::size_t t = 0; t < kTracksPerSide; ++t) {
                Track track;
                track.position = analysis_side.name + std::to_string(t + 1);
                track.title = "Track " + track.position;
                m_release.tracks.push_back(track);

                TrackAnalysis placed;
                placed.track = s * kTracksPerSide + t;
                placed.start_frame = frames * t / kTracksPerSide;
                placed.end_frame = frames * (t + 1) / kTracksPerSide;
                analysis_side.tracks.push_back(placed);

                fs::path wav = m_folder / (track.position + ".wav");
                if (!bench::run_quietly(
                        {"sox", side.string(), wav.string(), "trim",
                         std::to_string(placed.start_frame) + "s",
                         std::to_string(placed.end_frame - placed.start_frame) + "s"}))
                    std::abort();
                m_track_wavs.push_back(wav);
            }
            m_analysis.sides.push_back(analysis_side);
        }
        m_release.title = "Album";
        m_release.artist = "Artist";
        m_release.year = 1979;
    }
    const fs::path& dir() const { return m_folder.path(); }
    const Analysis& analysis() const { return m_analysis; }
    const Release& release() const { return m_release; }
    const std::vector<fs::path>& track_wavs() const { return m_track_wavs; }

private:
    bench::BenchFolder m_folder;
    Analysis m_analysis;
    Release m_release;
    std::vector<fs::path> m_track_wavs;
};

const Lp& lp() {
    static const Lp instance;
    return instance;
}

// Processor time (user and system) of this process's threads, or of its waited-for children.
double processor_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto secs = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// flac leaves its files for the kernel to write, and the blocks of the files it replaced and of
// those an export removed last are freed (and discarded) when the journal next commits: whoever
// syncs next would wait for all of it. Done before each contender, none pays for another.
void settle_writes() {
    const int fd = ::open(lp().dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our whole export: plan, measure (when normalising), encode, verify, commit. `cpu` receives the
// processor time it took.
double export_once(bool normalize, double& cpu) {
    const Lp& album = lp();
    const fs::path out = album.dir() / "export";
    ExportSettings settings{out,
                            *Template::parse(kDefaultOutputTemplate),
                            std::nullopt,
                            true,
                            normalize,
                            false,
                            false,
                            true,
                            {}};
    test::QuietSink sink;
    settle_writes();
    const double cpu_before = processor_seconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    auto report = export_tracks(album.analysis(), album.release(), settings, sink);
    const double secs = seconds_since(start);
    cpu = processor_seconds(RUSAGE_SELF) - cpu_before;
    if (!report) {
        std::fprintf(stderr, "export failed: %s\n", report.error().message().c_str());
        std::exit(1);
    }
    return secs;
}

// One FNV-1a hash over the bytes of every file the export wrote, in path order: printed, so that
// two builds can be shown to write the same files.
std::uint64_t written_files_hash() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(lp().dir() / "export"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
            hash ^= static_cast<unsigned char>(*it);
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

// Runs the commands at most `jobs` at a time, as `xargs -P` would.
bool run_parallel(const std::vector<std::vector<std::string>>& commands, std::size_t jobs) {
    std::size_t next = 0;
    std::size_t running = 0;
    bool ok = true;
    while (next < commands.size() || running > 0) {
        while (running < jobs && next < commands.size()) {
            std::vector<char*> args;
            for (const auto& a : commands[next]) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
                return false;
            ++next;
            ++running;
        }
        int status = 0;
        if (wait(&status) < 0) return false;
        --running;
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// The flac command line tool on the same ten tracks: every track encoded, then every file tested
// (decoded and its MD5 checked), each step on all cores. `cpu` receives the processor time the
// flac processes took.
double flac_then_test_once(double& encode_secs, double& cpu) {
    const Lp& album = lp();
    std::vector<std::vector<std::string>> encode;
    std::vector<std::vector<std::string>> test;
    for (const auto& wav : album.track_wavs()) {
        const fs::path flac = album.dir() / (wav.stem().string() + ".flac");
        encode.push_back({"flac", "-5", "-s", "-f", "-o", flac.string(), wav.string()});
        test.push_back({"flac", "-t", "-s", flac.string()});
    }
    const std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
    settle_writes();
    const double cpu_before = processor_seconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    if (!run_parallel(encode, jobs)) std::exit(1);
    encode_secs = seconds_since(start);
    if (!run_parallel(test, jobs)) std::exit(1);
    const double secs = seconds_since(start);
    cpu = processor_seconds(RUSAGE_CHILDREN) - cpu_before;
    return secs;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    lp();  // the recordings and track files, made before anything is timed
    const std::string load_before = bench::load_average();
    std::vector<double> ours, ours_normalised, theirs, theirs_encode;
    std::vector<double> ours_cpu, ours_normalised_cpu, theirs_cpu;
    std::uint64_t plain_hash = 0, normalised_hash = 0;
    // Rounds alternate between the contenders, so a change of load on the shared machine touches
    // all of them alike.
    for (int round = 0; round < rounds; ++round) {
        double cpu = 0;
        ours.push_back(export_once(false, cpu));
        ours_cpu.push_back(cpu);
        if (round == 0) plain_hash = written_files_hash();
        double encode = 0;
        theirs.push_back(flac_then_test_once(encode, cpu));
        theirs_encode.push_back(encode);
        theirs_cpu.push_back(cpu);
        ours_normalised.push_back(export_once(true, cpu));
        ours_normalised_cpu.push_back(cpu);
        if (round == 0) normalised_hash = written_files_hash();
    }
    const Figures o = figures(ours), t = figures(theirs), te = figures(theirs_encode),
                  n = figures(ours_normalised);
    std::vector<double> ratios, normalised_ratios;
    for (int round = 0; round < rounds; ++round) {
        ratios.push_back(ours[round] / theirs[round]);
        normalised_ratios.push_back(ours_normalised[round] / ours[round]);
    }
    const Figures r = figures(ratios), nr = figures(normalised_ratios);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "45-minute LP, ten 16-bit/44.1 kHz tracks, FLAC, %u cores, %d rounds (min / median)\n",
        std::thread::hardware_concurrency(), rounds);
    std::printf("ours, verified and committed:        %.2f / %.2f s\n", o.min, o.median);
    std::printf(
        "flac -5 parallel + flac -t parallel: %.2f / %.2f s (encoding alone %.2f / %.2f s)\n",
        t.min, t.median, te.min, te.median);
    std::printf("ratio ours / flac+test: %.2f / %.2f, same round %.2f / %.2f (target <= 0.8)\n",
                o.min / t.min, o.median / t.median, r.min, r.median);
    std::printf(
        "ours normalised (measure, gain, dither): %.2f / %.2f s, %.2fx / %.2fx without, same "
        "round %.2fx / %.2fx (target <= 1.05)\n",
        n.min, n.median, n.min / o.min, n.median / o.median, nr.min, nr.median);
    // Processor time hardly depends on how busy the machine is; on a loaded machine it is what
    // the contenders share out.
    const Figures oc = figures(ours_cpu), tc = figures(theirs_cpu),
                  nc = figures(ours_normalised_cpu);
    std::printf(
        "processor time: ours %.2f / %.2f s, flac+test %.2f / %.2f s (ratio %.2f / %.2f), "
        "ours normalised %.2f / %.2f s (%.2fx / %.2fx without)\n",
        oc.min, oc.median, tc.min, tc.median, oc.min / tc.min, oc.median / tc.median, nc.min,
        nc.median, nc.min / oc.min, nc.median / oc.median);
    std::printf("written files' hash: %016llx, normalised %016llx\n",
                static_cast<unsigned long long>(plain_hash),
                static_cast<unsigned long long>(normalised_hash));
    std::printf("peak memory %.0f MB; load average before %s, after %s\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0, load_before.c_str(),
                bench::load_average().c_str());
    return 0;
}
