/*
 * Builds each kind of settings error through its own factory and turns it into the text a user
 * reads. A factory fills just the fields its kind uses; the others keep their defaults, so the
 * defaulted equality compares exactly what two errors carry. message() chooses the sentence by
 * kind and reads the same fields that the factory filled.
 */
#include "core/settings/config_error.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/settings/config_keys.hpp"
#include "core/util/text.hpp"

namespace sondrel {

ConfigError ConfigError::access(std::filesystem::path path, std::error_code error) {
    ConfigError e;
    e.m_kind = Kind::Access;
    e.m_path = std::move(path);
    e.m_io_error = error;
    return e;
}

ConfigError ConfigError::invalid(std::filesystem::path path, std::string message) {
    ConfigError e;
    e.m_kind = Kind::Invalid;
    e.m_path = std::move(path);
    e.m_detail = std::move(message);
    return e;
}

ConfigError ConfigError::unknown_key(std::string key) {
    ConfigError e;
    e.m_kind = Kind::UnknownKey;
    e.m_key = std::move(key);
    return e;
}

ConfigError ConfigError::invalid_value(std::string key, std::string message) {
    ConfigError e;
    e.m_kind = Kind::InvalidValue;
    e.m_key = std::move(key);
    e.m_detail = std::move(message);
    return e;
}

// A default-constructed error already has Kind::NoHome, so there is nothing to fill in.
ConfigError ConfigError::no_home() {
    return ConfigError{};
}

std::string ConfigError::message() const {
    switch (m_kind) {
        case Kind::Access:
            return fmt::format("could not access {}: {}", display_path(m_path),
                               m_io_error.message());
        case Kind::Invalid:
            return fmt::format("{} is not valid config: {}\nfix or delete the file, then try again",
                               display_path(m_path), m_detail);
        case Kind::UnknownKey:
            return fmt::format("unknown config key '{}' (known keys: {})", m_key,
                               fmt::join(CONFIG_KEYS, ", "));
        case Kind::InvalidValue:
            return fmt::format("invalid value for {}: {}", m_key, m_detail);
        case Kind::NoHome:
            return "could not determine a home directory for config and cache files";
    }
    // Each enumerator has returned above; a new kind without a case would end here with an empty
    // text.
    return {};
}

}  // namespace sondrel
