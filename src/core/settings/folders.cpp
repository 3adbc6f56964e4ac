/*
 * Works out from environment variables and the home folder where settings, cache, journals and
 * recordings belong, and which Discogs token the environment supplies. Each lookup goes through an
 * Environment; the overloads without one use that of the process. ConfigPaths::resolve lets
 * override variables win over the XDG folders, and only when the settings folder is not overridden
 * does it bring over the older project's settings. That copy makes resolve more than a query: it
 * can create a folder and a file, so it belongs before the settings are read.
 */
#include "core/settings/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/util/text.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kProjectName = "sondrel";
constexpr std::string_view kOlderProjectName = "tamsel";
constexpr std::string_view kSettingsFileName = "config.toml";
constexpr std::string_view kJournalFolderName = "export-journals";
constexpr std::string_view kPrefix = "SONDREL_";
constexpr std::string_view kOlderPrefix = "TAMSEL_";

// The copied settings hold the Discogs token: only their owner may read them.
constexpr mode_t kSettingsFileMode = 0600;

class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> variable(std::string_view name) const override {
        // getenv needs a terminated string, which a string_view does not promise.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        // Copied at once, because a later change to the environment may invalidate the pointer. A
        // variable set to nothing comes back as an empty string; callers decide what that means.
        return std::string(value);
    }

    std::optional<std::filesystem::path> home_folder() const override {
        // HOME wins over the password database, and an empty HOME counts as unset.
        if (auto home = variable("HOME"); home && !home->empty())
            return std::filesystem::path(*home);
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when the system names no limit; 16384 bytes are used then.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry gives a zero result and a null `found`, so both are tested.
        // pw_dir points into `buffer`, so the path must be built before this function returns.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
            return std::nullopt;
        return std::filesystem::path(found->pw_dir);
    }
};

struct ProjectFolders {
    std::filesystem::path config_dir;
    std::filesystem::path cache_dir;
};

// An XDG base folder: the variable when it holds an absolute path, else the folder under home.
std::optional<std::filesystem::path> xdg_base(const Environment& environment,
                                              std::string_view variable,
                                              std::string_view under_home) {
    // A relative value is ignored as if unset, as the XDG rules ask: XDG_CONFIG_HOME=conf still
    // gives .config under home. Home is asked for only when the variable does not settle it, so
    // absolute XDG folders work without one.
    if (auto value = environment.variable(variable); value && !value->empty()) {
        std::filesystem::path path(*value);
        if (path.is_absolute()) return path;
    }
    auto home = environment.home_folder();
    if (!home) return std::nullopt;
    return *home / under_home;
}

// Gives both folders or none. With XDG_CONFIG_HOME=/data/conf the settings folder of "sondrel" is
// /data/conf/sondrel.
std::optional<ProjectFolders> project_folders(const Environment& environment,
                                              std::string_view project) {
    auto config = xdg_base(environment, "XDG_CONFIG_HOME", ".config");
    auto cache = xdg_base(environment, "XDG_CACHE_HOME", ".cache");
    if (!config || !cache) return std::nullopt;
    return ProjectFolders{*config / project, *cache / project};
}

// Brings the earlier project's settings over once. Only a settings file that is not there at all
// is created, never one written over or through an existing file, folder or link; every failure
// is ignored and start-up goes on.
void copy_older_settings(const Environment& environment, const std::filesystem::path& config_dir) {
    auto older = project_folders(environment, kOlderProjectName);
    if (!older) return;
    const std::filesystem::path new_file = config_dir / kSettingsFileName;
    const std::filesystem::path old_file = older->config_dir / kSettingsFileName;

    std::error_code error;
    // symlink_status does not follow links, so even a dangling link counts as present and stops
    // the copy. A failed lookup has a type other than not_found and stops it too.
    if (std::filesystem::symlink_status(new_file, error).type() !=
        std::filesystem::file_type::not_found)
        return;
    // Tested before any folder is created, so a user without older settings gets no empty folder.
    if (!std::filesystem::is_regular_file(old_file, error)) return;
    std::filesystem::create_directories(config_dir, error);
    if (error) return;
    auto bytes = read_whole_file(old_file);
    if (!bytes) return;

    // Written whole under a temporary name, then linked into place: link() never replaces a file
    // that appeared meanwhile, and no half-copied settings file is ever seen.
    std::filesystem::path temporary = new_file;
    // The temporary file sits beside its target because link() cannot cross file systems. A
    // leftover from an interrupted run is removed first.
    temporary.replace_extension("toml.tmp");
    ::unlink(temporary.c_str());
    // The result of link() is dropped on purpose: if another process has created the file
    // meanwhile, that file stays. Removing the temporary name afterwards takes away only one of
    // the two names, not the content.
    if (write_new_file(temporary, *bytes, kSettingsFileMode))
        (void)::link(temporary.c_str(), new_file.c_str());
    ::unlink(temporary.c_str());
}

// The carriage return is included so that lines ending in CRLF parse like others.
std::string_view trim_blanks(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// A shell-quoted value of user-dirs.dirs: a backslash escapes the next character.
std::string shell_unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The folder an entry of user-dirs.dirs names: "$HOME/..." or an absolute path in double quotes.
// Home itself means the folder is switched off.
std::optional<std::filesystem::path> user_dir_value(std::string_view value,
                                                    const std::filesystem::path& home) {
    // The length test keeps a single quote character from serving as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    constexpr std::string_view kHome = "$HOME/";
    if (value.starts_with(kHome)) {
        std::string relative = shell_unescape(value.substr(kHome.size()));
        // "$HOME/" leaves nothing but slashes or nothing at all, which is home itself.
        if (relative.find_first_not_of('/') == std::string::npos) return std::nullopt;
        return home / relative;
    }
    if (value.starts_with('/')) return std::filesystem::path(shell_unescape(value));
    return std::nullopt;
}

}  // namespace

// Follows the settings file, so overriding the settings folder moves the journals as well.
std::filesystem::path export_journal_folder(const ConfigPaths& paths) {
    return paths.config_file.parent_path() / kJournalFolderName;
}

// Built on first use and kept until the process ends, so the reference may be held.
const Environment& process_environment() {
    static const ProcessEnvironment environment;
    return environment;
}

std::optional<std::string> env_var(std::string_view name) {
    return env_var(name, process_environment());
}

// Empty counts as unset for both names. SONDREL_CACHE_DIR is tried first, then TAMSEL_CACHE_DIR; a
// name without the current prefix has no second spelling.
std::optional<std::string> env_var(std::string_view name, const Environment& environment) {
    if (auto value = environment.variable(name); value && !value->empty()) return value;
    if (!name.starts_with(kPrefix)) return std::nullopt;
    std::string older = std::string(kOlderPrefix) + std::string(name.substr(kPrefix.size()));
    if (auto value = environment.variable(older); value && !value->empty()) return value;
    return std::nullopt;
}

std::expected<ConfigPaths, ConfigError> ConfigPaths::resolve() {
    return resolve(process_environment());
}

std::expected<ConfigPaths, ConfigError> ConfigPaths::resolve(const Environment& environment) {
    // No result here is not yet an error: when both override variables are set, no home folder is
    // needed.
    const auto project = project_folders(environment, kProjectName);

    std::filesystem::path config_dir;
    if (auto dir = env_var("SONDREL_CONFIG_DIR", environment)) {
        config_dir = std::filesystem::path(*dir);
    } else {
        if (!project) return std::unexpected(ConfigError::no_home());
        config_dir = project->config_dir;
        // Skipped for an overridden folder, so a folder the user chose is not filled with older
        // settings.
        copy_older_settings(environment, config_dir);
    }

    std::filesystem::path cache_dir;
    if (auto dir = env_var("SONDREL_CACHE_DIR", environment)) {
        cache_dir = std::filesystem::path(*dir);
    } else {
        if (!project) return std::unexpected(ConfigError::no_home());
        cache_dir = project->cache_dir;
    }
    return ConfigPaths{config_dir / kSettingsFileName, cache_dir};
}

std::optional<std::string> effective_discogs_token() {
    return effective_discogs_token(process_environment());
}

std::optional<std::string> effective_discogs_token(const Environment& environment) {
    auto value = env_var("SONDREL_DISCOGS_TOKEN", environment);
    // Bytes that are not UTF-8 are treated as no token, in line with the rule that settings texts
    // are UTF-8.
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    std::string_view trimmed = trim_unicode(*value);
    // A token of blanks only ends here as none. The older variable is not tried in that case,
    // because env_var passes over empty values only.
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::filesystem::path> default_record_folder() {
    return default_record_folder(process_environment());
}

std::optional<std::filesystem::path> default_record_folder(const Environment& environment) {
    // Home is required even if the entry turns out to be an absolute path.
    auto home = environment.home_folder();
    if (!home) return std::nullopt;
    auto config_base = xdg_base(environment, "XDG_CONFIG_HOME", ".config");
    if (!config_base) return std::nullopt;
    auto text = read_whole_file(*config_base / "user-dirs.dirs");
    if (!text) return std::nullopt;

    // Holds the result of the latest assignment, so a last one that is unusable clears an earlier
    // good one.
    std::optional<std::filesystem::path> music;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // find gives npos for a last line without a newline, so the end is capped at the length.
        // The step below is capped likewise: with "A=1" left, end is 3 and 3 characters are
        // removed, not 4.
        std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = trim_blanks(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty() || line.front() == '#') continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Blanks around the equals sign are tolerated, though a shell would not accept them.
        if (trim_blanks(line.substr(0, equals)) != "XDG_MUSIC_DIR") continue;
        // As in a shell, a later assignment wins.
        music = user_dir_value(trim_blanks(line.substr(equals + 1)), *home);
    }
    return music;
}

}  // namespace sondrel
