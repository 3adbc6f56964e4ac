#pragma once
// The error of all settings work: reading and writing the settings file, changing one key, and
// finding the folders.

#include <filesystem>
#include <string>
#include <system_error>

namespace sondrel {

class ConfigError {
public:
    enum class Kind { Access, Invalid, UnknownKey, InvalidValue, NoHome };

    static ConfigError access(std::filesystem::path path, std::error_code error);
    static ConfigError invalid(std::filesystem::path path, std::string message);
    static ConfigError unknown_key(std::string key);
    static ConfigError invalid_value(std::string key, std::string message);
    static ConfigError no_home();

    Kind kind() const { return m_kind; }
    const std::filesystem::path& path() const { return m_path; }  // Access and Invalid
    std::error_code io_error() const { return m_io_error; }       // Access
    const std::string& key() const { return m_key; }              // UnknownKey and InvalidValue
    const std::string& detail() const { return m_detail; }        // Invalid and InvalidValue

    // "could not access {}: {}", "{} is not valid config: {}\nfix or delete the file, then try
    // again", "unknown config key '{}' (known keys: {})", "invalid value for {}: {}", "could not
    // determine a home directory for config and cache files".
    std::string message() const;

    bool operator==(const ConfigError&) const = default;

private:
    Kind m_kind = Kind::NoHome;
    std::filesystem::path m_path;
    std::error_code m_io_error;
    std::string m_key;
    std::string m_detail;
};

// The display text, as a plain function for callers that pass it around.
inline std::string config_error_display(const ConfigError& error) {
    return error.message();
}

}  // namespace sondrel
