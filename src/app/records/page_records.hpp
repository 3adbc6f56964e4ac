#pragma once
// The reply records that describe the chosen files, the loaded recordings, review cuts and input
// devices.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audio/audio_format.hpp"
#include "core/identify/name_guess.hpp"

namespace sondrel {

struct FileDto {
    std::string path;        // display text
    std::string name;        // last component, "" when there is none
    std::uint64_t size = 0;  // 0 when the file can't be examined
    bool operator==(const FileDto&) const = default;
};

// A search text guessed from the names, with where it came from.
struct GuessDto {
    std::string text;
    std::string from;
    bool operator==(const GuessDto&) const = default;
};

struct FilesState {
    std::vector<FileDto> files;
    std::optional<std::uint64_t> saved_release;
    std::vector<GuessDto> guesses;
};

struct RecordingInfo {
    std::string name;
    std::string container;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    bool is_float = false;
    std::uint64_t frames = 0;
    double secs = 0.0;
    bool operator==(const RecordingInfo&) const = default;
};

struct CutDto {
    std::uint64_t frame = 0;
    double confidence = 0.0;
    bool flagged = false;
    bool edited = false;
    bool operator==(const CutDto&) const = default;
};

struct InputDeviceDto {
    std::string id;
    std::string name;
    std::optional<bool> direct;
    bool is_default = false;
    std::vector<std::uint32_t> rates;
};

// Looks the file's size up; a file that can't be examined (deleted, say) has size 0.
FileDto file_dto(const std::filesystem::path& path);

// The guess with where it came from: "file names" or "folder name".
GuessDto guess_dto(const SearchGuess& guess);

// The reply of set_files for these paths: each file, the release of their saved cuts, the guesses.
FilesState files_state(std::span<const std::filesystem::path> paths);

RecordingInfo recording_info(const std::filesystem::path& path, const AudioFormat& format);

std::string files_state_reply(const FilesState& state);
std::string recordings_reply(std::span<const RecordingInfo> recordings);
std::string input_devices_reply(std::span<const InputDeviceDto> devices);

}  // namespace sondrel
