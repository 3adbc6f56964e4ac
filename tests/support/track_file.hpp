#pragma once
// Writes one track file the way the export does (source, conversion, tags, writer), for tests of
// the writers and of verification.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/export/byte_digest.hpp"
#include "core/export/export_types.hpp"
#include "core/export/track_format.hpp"

namespace sondrel::test {

// A job reading [start, end) of `source` (whose format it reads), written to `out` as `format`,
// with the conversion chosen for `gain` (none: no gain).
TrackJob track_job(const std::filesystem::path& source, const std::filesystem::path& out,
                   std::uint64_t start_frame, std::uint64_t end_frame, TrackFormat format,
                   std::optional<double> gain = std::nullopt, std::uint64_t seed = 1);

// Writes the job's file with `blocks` as FLAC metadata blocks or WAV tag chunks; "" on success,
// else the error's text. For WAV, `wav_data` (when given) receives the writer's digest of the
// sample bytes.
std::string write_track_file(const TrackJob& job, TrackFormat format,
                             const std::vector<std::vector<std::uint8_t>>& blocks = {},
                             ByteDigest* wav_data = nullptr);

// The file's bytes.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path);
void put_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace sondrel::test
