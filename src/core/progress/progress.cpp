/*
 * Builds one progress message as a single JSON object in one string. progress_json writes the tag
 * from step() first, then std::visit picks the JsonFields overload for the alternative held, which
 * appends its fields to that string. Each field starts with a comma, so the tag has to stand
 * before them; alternatives without fields leave the object with the tag alone.
 */
#include "core/progress/progress.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/json/writer.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

void append_fraction(std::string& out, double value) {
    // JSON has no number for NaN or infinity, so these leave before any digits are written.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    const std::string text = float_text(value);
    out += text;
    if (text.find('.') == std::string::npos) out += ".0";
}

// Writes `"key":` after a comma.
void key(std::string& out, std::string_view name) {
    // The name goes in unescaped, so it must hold no quotes, backslashes or control characters, as
    // is true of the literals passed below.
    out += ",\"";
    out += name;
    out += "\":";
}

struct JsonFields {
    std::string& out;
    void operator()(const Progress::Reading& p) const {
        key(out, "file");
        out += std::to_string(p.file);
        key(out, "of");
        out += std::to_string(p.of);
        key(out, "name");
        append_json_string(out, p.name);
        key(out, "fraction");
        append_fraction(out, p.fraction);
    }
    void operator()(const Progress::Searching& p) const {
        key(out, "what");
        append_json_string(out, p.what);
    }
    void operator()(const Progress::Fetching& p) const {
        key(out, "n");
        out += std::to_string(p.n);
        key(out, "of");
        out += std::to_string(p.of);
    }
    void operator()(const Progress::FillingDurations&) const {}
    void operator()(const Progress::Measuring&) const {}
    void operator()(const Progress::Writing& p) const {
        key(out, "track");
        out += std::to_string(p.track);
        key(out, "of");
        out += std::to_string(p.of);
        key(out, "name");
        append_json_string(out, p.name);
    }
    void operator()(const Progress::Waiting& p) const {
        key(out, "reason");
        out += p.reason == Progress::Waiting::Reason::RateLimit ? "\"rate_limit\"" : "\"failed\"";
        key(out, "secs");
        out += std::to_string(p.secs);
    }
};

}  // namespace

std::string_view Progress::step() const {
    // The order must be that of the alternatives in Value, because index() picks the entry:
    // Fetching is third, so index 2 gives "fetching". The assertion compares only the counts; two
    // swapped names would still compile and send wrong tags.
    static constexpr std::string_view kSteps[] = {
        "reading", "searching", "fetching", "filling_durations", "measuring", "writing", "waiting"};
    static_assert(std::size(kSteps) == std::variant_size_v<Value>);
    return kSteps[value.index()];
}

std::string progress_json(const Progress& progress) {
    std::string out;
    out.reserve(128);
    out += "{\"step\":\"";
    out += progress.step();
    out += '"';
    std::visit(JsonFields{out}, progress.value);
    out += '}';
    return out;
}

}  // namespace sondrel
