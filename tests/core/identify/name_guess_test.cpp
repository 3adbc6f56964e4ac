/*
 * Checks how file and folder names become search text. Names are split at characters that aren't
 * letters or numbers, side and disc markers are dropped, and the words shared by all the files
 * give the first guess. The folder gives a second guess when it adds something. The helpers are
 * tested on their own before guess_search_texts runs the whole path.
 */
#include "core/identify/name_guess.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

TEST(NameGuess, KeepsLettersAndNumbersOfAnyScript) {
    EXPECT_EQ(alnum_to_spaces("a-b_c.1"), "a b c 1");
    EXPECT_EQ(alnum_to_spaces("Ωmega²Ⅻ٣"), "Ωmega²Ⅻ٣");
    // A byte that isn't valid UTF-8 becomes one space, like punctuation.
    EXPECT_EQ(alnum_to_spaces("x\xFFy"), "x y");
    EXPECT_EQ(alnum_to_spaces("é!"), "é ");
}

TEST(NameGuess, DropsSideDiscAndPartMarkers) {
    struct Row {
        std::string name;
        WordList words;
    };
    // A marker word goes only with a letter or a short number after it: "Side A" and "LP2" vanish,
    // while "Side One", "side123" and a bare "side" stay. A trailing number is dropped once, so
    // "Album 7 8" keeps the 7, and a leading "01" stays.
    const std::vector<Row> rows = {
        {"Pink Floyd - The Wall - Side A", {"Pink", "Floyd", "The", "Wall"}},
        {"The Wall (LP2) side1", {"The", "Wall"}},
        {"Album Disc 2 Part 1 rip 03", {"Album"}},
        {"01 Intro", {"01", "Intro"}},
        {"Side One", {"Side", "One"}},
        {"A Side", {"Side"}},
        {"Album sideB DISK12 part3", {"Album"}},
        {"Album side123 lp123", {"Album", "side123", "lp123"}},
        {"Album Disc 123", {"Album", "Disc", "123"}},
        {"Album side", {"Album", "side"}},
        {"Album 7 8", {"Album", "7"}},
        {"Album RIP Rip", {"Album"}},
        {"Ärger über Ö", {"Ärger", "über"}},
        {"SIDE 2 Album", {"Album"}},
        {"", {}},
        {"- _ .", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(name_words(row.name), row.words);
    }
}

TEST(NameGuess, FindsWordsCommonToEveryName) {
    const std::vector<WordList> lists = {{"The", "Wall", "the"}, {"THE", "wall"}, {"the", "x"}};
    EXPECT_TRUE(word_in_all(lists, "tHe"));
    EXPECT_FALSE(word_in_all(lists, "Wall"));
    // Spelling, order and repeats come from the first list. "Wall" falls out because the third
    // list lacks it.
    EXPECT_EQ(common_words(lists), (WordList{"The", "the"}));
    const std::vector<WordList> one = {{"a", "b"}};
    EXPECT_EQ(common_words(one), (WordList{"a", "b"}));
}

TEST(NameGuess, GuessesFromFileAndFolderNames) {
    using Paths = std::vector<std::filesystem::path>;
    struct Row {
        const char* name;
        Paths paths;
        std::vector<SearchGuess> guesses;
    };
    // Case is ignored when the folder guess is compared with the file guess, so "the wall" adds
    // nothing to "The Wall". Folder paths are normalised first: "Live Album/x/.." yields "Live
    // Album".
    const std::vector<Row> rows = {
        {"both",
         {"/music/Pink Floyd - The Wall/The Wall side A.wav",
          "/music/Pink Floyd - The Wall/The Wall side B.wav"},
         {{"The Wall", GuessFrom::FileNames}, {"Pink Floyd The Wall", GuessFrom::FolderName}}},
        {"folder repeats the file names",
         {"/music/the wall/The Wall side A.wav", "/music/the wall/The Wall side B.wav"},
         {{"The Wall", GuessFrom::FileNames}}},
        {"nothing in common",
         {"/m/Band - LP/Alpha.wav", "/m/Band - LP/Beta.wav"},
         {{"Band LP", GuessFrom::FolderName}}},
        {"no words at all", {"/m/02/01.wav"}, {}},
        {"at the root", {"/The Wall side A.wav"}, {{"The Wall", GuessFrom::FileNames}}},
        {"dots in the folder path",
         {"/m/Live Album/x/../Gig.1987.wav"},
         {{"Gig 1987", GuessFrom::FileNames}, {"Live Album", GuessFrom::FolderName}}},
        {"hidden file without extension",
         {"/m/Live/.Encore"},
         {{"Encore", GuessFrom::FileNames}, {"Live", GuessFrom::FolderName}}},
        {"no paths", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(guess_search_texts(row.paths), row.guesses);
    }
}

}  // namespace
}  // namespace sondrel
