#pragma once
// The TOML text of the settings file: the set keys in declaration order, one line each.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings/config.hpp"

namespace sondrel {

// Every Config serialises; a text or path that is not UTF-8 breaks that invariant and asserts.
std::string serialize_config(const Config& config);

// Maps TOML text onto a Config: unknown keys are ignored, a value of the wrong type or out of its
// key's range is refused with a message naming the line and column. Values are not range-checked
// beyond their types here.
std::expected<Config, std::string> deserialize_config(std::string_view toml_text);

// What Config::parse makes of the bytes it read from `file`: Access for bytes that are not UTF-8,
// Invalid for text the TOML reader refuses (or must not see) and for values out of range.
std::expected<Config, ConfigError> parse_config_bytes(std::string_view bytes,
                                                      const std::filesystem::path& file);

}  // namespace sondrel
