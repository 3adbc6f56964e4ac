// libFuzzer target for the strict JSON reader and the Discogs record readers. Any input must give a
// value or an error: no crash, no out-of-bounds read, no runaway recursion. Build and run with
// tests/fuzz/run-json-fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/discogs/records.hpp"
#include "core/json/reader.hpp"
#include "core/release/layout.hpp"
#include "core/release/release.hpp"
#include "core/release/release_from_discogs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto raw = sondrel::parse_release_json(text)) {
        const sondrel::Release release = sondrel::release_from_json(std::move(*raw));
        (void)sondrel::build_layout(release);
    }
    (void)sondrel::parse_search_page_json(text);

    // Whatever the value reader takes whole, the skipper must take too.
    sondrel::JsonReader value_reader(text);
    const bool value_ok = value_reader.read_json_value().has_value() && value_reader.finish();
    sondrel::JsonReader skipper(text);
    const bool skip_ok = skipper.skip_value().has_value() && skipper.finish();
    if (value_ok && !skip_ok) std::abort();
    return 0;
}
