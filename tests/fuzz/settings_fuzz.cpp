// libFuzzer target for the settings file: any bytes must give a Config or a settings error, never a
// crash or undefined behaviour in our code or in the TOML reader; a Config read must write back as
// text that reads back the same, and every key of it must read as text. Build and run with
// tests/fuzz/run-settings-fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/config.hpp"
#include "core/settings/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto config = sondrel::parse_config_bytes(bytes, "config.toml");
    if (!config) {
        (void)config.error().message();
        return 0;
    }
    auto again = sondrel::deserialize_config(sondrel::serialize_config(*config));
    if (!again || !(*again == *config)) std::abort();
    for (std::string_view key : sondrel::CONFIG_KEYS) {
        if (!config->get(key)) std::abort();
    }
    return 0;
}
