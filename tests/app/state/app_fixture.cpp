/*
 * Builds the App that tests drive, with playback, time and the Discogs address replaced by fakes,
 * and brings it to the point where a review can open. The constructor starts the App on paths
 * inside the fixture's own folder; load_album then copies the album there and hands the App its
 * files, the finished analysis and the release, in that order. The analysis is shared by the whole
 * process and stays unchanged, while the copied files belong to one fixture.
 */
#include "app_fixture.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "core/analysis/file_analysis.hpp"
#include "support/album_fixture.hpp"
#include "support/fake_discogs.hpp"
#include "support/quiet_stubs.hpp"

namespace sondrel::test {
namespace {

namespace fs = std::filesystem;

struct Album {
    Album();

    TempDir dir;
    std::vector<fs::path> files;
    LoadedRecordings loaded;
};

Album::Album() {
    AlbumMaker maker(dir.path());
    for (const AlbumSide& side : album_sides()) files.push_back(maker.side(side));
    QuietSink sink;
    auto analysed = analyze_files(files, sink);
    // A constructor has no result to return, so a failure is thrown; the static in album() then
    // stays unmade and the next call tries again.
    if (!analysed) throw std::runtime_error(analysed.error().message());
    loaded = std::move(*analysed);
}

// Made once per process, as sox and the analysis take a while, and removed when the process
// ends: each test runs in a process of its own, so a kept folder would pile up 50 MB a test.
const Album& album() {
    static const Album made;
    return made;
}

}  // namespace

AppSeams fake_seams(std::shared_ptr<FakeClock> clock, std::string discogs_base) {
    AppSeams seams;
    if (discogs_base.empty()) discogs_base = closed_loopback_url();
    seams.make_discogs = [discogs_base](const Config&, const ConfigPaths&) {
        ClientSettings settings;
        settings.base_url = discogs_base;
        settings.initial_backoff = std::chrono::milliseconds(1);
        settings.max_backoff = std::chrono::milliseconds(1);
        settings.min_interval = std::chrono::nanoseconds(0);
        return std::make_shared<const DiscogsClient>(std::move(settings));
    };
    seams.open_player =
        [](std::vector<fs::path>) -> std::expected<std::unique_ptr<Player>, std::string> {
        return std::make_unique<FakePlayer>();
    };
    // Reads the shared clock at each call, so the App sees every later move the test makes.
    seams.now = [clock] { return clock->now; };
    return seams;
}

IdentifyOutcome found_outcome(Release release) {
    return IdentifyOutcome{IdentifyOutcome::Found{"the release given", std::nullopt,
                                                  std::move(release)}};
}

AppFixture::AppFixture(std::string discogs_base) {
    ConfigPaths paths{m_dir / "config" / "config.toml", m_dir / "cache"};
    auto app = App::from_config(paths, fake_seams(m_clock, std::move(discogs_base)));
    if (!app) throw std::runtime_error(app.error());
    m_holder = std::make_unique<AppHolder>(std::move(*app));
}

void AppFixture::load_album() {
    const Album& made = album();
    m_files.clear();
    for (const fs::path& file : made.files) {
        const fs::path copy = m_dir / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        m_files.push_back(copy);
    }
    LoadedRecordings loaded = made.loaded;
    // open_review refuses recordings whose files differ from the chosen ones, so the copies' paths
    // replace the shared album's.
    loaded.files = m_files;
    // This must come before the two calls below, as set_files forgets the loaded recordings and
    // the release.
    if (!app().set_files(m_files)) throw std::runtime_error("set_files refused");
    app().finish_load(std::move(loaded));
    app().store_identify_outcome(found_outcome(album_release()));
}

bool MessageLog::send(std::string json) {
    // Called outside the lock, so the handler may call messages() without a deadlock; this message
    // isn't in that list yet.
    if (on_message) on_message(json);
    std::lock_guard lock(m_mutex);
    m_messages.push_back(std::move(json));
    return true;
}

std::vector<std::string> MessageLog::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

}  // namespace sondrel::test
