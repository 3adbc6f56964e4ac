/*
 * Converts between a release's values and the short texts shown for them: names, page addresses,
 * credit lines and track lengths. The functions share no state and can be called in any order.
 * parse_duration alone can refuse its input, which it does with an empty optional; the others
 * return text for whatever they are given.
 */
#include "core/release/release.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kDiscogsSite = "https://www.discogs.com";

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// An empty text passes too, so callers that need a digit must test for that themselves.
bool all_ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_ascii_digit);
}

}  // namespace

std::string_view duration_source_name(DurationSource source) {
    switch (source) {
        case DurationSource::Discogs:
            return "Discogs";
        case DurationSource::MusicBrainz:
            return "MusicBrainz";
    }
    return "Discogs";
}

std::string strip_artist_number(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    // Only the last bracket can be the number: "Name (UK) (3)" becomes "Name (UK)", while "Name
    // (UK)" stays whole because its bracket does not hold digits alone.
    const std::size_t space = trimmed.rfind(" (");
    if (space == std::string_view::npos) return std::string(trimmed);
    const std::string_view suffix = trimmed.substr(space + 2);
    if (suffix.size() >= 2 && suffix.back() == ')') {
        const std::string_view number = suffix.substr(0, suffix.size() - 1);
        if (!number.empty() && all_ascii_digits(number))
            return std::string(trimmed.substr(0, space));
    }
    return std::string(trimmed);
}

std::string release_url(std::uint64_t id) {
    return fmt::format("{}/release/{}", kDiscogsSite, id);
}

std::string attribution_text(std::uint64_t id) {
    return "Data provided by Discogs. " + release_url(id);
}

std::optional<std::chrono::seconds> parse_duration(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    std::uint64_t fields[3] = {};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = trimmed.find(':', start);
        // With no colon left, colon is npos and the length npos - start is still huge; substr cuts
        // it to the end of the text.
        const std::string_view field = trimmed.substr(start, colon - start);
        // Tested before the field is stored, so a fourth field is refused instead of being written
        // past the end of the array.
        if (count == 3) return std::nullopt;
        const auto value = parse_digits(field);
        if (!value) return std::nullopt;
        fields[count++] = *value;
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (count < 2) return std::nullopt;

    std::uint64_t hours = 0, minutes = 0, seconds = 0;
    if (count == 3) {
        hours = fields[0];
        minutes = fields[1];
        seconds = fields[2];
        // Minutes are limited only when hours are given: "75:30" is 4530 s, but "1:75:30" is none.
        if (minutes >= 60) return std::nullopt;
    } else {
        minutes = fields[0];
        seconds = fields[1];
    }
    if (seconds >= 60) return std::nullopt;
    std::uint64_t total = 0;
    // The fields can be any 64-bit numbers, so each product and sum is checked; a wrapped total
    // would look like an ordinary short length.
    if (__builtin_mul_overflow(hours, std::uint64_t{3600}, &total)) return std::nullopt;
    std::uint64_t minute_secs = 0;
    if (__builtin_mul_overflow(minutes, std::uint64_t{60}, &minute_secs)) return std::nullopt;
    if (__builtin_add_overflow(total, minute_secs, &total)) return std::nullopt;
    if (__builtin_add_overflow(total, seconds, &total)) return std::nullopt;
    // Our seconds count is signed 64-bit; a length beyond it is as unusable as an overflow.
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return std::chrono::seconds(static_cast<std::int64_t>(total));
}

std::string format_duration(std::uint64_t secs) {
    // Minutes are padded only after an hour: 225 gives "3:45", while 3723 gives "1:02:03", its
    // minutes being 3723 / 60 = 62, and 62 % 60 = 2.
    if (secs < 3600) return fmt::format("{}:{:02}", secs / 60, secs % 60);
    return fmt::format("{}:{:02}:{:02}", secs / 3600, secs / 60 % 60, secs % 60);
}

}  // namespace sondrel
