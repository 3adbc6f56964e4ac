#include "core/export/export_commit.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "core/export/output_file.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

std::string file_name_text(const fs::path& path) {
    return lossy_utf8(path.filename().native());
}

fs::path sibling(const fs::path& path, const std::string& name) {
    return path.parent_path() / name;
}

// Our own files only: a folder at a recorded path is never removed here.
void unlink_file(const fs::path& path) {
    ::unlink(path.c_str());
}

}  // namespace

std::vector<fs::path> cover_file_paths(const std::vector<fs::path>& folders,
                                       const CoverArt& cover) {
    std::vector<fs::path> paths;
    paths.reserve(folders.size());
    for (const auto& folder : folders)
        paths.push_back(folder / (cover.is_png ? "folder.png" : "folder.jpg"));
    return paths;
}

std::vector<fs::path> track_folders(const std::vector<fs::path>& finals, const fs::path& out_dir) {
    std::vector<fs::path> folders;
    for (const auto& final_path : finals) {
        fs::path folder = final_path.has_parent_path() ? final_path.parent_path() : out_dir;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<fs::path> existing_paths(std::span<const fs::path> paths) {
    std::vector<fs::path> found;
    for (const auto& path : paths) {
        std::error_code error;
        fs::file_status status = fs::symlink_status(path, error);
        if (!error && status.type() != fs::file_type::not_found) found.push_back(path);
    }
    return found;
}

fs::path temporary_cover_path(const fs::path& final_path) {
    return sibling(final_path, fmt::format(".{}.part", file_name_text(final_path)));
}

fs::path temporary_track_path(const fs::path& final_path, std::string_view ext) {
    return sibling(final_path, fmt::format(".{}.part.{}", file_name_text(final_path), ext));
}

fs::path backup_path(const fs::path& final_path) {
    return sibling(final_path, fmt::format(".{}.old.part", file_name_text(final_path)));
}

ExportCommit::~ExportCommit() {
    if (!m_done) roll_back();
}

std::expected<void, ExportError> ExportCommit::prepare_folder(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(fs::status(at, error))) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    if (missing.empty()) {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            return std::unexpected(ExportError::write(
                folder, WriteFailure::system(std::make_error_code(std::errc::not_a_directory))));
        return {};
    }
    // Outermost first, each recorded as soon as it exists, so a failure halfway leaves nothing the
    // roll-back does not know of.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code error;
        bool created = fs::create_directory(*it, error);
        if (error) return std::unexpected(ExportError::write(folder, WriteFailure::system(error)));
        if (created) m_created_folders.push_back(*it);
    }
    return {};
}

void ExportCommit::add_clean_up(const fs::path& path) {
    m_clean_up.push_back(path);
}

void ExportCommit::add_pair(const fs::path& temp_path, const fs::path& final_path) {
    m_pairs.emplace_back(temp_path, final_path);
}

std::expected<void, ExportError> ExportCommit::write_cover(const fs::path& cover_path,
                                                           std::span<const std::uint8_t> bytes) {
    fs::path temp = temporary_cover_path(cover_path);
    add_clean_up(temp);
    auto failed = [&](std::error_code error) {
        return std::unexpected(ExportError::write(cover_path, WriteFailure::system(error)));
    };
    auto file = OutputFile::create(temp);
    if (!file) return failed(file.error());
    if (auto written = file->write(bytes); !written) return failed(written.error());
    if (auto closed = file->sync_and_close(); !closed) return failed(closed.error());
    add_pair(temp, cover_path);
    return {};
}

std::expected<void, ExportError> ExportCommit::commit() {
    for (const auto& [temp, final_path] : m_pairs) {
        std::error_code error;
        fs::file_status status = fs::symlink_status(final_path, error);
        // Anything but a folder is moved aside, a link as a link, so the roll-back can put it back.
        if (!error && status.type() != fs::file_type::not_found &&
            status.type() != fs::file_type::directory) {
            fs::path backup = backup_path(final_path);
            fs::rename(final_path, backup, error);
            if (error)
                return std::unexpected(ExportError::write(final_path, WriteFailure::system(error)));
            m_backups.emplace_back(backup, final_path);
        }
        error.clear();
        fs::rename(temp, final_path, error);
        if (error)
            return std::unexpected(ExportError::write(final_path, WriteFailure::system(error)));
        m_clean_up.push_back(final_path);
    }
    return {};
}

void ExportCommit::finish() {
    m_done = true;
    for (const auto& backup : m_backups) unlink_file(backup.first);
}

void ExportCommit::roll_back() {
    m_done = true;
    for (const auto& path : m_clean_up) unlink_file(path);
    for (const auto& [backup, final_path] : m_backups) {
        std::error_code ignored;
        fs::rename(backup, final_path, ignored);
    }
    for (auto it = m_created_folders.rbegin(); it != m_created_folders.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);  // a folder that is not empty stays
    }
}

}  // namespace sondrel
