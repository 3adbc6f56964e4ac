/*
 * Derives search texts from the names of the recordings. Each file stem is split into words, side
 * and disc markers and other noise are dropped, and the words shared by all files form the first
 * guess; the folder of the first file, cleaned the same way, gives the second. Words keep their
 * original spelling, while comparisons ignore ASCII case only.
 */
#include "core/identify/name_guess.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/util/text.hpp"

namespace sondrel {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool one_or_two_digits(std::string_view word) {
    return (word.size() == 1 || word.size() == 2) && std::ranges::all_of(word, is_ascii_digit);
}

// Folds A to Z only, so "É" and "é" count as different. Texts of unequal length are never equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto category = static_cast<UCharCategory>(u_charType(c));
    // Number characters that are not alphabetic count too, such as "½", besides the decimal digits
    // of any script.
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

// The full Unicode lower-case mapping (so one character may become several).
std::string full_lower(std::string_view word) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(word.data(), static_cast<std::int32_t>(word.size())));
    // The root locale keeps the result the same on every system. Under Turkish rules "SIDE" would
    // get a dotless i and no longer equal the marker "side".
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Decodes one character and checks that it fills the whole word, so "é" counts though it has two
// bytes. The word must not be empty, as `U8_NEXT` reads a byte before it checks the length;
// `name_words` passes no empty ones.
bool is_single_alphabetic(std::string_view word) {
    std::int32_t offset = 0;
    UChar32 c = 0;
    const auto length = static_cast<std::int32_t>(word.size());
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(word.data()), offset, length, c);
    return c >= 0 && offset == length && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

constexpr std::array<std::string_view, 5> kMarkers = {"side", "lp", "disc", "disk", "part"};

bool is_marker(std::string_view lower) {
    return std::ranges::find(kMarkers, lower) != kMarkers.end();
}

// "side1", "sideB", "lp2", "disc12", "part3": a marker with its number or side letter attached.
bool is_marker_with_number(std::string_view lower) {
    for (std::string_view marker : kMarkers) {
        if (!lower.starts_with(marker)) continue;
        // "disc12" leaves "12" and matches; "disc123", "sidecar" and a bare "lp" do not.
        const std::string_view rest = lower.substr(marker.size());
        if (one_or_two_digits(rest)) return true;
        if (marker == "side" && rest.size() == 1 && is_ascii_letter(rest[0])) return true;
    }
    return false;
}

std::string joined(const WordList& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out.push_back(' ');
        out += word;
    }
    return out;
}

// The last component without its extension; a leading "." alone does not start an extension.
std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return lossy_utf8(name.stem().native());
}

std::optional<std::string> folder_name_text(const std::filesystem::path& first) {
    if (first.empty()) return std::nullopt;
    std::error_code error;
    // A bare file name has no folder of its own, so the current directory supplies it. Normalising
    // then resolves ".." by text alone: "/music/x/../Night Songs/a.wav" gives "Night Songs".
    const std::filesystem::path absolute = std::filesystem::absolute(first, error);
    if (error) return std::nullopt;
    const std::filesystem::path normal = absolute.lexically_normal();
    if (!normal.has_relative_path()) return std::nullopt;
    const std::filesystem::path folder = normal.parent_path().filename();
    // A file directly under the root has no named folder and gives no guess.
    if (folder.empty() || folder == "." || folder == "..") return std::nullopt;
    return lossy_utf8(folder.native());
}

}  // namespace

std::string_view guess_from_phrase(GuessFrom from) {
    return from == GuessFrom::FileNames ? "from the file names" : "from the folder name";
}

std::string alnum_to_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        // Moves `offset` on by at least one byte, so the loop ends even on malformed UTF-8, where
        // `c` is negative and a space is written.
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && is_alphanumeric(c))
            out.append(text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(offset - start)));
        else
            out.push_back(' ');
    }
    return out;
}

// "Night_Songs-Side_A_01" becomes Night, Songs, Side, A, 01; "Side A" goes as a marker with its
// letter and "01" as a trailing number, leaving Night, Songs.
WordList name_words(std::string_view name) {
    WordList words;
    const std::string spaced = alnum_to_spaces(name);
    std::size_t start = 0;
    while (start < spaced.size()) {
        // After the last space `find` gives npos, which the minimum turns into the end of the
        // text. Runs of spaces give empty pieces, which are skipped.
        const std::size_t end = std::min(spaced.find(' ', start), spaced.size());
        if (end > start) words.push_back(spaced.substr(start, end - start));
        start = end + 1;
    }

    WordList kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::string lower = full_lower(word);
        // A marker counts only with a number or side letter behind it, so "Side Effects" keeps
        // both words.
        if (is_marker(lower) && i + 1 < words.size()) {
            const std::string& next = words[i + 1];
            const bool side_letter =
                lower == "side" && next.size() == 1 && is_ascii_letter(next[0]);
            if (one_or_two_digits(next) || side_letter) {
                // Skips the number or letter as well as the marker.
                ++i;
                continue;
            }
        }
        if (is_marker_with_number(lower)) continue;
        // Also removes what splitting leaves over, such as the "t" of "Don't". A lone digit is not
        // alphabetic and stays.
        if (is_single_alphabetic(word) || equals_ignoring_ascii_case(word, "rip")) continue;
        kept.push_back(word);
    }
    // Drops one track number at most, and only at the end; a year such as "1984" has four digits
    // and stays.
    if (!kept.empty() && one_or_two_digits(kept.back())) kept.pop_back();
    return kept;
}

bool word_in_all(std::span<const WordList> lists, std::string_view word) {
    // Starts at 1 because the word comes from the first list. With a single file every word
    // therefore passes.
    for (std::size_t i = 1; i < lists.size(); ++i) {
        const bool held = std::ranges::any_of(lists[i], [&](const std::string& other) {
            return equals_ignoring_ascii_case(other, word);
        });
        if (!held) return false;
    }
    return true;
}

WordList common_words(std::span<const WordList> lists) {
    WordList common;
    if (lists.empty()) return common;
    // Order, spelling and repeats follow the first list.
    for (const std::string& word : lists.front())
        if (word_in_all(lists, word)) common.push_back(word);
    return common;
}

std::vector<SearchGuess> guess_search_texts(std::span<const std::filesystem::path> paths) {
    std::vector<SearchGuess> guesses;
    if (paths.empty()) return guesses;
    std::vector<WordList> lists;
    for (const std::filesystem::path& path : paths) {
        const auto stem = file_stem_text(path);
        // A path without a usable name adds an empty list, which leaves no word common to all and
        // so drops the file name guess.
        lists.push_back(stem ? name_words(*stem) : WordList{});
    }
    // Keeps out empty texts and repeats, so the same search is not sent twice when the folder is
    // named like the files.
    auto take = [&](std::string text, GuessFrom from) {
        if (text.empty()) return;
        for (const SearchGuess& taken : guesses)
            if (equals_ignoring_ascii_case(taken.text, text)) return;
        guesses.push_back(SearchGuess{std::move(text), from});
    };
    // File names go first, and `identify` tries the guesses in this order.
    take(joined(common_words(lists)), GuessFrom::FileNames);
    if (auto folder = folder_name_text(paths.front()))
        take(joined(name_words(*folder)), GuessFrom::FolderName);
    return guesses;
}

}  // namespace sondrel
