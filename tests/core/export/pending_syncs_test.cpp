#include "core/export/pending_syncs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/track_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Files synced in the background are complete once the wait returns; a sync that fails (a device
// that cannot be synced stands in for a failing disk) is its own job's write error, the others
// unaffected.
TEST(PendingSyncs, WaitsForEverySyncAndKeepsEachFailureWithItsJob) {
    test::TempDir dir;
    std::vector<TrackJob> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(test::track_job(dir / "source.wav",
                                       dir / ("t" + std::to_string(i) + ".flac"), 0, 10,
                                       TrackFormat::Flac));
    }
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    PendingSyncs syncs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const bool device = i == 1;
        auto file = device ? OutputFile::create("/dev/null", ExistingFile::Truncate)
                           : OutputFile::create(dir / ("t" + std::to_string(i)));
        ASSERT_TRUE(file.has_value()) << file.error().message();
        ASSERT_TRUE(file->write(bytes).has_value());
        syncs.add(jobs[i], std::move(*file));
    }
    auto failures = syncs.wait();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, &jobs[1]);
    const std::error_code einval(EINVAL, std::system_category());
    EXPECT_EQ(failures[0].second,
              ExportError::write(jobs[1].written.path, WriteFailure::system(einval)));
    for (int i : {0, 2}) EXPECT_EQ(fs::file_size(dir / ("t" + std::to_string(i))), bytes.size());
    EXPECT_TRUE(syncs.wait().empty());
}

}  // namespace
}  // namespace sondrel
