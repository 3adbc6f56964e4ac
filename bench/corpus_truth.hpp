#pragma once
// What a corpus album's own files say: truth.json, the release in release.json, and where the music
// of each side lies.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/discogs/records.hpp"
#include "core/json/reader.hpp"
#include "core/release/release.hpp"
#include "core/release/release_from_discogs.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel::bench {

struct Interval {
    double from = 0.0;
    double to = 0.0;
};

struct TruthSide {
    std::vector<Interval> tracks;  // onset to music end of each listed track
    std::vector<Interval> music;   // the tracks and any hidden ones
    double music_end = 0.0;        // where the side's last music ends
    // The last window of the side at music level (a hidden track's too): the source's own end less
    // its trailing silence.
    double last_sound = 0.0;
};

inline nlohmann::ordered_json read_json(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    if (!text) throw std::runtime_error("cannot read " + path.string());
    JsonReader reader(*text);
    auto value = reader.read_json_value();
    if (!value) throw std::runtime_error(path.string() + ": " + value.error().message());
    return *value;
}

// The album's release.json, as the release the program works from.
inline Release album_release(const std::filesystem::path& album) {
    auto text = read_whole_file(album / "release.json");
    if (!text) throw std::runtime_error(album.string() + ": no release.json");
    auto raw = parse_release_json(*text);
    if (!raw) throw std::runtime_error(album.string() + ": " + raw.error().message());
    return release_from_json(std::move(*raw));
}

// The run-out length of a side from its plan: where the last music (a hidden track's too) ends.
inline double plan_run_out(const std::filesystem::path& plan) {
    std::ifstream in(plan);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        double value = 0.0;
        if (words >> key >> value && key == "runout") return value;
    }
    return 0.0;
}

// The end of the music of the side's hidden track in the mixer's own truth file, in seconds of the
// side's raw mix; none when the file or the track is not there.
inline std::optional<double> plan_hidden_end(const std::filesystem::path& truth_rows) {
    std::ifstream in(truth_rows);
    std::optional<double> end;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        double index = 0.0, file_start = 0.0, onset = 0.0, music_end = 0.0;
        if (words >> key >> index >> file_start >> onset >> music_end && key == "hidden")
            end = music_end;
    }
    return end;
}

// One side of the album's truth.json in seconds of its recording played at `speed`, moved on by
// `shift` seconds; a hidden track plays to the side's last music.
inline TruthSide truth_side(const nlohmann::ordered_json& side, const std::filesystem::path& album,
                            double speed, double shift = 0.0) {
    TruthSide truth;
    for (const nlohmann::ordered_json& track : side["tracks"]) {
        const Interval music{track["onset"].get<double>() + shift,
                             track["music_end"].get<double>() + shift};
        truth.tracks.push_back(music);
        truth.music.push_back(music);
    }
    const double side_end = side["offset"].get<double>() + side["length"].get<double>();
    const std::string name = side["name"];
    truth.music_end = side_end - plan_run_out(album / ("plan-" + name + ".txt")) / speed + shift;
    for (const nlohmann::ordered_json& hidden : side["hidden"]) {
        truth.music.push_back({hidden["onset"].get<double>() + shift, truth.music_end});
    }
    truth.last_sound = truth.tracks.empty() ? 0.0 : truth.tracks.back().to;
    if (!side["hidden"].empty()) {
        const std::optional<double> hidden_end =
            plan_hidden_end(album / ("truth-" + name + ".txt"));
        truth.last_sound = hidden_end ? *hidden_end / speed + side["offset"].get<double>() + shift
                                      : truth.music_end;
    }
    return truth;
}

}  // namespace sondrel::bench
