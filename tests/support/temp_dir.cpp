/*
 * Ties a uniquely named folder to an object's lifetime: the constructor makes it and the
 * destructor removes it with its contents.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sondrel::test {

TempDir::TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // An unset or empty variable leaves the system's temporary folder in use.
    if (const char* root = std::getenv("SONDREL_TEST_TMP"); root && *root) {
        base = root;
        std::filesystem::create_directories(base);
    }
    std::string pattern = (base / "sondrel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    // Errors go into this code because a destructor must not throw. Owner rights are added back
    // first, since a test that took them from the folder would otherwise keep it from being
    // emptied.
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path());
    return found;
}

}  // namespace sondrel::test
