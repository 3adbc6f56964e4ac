#pragma once
// Where the settings file and the cache live: the per-user folders of the project, unless
// environment variables name others; and the environment's Discogs token and Music folder.
// Each SONDREL_ variable falls back to its TAMSEL_ twin from the project's earlier name.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/config_error.hpp"

namespace sondrel {

// What the folder lookup asks of the system, so tests can stand in for it.
class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value when it is set, empty or not.
    virtual std::optional<std::string> variable(std::string_view name) const = 0;
    // The user's home folder, none when the system cannot name one.
    virtual std::optional<std::filesystem::path> home_folder() const = 0;
};

// The process's environment; the home folder is $HOME, else the user's password entry.
const Environment& process_environment();

struct ConfigPaths {
    std::filesystem::path config_file;
    std::filesystem::path cache_dir;

    bool operator==(const ConfigPaths&) const = default;

    // SONDREL_CONFIG_DIR / SONDREL_CACHE_DIR, else $XDG_CONFIG_HOME/sondrel (~/.config/sondrel) and
    // $XDG_CACHE_HOME/sondrel (~/.cache/sondrel); NoHome when a folder must come from a home that
    // is missing. When the per-user settings file is missing, the earlier project's one is copied
    // in (never over an existing file or link; failures are ignored).
    static std::expected<ConfigPaths, ConfigError> resolve();
    static std::expected<ConfigPaths, ConfigError> resolve(const Environment& environment);
};

// The folder of the export's commit journals, beside the settings file: what the next start needs
// to put an album back must outlive what a cache may not (a cache folder may be wiped, or held in
// memory and lost with the power).
std::filesystem::path export_journal_folder(const ConfigPaths& paths);

// The variable's value when set and not empty, else (for a SONDREL_ name) its TAMSEL_ twin's under
// the same rule. Not trimmed, not necessarily UTF-8.
std::optional<std::string> env_var(std::string_view name);
std::optional<std::string> env_var(std::string_view name, const Environment& environment);

// SONDREL_DISCOGS_TOKEN trimmed; none when unset, empty, blank or not UTF-8.
std::optional<std::string> effective_discogs_token();
std::optional<std::string> effective_discogs_token(const Environment& environment);

// XDG_MUSIC_DIR of the user's user-dirs.dirs; none when there is no home or no such entry. The
// folder is neither tested nor created.
std::optional<std::filesystem::path> default_record_folder();
std::optional<std::filesystem::path> default_record_folder(const Environment& environment);

}  // namespace sondrel
