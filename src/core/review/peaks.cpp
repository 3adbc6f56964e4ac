/*
 * Supplies waveform peaks read from the audio files for views zoomed in far enough.
 * make_peak_reader returns a callable that holds one PeakCache per recording, opened at the first
 * read, and copies of the callable share them. ReviewSession::true_peaks asks its reader for the
 * visible range and remembers the latest answer. It holds the session's lock during that call, so
 * a reader must not call back into true_peaks.
 */
#include "core/review/peaks.hpp"

#include <exception>
#include <memory>
#include <variant>

#include "core/review/session.hpp"
#include "core/util/assert.hpp"
#include "core/util/poisonable_mutex.hpp"

namespace sondrel {
namespace {

constexpr std::uint64_t kCacheSpanSecs = 30;
constexpr double kTruePeaksMaxSecs = 10.0;

struct Source {
    std::filesystem::path path;
    std::uint64_t span_frames = 0;
};

// A slot starts here and moves on at the first read, either to an open cache or to Unreadable. It
// never moves back, so a file that failed to open is not tried again.
struct NotOpened {};
struct Unreadable {};
using Slot = std::variant<NotOpened, Unreadable, PeakCache>;

// slots[i] belongs to sources[i], so both lists must grow together. The lock guards the slots,
// which change on reading.
struct PeakCaches {
    PoisonableMutex lock{"peak caches lock"};
    std::vector<Source> sources;
    std::vector<Slot> slots;
};

std::optional<std::vector<PeakPair>> read_peaks(PeakCaches& caches, std::size_t recording,
                                                std::uint64_t from, std::uint64_t to,
                                                std::size_t columns) {
    // Held while opening and reading, so reads of different recordings also wait for each other.
    PoisonableMutex::Guard guard(caches.lock);
    SONDREL_ASSERT(recording < caches.sources.size(), "peaks are read of a given recording");
    Slot& slot = caches.slots[recording];
    if (std::holds_alternative<NotOpened>(slot)) {
        const Source& source = caches.sources[recording];
        auto opened = PeakCache::open(source.path, source.span_frames);
        if (opened) {
            slot = std::move(*opened);
        } else {
            slot = Unreadable{};
        }
    }
    auto* cache = std::get_if<PeakCache>(&slot);
    if (!cache) return std::nullopt;
    auto peaks = cache->read(from, to, columns);
    // A failed read leaves the cache in its slot, so a later call can try again.
    if (!peaks) return std::nullopt;
    return std::move(*peaks);
}

}  // namespace

PeakReader make_peak_reader(std::span<const std::filesystem::path> files,
                            std::span<const ReviewRecording> recordings) {
    auto caches = std::make_shared<PeakCaches>();
    // Recordings beyond the shorter list get no slot, and asking for one fails the assertion in
    // read_peaks.
    std::size_t count = std::min(files.size(), recordings.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The rate is widened first so that the product is 64-bit; 44100 Hz gives 44100 * 30 =
        // 1323000 frames.
        std::uint64_t span = std::uint64_t{recordings[i].format.sample_rate} * kCacheSpanSecs;
        caches->sources.push_back(Source{files[i], span});
        caches->slots.emplace_back(NotOpened{});
    }
    return
        [caches](std::size_t recording, std::uint64_t from, std::uint64_t to, std::size_t columns) {
            return read_peaks(*caches, recording, from, to, columns);
        };
}

bool ReviewSession::shows_true_peaks() const {
    // The limit itself still counts: at 44100 Hz, a view of 441000 frames shows true peaks and one
    // of 441001 does not.
    return static_cast<double>(span(m_zoom)) <=
           m_review.recording().format.sample_rate * kTruePeaksMaxSecs;
}

std::optional<std::vector<PeakPair>> ReviewSession::true_peaks(std::size_t columns) {
    if (!shows_true_peaks()) return std::nullopt;
    auto [from, to] = visible_range();
    std::size_t recording = m_review.side().file_index;

    PoisonableMutex::Guard guard(m_peak_cache_lock);
    // Every argument of the reader is compared, since a change in any of them makes the stored
    // peaks wrong for this view.
    if (m_peak_cache && m_peak_cache->recording == recording && m_peak_cache->from == from &&
        m_peak_cache->to == to && m_peak_cache->columns == columns) {
        return m_peak_cache->peaks;
    }
    auto peaks = m_peak_reader(recording, from, to, columns);
    // An empty answer is stored too, so redrawing the same view does not repeat a failed read; a
    // new range, recording or column count does ask again.
    m_peak_cache = PeakCacheEntry{recording, from, to, columns, peaks};
    return peaks;
}

}  // namespace sondrel
