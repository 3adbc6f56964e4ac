#pragma once
// Search texts guessed from the names of the recordings and of their folder, with the words that
// only say which side, disc or part a file holds left out.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

enum class GuessFrom { FileNames, FolderName };

// "from the file names", "from the folder name".
std::string_view guess_from_phrase(GuessFrom from);

struct SearchGuess {
    std::string text;  // words joined by single spaces; never empty
    GuessFrom from = GuessFrom::FileNames;
    bool operator==(const SearchGuess&) const = default;
};

using WordList = std::vector<std::string>;

// Every alphabetic or numeric character (Nd, Nl, No) kept, every other one made a space.
std::string alnum_to_spaces(std::string_view text);

// The words of one file or folder name, without side, disc, LP and part markers, single letters,
// "rip", and one or two digits at the end: "Pink Floyd - The Wall - Side A" → Pink Floyd The Wall.
WordList name_words(std::string_view name);

// True when every list after the first holds `word`, ignoring ASCII case.
bool word_in_all(std::span<const WordList> lists, std::string_view word);

// The first list's words, in order and with repeats, that every other list holds.
WordList common_words(std::span<const WordList> lists);

// At most two guesses: the words common to the file names, then the folder's words; an empty text
// or one repeating the first (ignoring ASCII case) is left out.
std::vector<SearchGuess> guess_search_texts(std::span<const std::filesystem::path> paths);

}  // namespace sondrel
