/*
 * Builds the records for chosen files and recordings from paths and audio formats, then turns
 * finished records into compact JSON text. Building and writing are separate steps, so a record
 * can be used without its text.
 */
#include "app/records/page_records.hpp"

#include <system_error>

#include "app/page_schema.hpp"
#include "core/review/saved_cuts.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// Changes only a to z, independent of the locale; bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

FileDto file_dto(const std::filesystem::path& path) {
    FileDto file;
    file.path = display_path(path);
    file.name = file_name_text(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The error-code overload doesn't throw but returns the largest uintmax_t on failure, so the
    // error must be tested before the size is used.
    file.size = error ? 0 : static_cast<std::uint64_t>(size);
    return file;
}

GuessDto guess_dto(const SearchGuess& guess) {
    return GuessDto{guess.text, guess.from == GuessFrom::FileNames ? "file names" : "folder name"};
}

// Files keep the order of `paths`, while the saved release and the guesses are worked out from the
// whole list at once.
FilesState files_state(std::span<const std::filesystem::path> paths) {
    FilesState state;
    state.files.reserve(paths.size());
    for (const auto& path : paths) state.files.push_back(file_dto(path));
    state.saved_release = saved_release_id(paths);
    for (const SearchGuess& guess : guess_search_texts(paths))
        state.guesses.push_back(guess_dto(guess));
    return state;
}

RecordingInfo recording_info(const std::filesystem::path& path, const AudioFormat& format) {
    RecordingInfo info;
    info.name = file_name_text(path);
    info.container = upper_ascii(container_name(format.container));
    info.sample_rate = format.sample_rate;
    info.channels = format.channels;
    info.bits = format.bits;
    info.is_float = format.is_float;
    info.frames = format.frames;
    // Both counts become double before dividing, which keeps the fraction: 66150 frames at 44100
    // give 1.5, not 1. The sample rate must not be 0.
    info.secs = static_cast<double>(format.frames) / static_cast<double>(format.sample_rate);
    return info;
}

std::string files_state_reply(const FilesState& state) {
    return compact_json(record_json(state));
}

std::string recordings_reply(std::span<const RecordingInfo> recordings) {
    return compact_json(record_list_json(recordings));
}

std::string input_devices_reply(std::span<const InputDeviceDto> devices) {
    return compact_json(record_list_json(devices));
}

}  // namespace sondrel
