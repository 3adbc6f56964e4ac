// The saved-cuts file's text: writing it in its fixed layout and reading it back strictly.

#include <fmt/format.h>

#include <cmath>

#include "core/review/saved_cuts.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// Pretty-printed JSON, two spaces per level, one key per line, "[]" for an empty array.
class JsonWriter {
public:
    std::string take() { return std::move(m_out); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    void key(std::string_view name) {
        separate();
        string(name);
        m_out += ": ";
        m_after_key = true;
    }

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
        separate();
        m_out += bracket;
        m_first.push_back(true);
    }

    void close(char bracket) {
        bool empty = m_first.back();
        m_first.pop_back();
        if (!empty) newline();
        m_out += bracket;
    }

    // Places a value: after its key on the same line, otherwise on a new line after a comma.
    void separate() {
        if (m_after_key) {
            m_after_key = false;
            return;
        }
        if (m_first.empty()) return;
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
        newline();
    }

    void newline() {
        m_out += '\n';
        m_out.append(2 * m_first.size(), ' ');
    }

    void string(std::string_view text) {
        m_out += '"';
        for (char c : text) {
            switch (c) {
                case '"':
                    m_out += "\\\"";
                    break;
                case '\\':
                    m_out += "\\\\";
                    break;
                case '\b':
                    m_out += "\\b";
                    break;
                case '\f':
                    m_out += "\\f";
                    break;
                case '\n':
                    m_out += "\\n";
                    break;
                case '\r':
                    m_out += "\\r";
                    break;
                case '\t':
                    m_out += "\\t";
                    break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        m_out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                    } else {
                        m_out += c;
                    }
            }
        }
        m_out += '"';
    }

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
    out.key("track_count");
    out.value_raw(fmt::format("{}", side.track_count));
    out.key("mapping_flagged");
    out.value_bool(side.mapping_flagged);
    out.key("start_flagged");
    out.value_bool(side.start_flagged);
    out.end_object();
}

}  // namespace

std::expected<std::string, SavedCutsError> saved_cuts_json(const SavedCuts& saved) {
    for (const Recording& recording : saved.recordings) {
        if (!is_valid_utf8(recording.path.native())) {
            return std::unexpected(SavedCutsError::text("path contains invalid UTF-8 characters"));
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

}  // namespace sondrel

namespace sondrel {
// TEMPORARY until the shared JSON reader lands.
std::expected<SavedCuts, std::string> parse_saved_cuts(std::string_view) {
    return std::unexpected(std::string("reader missing"));
}
}  // namespace sondrel
