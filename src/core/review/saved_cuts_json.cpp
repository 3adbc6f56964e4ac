// The saved-cuts file's text: writing it in its fixed layout and reading it back strictly.

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "core/json/reader.hpp"
#include "core/json/record.hpp"
#include "core/json/writer.hpp"
#include "core/review/saved_cuts.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// Pretty-printed JSON, two spaces per level, one key per line, "[]" for an empty array.
class JsonWriter {
public:
    // Moves the text out, so this is the last call on a writer.
    std::string take() { return std::move(m_out); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // The comma and the new line are placed before the key; the flag then keeps the value that
    // follows on the same line.
    void key(std::string_view name) {
        separate();
        string(name);
        m_out += ": ";
        m_after_key = true;
    }

    // The text goes in unescaped, so it has to be a complete JSON number or literal. Free text
    // belongs in value_string.
    void value_raw(std::string_view text) {
        separate();
        m_out += text;
    }
    void value_string(std::string_view text) {
        separate();
        string(text);
    }
    void value_bool(bool value) { value_raw(value ? "true" : "false"); }

private:
    void open(char bracket) {
        // The bracket is itself an element of the enclosing level, so it is placed before its own
        // level is pushed. The other way round, it would be indented as its own first element.
        separate();
        m_out += bracket;
        m_first.push_back(true);
    }

    void close(char bracket) {
        // Reading the flag before the pop tells whether anything was written inside; an empty
        // array then closes on the same line as "[]".
        bool empty = m_first.back();
        m_first.pop_back();
        if (!empty) newline();
        m_out += bracket;
    }

    // Places a value: after its key on the same line, otherwise on a new line after a comma.
    void separate() {
        if (m_after_key) {
            // The flag covers one value only. The key has already written the comma and the line
            // break for the pair.
            m_after_key = false;
            return;
        }
        // The outermost value has no bracket around it, so the text starts directly with its "{".
        if (m_first.empty()) return;
        // With keys "a" and "b" in one object, "a" finds the flag true, writes no comma and clears
        // it; "b" finds it false and writes the comma first.
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
        newline();
    }

    void newline() {
        m_out += '\n';
        // One open bracket gives two spaces, two give four. close pops its level before coming
        // here, so a closing bracket lines up with the line that opened it.
        m_out.append(2 * m_first.size(), ' ');
    }

    void string(std::string_view text) { append_json_string(m_out, text); }

    std::string m_out;
    std::vector<bool> m_first;  // per open bracket: nothing written inside it yet
    bool m_after_key = false;
};

// Shortest text that reads back to the same double, always with a fraction ("1.0", not "1"). A
// confidence that is not a number would make the file unreadable, so it is written as 0.0.
std::string confidence_text(double confidence) {
    if (!std::isfinite(confidence)) return "0.0";
    std::string text = float_text(confidence);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// The key names here have to match kRecordingKeys, or the file written could not be read back.
void write_recording(JsonWriter& out, const Recording& recording) {
    out.begin_object();
    out.key("path");
    out.value_string(recording.path.string());
    out.key("size");
    out.value_raw(fmt::format("{}", recording.size));
    out.key("modified_ns");
    out.value_raw(fmt::format("{}", recording.modified_ns));
    out.key("hash");
    out.value_string(recording.hash);
    out.end_object();
}

void write_side(JsonWriter& out, const SideState& side) {
    out.begin_object();
    out.key("name");
    // A name that isn't valid UTF-8 is written in a lossy form so that it can't stop the save.
    // Paths are treated more strictly: saved_cuts_json refuses them.
    out.value_string(is_valid_utf8(side.name) ? side.name : lossy_utf8(side.name));
    out.key("file_index");
    out.value_raw(fmt::format("{}", side.file_index));
    out.key("start");
    out.value_raw(fmt::format("{}", side.start));
    out.key("end");
    out.value_raw(fmt::format("{}", side.end));
    out.key("cuts");
    out.begin_array();
    for (const CutState& cut : side.cuts) {
        out.begin_object();
        out.key("frame");
        out.value_raw(fmt::format("{}", cut.frame));
        out.key("confidence");
        out.value_raw(confidence_text(cut.confidence));
        out.key("flagged");
        out.value_bool(cut.flagged);
        out.key("edited");
        out.value_bool(cut.edited);
        out.end_object();
    }
    out.end_array();
    // A new key here also needs a place in kSideKeys and a case in read_side. Files already on
    // disk lack it, so it must not be marked as required in kSideShape.
    out.key("track_count");
    out.value_raw(fmt::format("{}", side.track_count));
    out.key("mapping_flagged");
    out.value_bool(side.mapping_flagged);
    out.key("start_flagged");
    out.value_bool(side.start_flagged);
    out.end_object();
}

// --- Reading ---

constexpr std::array<std::string_view, 4> kSavedCutsKeys = {"version", "release_id", "recordings",
                                                            "sides"};
// Positions matter in these lists: the index of a key is the field number in the matching reader's
// switch, and its bit in the shape's mask. "modified_ns" is index 2, so it is case 2 in
// read_recording. Reordering a list without its switch would read values into the wrong fields.
constexpr std::array<std::string_view, 4> kRecordingKeys = {"path", "size", "modified_ns", "hash"};
constexpr std::array<std::string_view, 8> kSideKeys = {
    "name", "file_index",  "start",           "end",
    "cuts", "track_count", "mapping_flagged", "start_flagged"};
constexpr std::array<std::string_view, 4> kCutKeys = {"frame", "confidence", "flagged", "edited"};

// The mask has one bit per key, lowest bit first; a set bit makes that key required, so 0b1111
// demands all four.
constexpr RecordShape kSavedCutsShape{"struct SavedCuts", "struct SavedCuts with 4 elements",
                                      kSavedCutsKeys, 0b1111};
constexpr RecordShape kRecordingShape{"struct Recording", "struct Recording with 4 elements",
                                      kRecordingKeys, 0b1111};
// `start_flagged` came later, so it may be absent.
constexpr RecordShape kSideShape{"struct SideState", "struct SideState with 8 elements", kSideKeys,
                                 0b0111'1111};
constexpr RecordShape kCutShape{"struct CutState", "struct CutState with 4 elements", kCutKeys,
                                0b1111};

// On failure `out` keeps the value it had.
JsonResult<void> read_bool_into(JsonReader& reader, bool& out) {
    auto value = reader.read_bool();
    if (!value) return std::unexpected(std::move(value).error());
    out = *value;
    return {};
}

// Modification times are 128-bit; the reader's numbers stop at 64, so the digits are read here.
JsonResult<void> read_u128_into(JsonReader& reader, std::string_view text, Uint128& out) {
    // Peeking comes before the offset is taken, so that the scan below starts at the number
    // itself. `text` has to be the same text the reader was made from, since the reader's offset
    // is used as an index into it.
    auto kind = reader.peek_kind();
    if (!kind) return std::unexpected(std::move(kind).error());
    if (*kind != JsonKind::Number) return std::unexpected(reader.invalid_type("u128"));
    std::size_t begin = reader.offset();
    std::size_t end = begin;
    Uint128 value = 0;
    bool overflow = false;
    constexpr Uint128 kMax = ~Uint128{0};
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        unsigned digit = static_cast<unsigned>(text[end] - '0');
        // Tests for overflow before multiplying. The same rule with a maximum of 255: after 25,
        // digit 5 passes because (255 - 5) / 10 is 25, but digit 6 fails because (255 - 6) / 10 is
        // 24. The scan goes on after an overflow, so that the end of the digits is still found.
        if (value > (kMax - digit) / 10) overflow = true;
        value = value * 10 + digit;
        ++end;
    }
    // No digits at all, as with a minus sign, or a fraction or exponent after them is a wrong
    // type. This is tested before the overflow, so a huge number with a fraction is reported as a
    // type error, not as out of range.
    bool whole = end > begin &&
                 (end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E'));
    if (!whole) return std::unexpected(reader.invalid_type("u128"));
    if (overflow) return std::unexpected(reader.error_here("number out of range"));
    // The scan above didn't move the reader. This call consumes the number and applies the
    // reader's own checks to it; the value it returns is not used.
    auto number = reader.read_number();
    if (!number) return std::unexpected(std::move(number).error());
    out = value;
    return {};
}

// Passes `text` along for the modification time, the one field read outside the reader's own
// number functions.
JsonResult<void> read_recording(JsonReader& reader, std::string_view text, Recording& out) {
    return read_record(reader, kRecordingShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0: {
                std::string path;
                auto done = read_text_into(reader, path);
                // Assigned even when reading failed; the error returned below makes the whole
                // parse fail, so the value isn't used.
                out.path = path;
                return done;
            }
            case 1:
                return read_u64_into(reader, out.size);
            case 2:
                return read_u128_into(reader, text, out.modified_ns);
            default:
                return read_text_into(reader, out.hash);
        }
    });
}

JsonResult<void> read_cut(JsonReader& reader, CutState& out) {
    return read_record(reader, kCutShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_u64_into(reader, out.frame);
            case 1: {
                auto value = reader.read_f64();
                if (!value) return std::unexpected(std::move(value).error());
                out.confidence = *value;
                return {};
            }
            case 2:
                return read_bool_into(reader, out.flagged);
            default:
                return read_bool_into(reader, out.edited);
        }
    });
}

// A file without "start_flagged" never reaches the last case, so the field keeps the value a new
// SideState has.
JsonResult<void> read_side(JsonReader& reader, SideState& out) {
    return read_record(reader, kSideShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_text_into(reader, out.name);
            case 1:
                return read_u64_into(reader, out.file_index);
            case 2:
                return read_u64_into(reader, out.start);
            case 3:
                return read_u64_into(reader, out.end);
            case 4:
                return read_list(reader, [&]() -> JsonResult<void> {
                    // The reference from emplace_back is used up before the next element is added,
                    // which matters because growing the vector would invalidate it.
                    return read_cut(reader, out.cuts.emplace_back());
                });
            case 5:
                return read_u64_into(reader, out.track_count);
            case 6:
                return read_bool_into(reader, out.mapping_flagged);
            default:
                return read_bool_into(reader, out.start_flagged);
        }
    });
}

JsonResult<void> read_saved_cuts(JsonReader& reader, std::string_view text, SavedCuts& out) {
    return read_record(reader, kSavedCutsShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0: {
                auto value = reader.read_u32();
                if (!value) return std::unexpected(std::move(value).error());
                out.version = *value;
                return {};
            }
            case 1:
                return read_u64_into(reader, out.release_id);
            case 2:
                return read_list(reader, [&]() -> JsonResult<void> {
                    return read_recording(reader, text, out.recordings.emplace_back());
                });
            default:
                return read_list(reader, [&]() -> JsonResult<void> {
                    return read_side(reader, out.sides.emplace_back());
                });
        }
    });
}

}  // namespace

std::expected<std::string, SavedCutsError> saved_cuts_json(const SavedCuts& saved) {
    // All paths are checked before any text is built. They are refused, not altered, because a
    // changed path would no longer name the recording it was taken from.
    for (const Recording& recording : saved.recordings) {
        if (!is_valid_utf8(recording.path.native())) {
            return std::unexpected(SavedCutsError::path_not_utf8());
        }
    }
    JsonWriter out;
    out.begin_object();
    out.key("version");
    out.value_raw(fmt::format("{}", saved.version));
    out.key("release_id");
    out.value_raw(fmt::format("{}", saved.release_id));
    out.key("recordings");
    out.begin_array();
    for (const Recording& recording : saved.recordings) write_recording(out, recording);
    out.end_array();
    out.key("sides");
    out.begin_array();
    for (const SideState& side : saved.sides) write_side(out, side);
    out.end_array();
    out.end_object();
    return out.take();
}

std::expected<SavedCuts, std::string> parse_saved_cuts(std::string_view text) {
    JsonReader reader(text);
    SavedCuts saved;
    // A new record starts with the current version, which would pass the loader's version check.
    // Starting from 0 leaves that to a version read from the text.
    saved.version = 0;
    auto read = read_saved_cuts(reader, text, saved);
    // finish runs only after the record was read, so an error inside the record is the one
    // reported.
    if (read) read = reader.finish();
    if (!read) return std::unexpected(read.error().message());
    return saved;
}

}  // namespace sondrel
