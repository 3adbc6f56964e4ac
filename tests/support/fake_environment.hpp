/*
 * Answers environment look-ups from a map and an optional path, both set once at construction and
 * never changed by the look-ups. Code that takes an Environment can thus be tested without
 * altering the process's real variables.
 */
#pragma once
// An environment of given variables and home folder, in place of the process's own.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings/folders.hpp"

namespace sondrel::test {

class FakeEnvironment final : public Environment {
public:
    explicit FakeEnvironment(std::map<std::string, std::string> variables = {},
                             std::optional<std::filesystem::path> home = std::nullopt)
        : m_variables(std::move(variables)), m_home(std::move(home)) {}

    std::optional<std::string> variable(std::string_view name) const override {
        auto found = m_variables.find(std::string(name));
        // A name absent from the map counts as unset, while a name mapped to an empty string is
        // returned as an empty string, so a test can set up either case.
        if (found == m_variables.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::filesystem::path> home_folder() const override { return m_home; }

private:
    std::map<std::string, std::string> m_variables;
    std::optional<std::filesystem::path> m_home;
};

}  // namespace sondrel::test
