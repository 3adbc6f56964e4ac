#pragma once
// A fresh folder per test, removed afterwards.

#include <filesystem>
#include <vector>

namespace sondrel::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// What a folder holds, in the order the system lists it; none when the folder is missing.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder);

}  // namespace sondrel::test
