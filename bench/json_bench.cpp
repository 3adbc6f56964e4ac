// Reading a 1 MB Discogs release answer straight into the records, in one pass and without a tree
// (target: several hundred MB/s). Skipping the same text and building nlohmann's tree are measured
// alongside for scale.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/discogs/records.hpp"
#include "core/json/reader.hpp"
#include "core/release/release.hpp"
#include "core/release/release_from_discogs.hpp"

namespace {

// Names repeat every 40 numbers while ids don't: artist 41 is "Session Player (3)" with id 100041.
// The role goes into the text as it is, so it must hold nothing that JSON would need escaped.
std::string artist(int n, std::string_view role) {
    return "{\"name\": \"Session Player (" + std::to_string(n % 40 + 2) +
           ")\", \"anv\": \"\", \"join\": \",\", \"role\": \"" + std::string(role) +
           "\", \"tracks\": \"\", \"id\": " + std::to_string(100000 + n) +
           ", \"resource_url\": \"https://api.discogs.com/artists/" + std::to_string(100000 + n) +
           "\", \"thumbnail_url\": \"https://i.discogs.com/thumb/" + std::to_string(n) + ".jpg\"}";
}

// A release answer of about 1 MB in the answer's usual shape: a long track list with credits, long
// notes with escapes, and many keys we skip (videos, community, companies).
std::string release_answer() {
    // The literal stops just inside the opening quote of the notes; the loop below fills that
    // string and the next literal closes it.
    std::string json = R"({"id": 1234567, "status": "Accepted", "year": 1981, "title": "Long Box",
        "uri": "https://www.discogs.com/release/1234567", "country": "Europe", "released": "1981",
        "artists": [)" +
                       artist(1, "") + "," + artist(2, "") + R"(],
        "labels": [{"name": "Lanternfish", "catno": "LF 1", "id": 5}],
        "formats": [{"name": "Vinyl", "qty": "12", "descriptions": ["LP", "Album"], "text": "Box"}],
        "genres": ["Jazz", "Rock"], "styles": ["Modal", "Prog Rock"],
        "identifiers": [{"type": "Barcode", "value": "5 012345 678900", "description": "Text"}],
        "images": [{"type": "primary", "uri": "https://i.discogs.com/a.jpg", "width": 600, "height": 600}],
        "notes": ")";
    for (int i = 0; i < 200; ++i)
        json += "Line \\\"" + std::to_string(i) + "\\\" of the notes \\u00e9\\r\\n";
    json += R"(", "community": {"have": 1, "want": 2, "rating": {"count": 3, "average": 4.25},
        "contributors": [)";
    // In this list and those below, a comma goes before each entry but the first, since JSON
    // allows none after the last.
    for (int i = 0; i < 500; ++i) {
        if (i) json += ",";
        json += R"({"username": "user)" + std::to_string(i) +
                R"(", "resource_url": "https://api.discogs.com/users/user)" + std::to_string(i) +
                "\"}";
    }
    json += R"(]}, "videos": [)";
    for (int i = 0; i < 100; ++i) {
        if (i) json += ",";
        json += R"({"uri": "https://www.youtube.com/watch?v=abc)" + std::to_string(i) +
                R"(", "title": "Clip", "description": "A clip", "duration": 215, "embed": true})";
    }
    json += R"(], "tracklist": [)";
    // The track list comes last because it pads the answer to size. The length is tested before a
    // track is added, so the text ends past 1,000,000 bytes by less than one track and the closing
    // brackets.
    for (int i = 0; json.size() < 1'000'000; ++i) {
        if (i) json += ",";
        // Ten tracks to a letter, and back to A after Z: i = 9 gives A10, 10 gives B1, 259 gives
        // Z10 and 260 gives A1 again. Seconds run from 10 to 59, so they need no padding.
        const char side = static_cast<char>('A' + i / 10 % 26);
        json += R"({"position": ")" + std::string(1, side) + std::to_string(i % 10 + 1) +
                R"(", "type_": "track", "title": "Track number )" + std::to_string(i) +
                R"(", "duration": ")" + std::to_string(i % 9 + 1) + ":" +
                std::to_string(10 + i % 50) + R"(", "extraartists": [)" + artist(i, "Bass") + "," +
                artist(i + 1, "Drums") + "]}";
    }
    json += "]}";
    return json;
}

// Built on the first call and kept until the program ends, so every benchmark reads the same bytes
// and the references they hold stay valid. They fetch it before their loops, which keeps the
// building out of the timings.
const std::string& answer() {
    static const std::string text = release_answer();
    return text;
}

void BM_ParseReleaseRecords(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto raw = sondrel::parse_release_json(text);
        // A parse that failed early would look very fast, so a failure ends the program instead of
        // giving a figure.
        if (!raw) std::abort();
        benchmark::DoNotOptimize(raw->tracklist.size());
    }
    // Bytes per iteration times iterations is what the library turns into a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["answer_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseReleaseRecords)->Unit(benchmark::kMillisecond);

// The release is built by moving from the parsed records, which uses them up, so each iteration
// has to parse again. The cost of building alone is the difference from BM_ParseReleaseRecords.
void BM_ParseAndBuildRelease(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto raw = sondrel::parse_release_json(text);
        if (!raw) std::abort();
        sondrel::Release release = sondrel::release_from_json(std::move(*raw));
        benchmark::DoNotOptimize(release.tracks.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndBuildRelease)->Unit(benchmark::kMillisecond);

void BM_SkipWholeAnswer(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        // A reader moves forward through its text, so each iteration needs a new one to start from
        // the beginning.
        sondrel::JsonReader reader(text);
        if (!reader.skip_value()) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SkipWholeAnswer)->Unit(benchmark::kMillisecond);

void BM_NlohmannTreeForScale(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        // parse throws on malformed text, so no result is checked here. The tree is destroyed at
        // the end of each iteration, and freeing its nodes is part of the time.
        auto tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NlohmannTreeForScale)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
