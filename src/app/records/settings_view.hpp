#pragma once
// The settings form built from the settings, and an edited form applied back: all or nothing.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/records/settings_record.hpp"
#include "core/settings/config.hpp"
#include "core/settings/folders.hpp"

namespace sondrel {

// Empty for no token; "****" for 8 characters or fewer; else "****" and the last four
// characters. Characters are code points, never cut.
std::string token_hint(std::string_view token);

// Config::get's text of the key, empty when unset; the settings error's text for an unknown key.
std::expected<std::string, std::string> config_value_text(const Config& config,
                                                          std::string_view key);

// The form of these settings. The stored token never appears in it; the environment is asked
// whether it supplies a token and where the Music folder is.
Settings settings_view(const Config& config, const Environment& environment);
Settings settings_view(const Config& config);

// Applies the fourteen key fields in order (a blank text unsets the key), then the token. The
// first refusal ends it with "{key}: {settings error}" (the settings error alone for the token)
// and `config` keeps every value it had.
std::expected<void, std::string> apply_settings_view(Config& config, const Settings& settings);

// The whole of a save from the form. The settings file is read again, and only what the form
// changed against `on_file` (the settings as this program last read the file or wrote it) is
// written over what it holds now: a key whose text differs from the one `on_file` shows, the token
// when one is typed or its removal asked for. So what another program saved meanwhile stays, its
// Discogs token included. Error texts come reworded for the window. A refused key changes nothing,
// in memory or on disk. When the file cannot be read again or written, its content stays, the new
// values are in force in `config` and `on_file` is left as it was, so the next save writes them.
// Only a returned form means the file holds the new settings; both Configs are then what it holds.
std::expected<Settings, std::string> save_settings_form(Config& config, Config& on_file,
                                                        const Settings& settings,
                                                        const std::filesystem::path& file,
                                                        const Environment& environment);

}  // namespace sondrel
