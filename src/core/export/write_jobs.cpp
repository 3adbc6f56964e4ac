#include "core/export/write_jobs.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/export/export_workers.hpp"
#include "core/export/track_writer.hpp"
#include "core/util/text.hpp"

namespace sondrel {

std::vector<std::pair<std::size_t, ExportError>> write_jobs(const std::vector<TrackJob>& jobs,
                                                            const ExportSettings& settings,
                                                            const CoverPicture* picture,
                                                            ProgressSink& sink,
                                                            std::uint64_t stretch_samples) {
    // A job's parts are items in a row; a track of one stretch is written whole, as it streams.
    StretchBuffers buffers;
    PendingSyncs syncs;
    // Room for every worker to take a stretch while as many wait to go into the file.
    const std::size_t ahead = 2 * worker_count(std::numeric_limits<std::size_t>::max());
    std::vector<std::unique_ptr<StretchedFlacTrack>> stretched(jobs.size());
    std::vector<std::pair<std::size_t, std::size_t>> items;  // job, stretch
    std::vector<std::size_t> first_item(jobs.size());
    std::vector<std::uint64_t> lengths;
    lengths.reserve(jobs.size());
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const TrackJob& job = jobs[j];
        lengths.push_back(job.written.frames);
        std::size_t parts = 1;
        if (settings.flac) {
            const std::uint64_t frames = frames_between(job.start_frame, job.end_frame);
            const std::uint64_t stretch =
                flac_stretch_frames(frames, job.format.channels, stretch_samples);
            if (frames > stretch) {
                stretched[j] = std::make_unique<StretchedFlacTrack>(job, picture, stretch, buffers,
                                                                    ahead, &syncs);
                parts = stretched[j]->stretch_count();
            }
        }
        first_item[j] = items.size();
        for (std::size_t k = 0; k < parts; ++k) items.emplace_back(j, k);
    }
    // Longest tracks first; a track's stretches in order, so that they reach its file soon after
    // they are encoded and few wait in memory.
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (std::size_t j : longest_first(lengths)) {
        const std::size_t end = j + 1 < jobs.size() ? first_item[j + 1] : items.size();
        for (std::size_t i = first_item[j]; i < end; ++i) order.push_back(i);
    }

    auto failures = run_workers(
        items.size(), sink,
        [&](std::size_t item) -> std::expected<void, ExportError> {
            const auto [j, k] = items[item];
            const TrackJob& job = jobs[j];
            if (k == 0) {
                sink.report(
                    Progress::Writing{j + 1, jobs.size(), file_name_text(job.written.path)});
            }
            if (stretched[j]) return stretched[j]->write(k);
            return write_track(job, settings, picture);
        },
        order);
    for (auto& failure : failures) failure.first = items[failure.first].first;
    for (auto& [job, error] : syncs.wait())
        failures.emplace_back(static_cast<std::size_t>(job - jobs.data()), std::move(error));
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return failures;
}

}  // namespace sondrel
