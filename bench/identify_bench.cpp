// A repeated identification within the cache's life: the search and the ten release answers come
// from the cache folder, so no request reaches the (stand-in) server and the whole run should take
// well under 50 ms. The first, uncached run against the same server is measured alongside.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/identify/identify.hpp"
#include "support/fake_discogs.hpp"
#include "support/quiet_stubs.hpp"

namespace {

using namespace sondrel;

// The same value registers the search answer with the server and drives the identification, so the
// two can't drift apart.
const SearchCriteria kCriteria{SearchKind::Text, "Test Band - Long Album"};

// Ten hits whose releases carry 24 tracks with credits, about the size of real answers.
void serve_answers(test::FakeDiscogs& server) {
    std::vector<test::FakeHit> hits;
    // The id ties each hit to the release served under the same number.
    for (std::uint64_t id = 1; id <= 10; ++id) {
        hits.push_back({.id = id, .title = fmt::format("Test Band - Long Album ({})", id)});
        test::FakeRelease release{.id = id, .title = "Long Album", .artist = "Test Band"};
        // Six tracks to a side: track 0 becomes A1 and track 23 becomes D6, with a length of 6:41
        // (3 + 23 % 4, then 7 * 23 % 60, padded to two digits).
        for (int track = 0; track < 24; ++track)
            release.tracks.push_back(
                {fmt::format("{}{}", static_cast<char>('A' + track / 6), track % 6 + 1),
                 fmt::format("Track number {}", track),
                 fmt::format("{}:{:02}", 3 + track % 4, 7 * track % 60)});
        server.serve_release(id, test::release_json(release));
    }
    server.serve_search(kCriteria, test::search_json(hits));
}

// Each call builds a new client, so the folder `dir` is what carries answers from one run to the
// next.
DiscogsClient client_for(const test::FakeDiscogs& server, const std::filesystem::path& dir) {
    ClientSettings settings;
    settings.base_url = server.base_url();
    settings.token = "bench";
    settings.cache = DiscogsCache(dir, std::chrono::hours(6));
    settings.min_interval = std::chrono::nanoseconds(0);
    return DiscogsClient(std::move(settings));
}

struct Run {
    double ms = 0.0;
    std::size_t requests = 0;
};

// The server's count runs on across runs, so the requests of this one are the difference between
// two readings. Building the client is part of the time measured.
Run timed_identify(const test::FakeDiscogs& server, const std::filesystem::path& dir) {
    test::QuietSink sink;
    const std::size_t before = server.request_count();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome =
        identify(client_for(server, dir), {IdentifySource::Search{kCriteria}}, nullptr, sink, {});
    const auto end = std::chrono::steady_clock::now();
    if (!outcome) std::fprintf(stderr, "identify failed: %s\n", outcome.error().message().c_str());
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            server.request_count() - before};
}

// A benchmark function receives just its State, so main hands over its inputs and takes back its
// figures through these.
std::filesystem::path g_dir;
test::FakeDiscogs* g_server = nullptr;
Run g_cold;
Run g_cached;

// The library may call this several times while it settles the iteration count. The time kept is
// the last iteration's, but requests add up over all of them, so a single one anywhere shows in
// the exit status.
void CachedIdentify(benchmark::State& state) {
    for (auto _ : state) {
        const Run run = timed_identify(*g_server, g_dir);
        g_cached.ms = run.ms;
        g_cached.requests += run.requests;
        benchmark::DoNotOptimize(run);
    }
}
// Wall time counts here, because CPU time would leave out waits.
BENCHMARK(CachedIdentify)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sondrel-bench-XXXXXX").string();
    // mkdtemp writes the generated name over the XXXXXX in place, so it needs a writable string,
    // and the folder is known just after it succeeds.
    if (!mkdtemp(pattern.data())) return 1;
    g_dir = pattern;
    test::FakeDiscogs server;
    serve_answers(server);
    g_server = &server;
    // This must run before the benchmarks: it meets an empty folder and fills it for them.
    g_cold = timed_identify(server, g_dir);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nfirst identification, nothing cached: %.1f ms, %zu requests to the server\n",
                g_cold.ms, g_cold.requests);
    std::printf(
        "repeated identification from the cache: %.2f ms (target under 50 ms), %zu requests\n",
        g_cached.ms, g_cached.requests);
    // With an error_code, remove_all reports a failure instead of throwing, so a folder that can't
    // be removed doesn't change the result.
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
    // The exit status depends on the requests alone; the time is printed but not enforced, as it
    // varies with the machine.
    return g_cached.requests == 0 ? 0 : 1;
}
