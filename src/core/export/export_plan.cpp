/*
 * Turns an analysis and a release into the finished list of track jobs. number_tracks first lays
 * out the tracks of each side, followed by that side's audible hidden audio, and numbers them from
 * the release layout. plan_tracks then walks this list once and adds frame range, conversion,
 * path, tags and report entry to each item. Both passes ask the same sides for
 * audible_hidden_audio(), so an item without a track index has hidden audio behind it. The first
 * path collision ends planning with an error and no jobs.
 */
#include "core/export/export_plan.hpp"

#include <map>
#include <unordered_set>

#include "core/export/export_commit.hpp"
#include "core/export/tags.hpp"
#include "core/release/layout.hpp"
#include "core/export/template.hpp"
#include "core/util/assert.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// `index` is the track's place in release.tracks, not its printed number. The pointer leads into
// `layout`, so the layout must outlive it; number_tracks keeps its own layout for the whole call.
const LayoutTrack* find_layout_track(const Layout& layout, std::size_t index) {
    for (const auto& disc : layout.discs)
        for (const auto& side : disc.sides)
            for (const auto& track : side.tracks)
                if (track.index == index) return &track;
    return nullptr;
}

// None means the layout has no such disc, which is not the same as a disc with 0 tracks:
// number_tracks picks another total for it.
std::optional<std::uint32_t> listed_on_disc(const Layout& layout, std::uint32_t disc_number) {
    for (const auto& disc : layout.discs) {
        if (disc.number != disc_number) continue;
        std::uint32_t count = 0;
        for (const auto& side : disc.sides) count += static_cast<std::uint32_t>(side.tracks.size());
        return count;
    }
    return std::nullopt;
}

}  // namespace

std::vector<NumberedTrack> number_tracks(const Analysis& analysis, const Release& release) {
    Layout layout = build_layout(release);
    // Hidden tracks met so far on each disc; they push up the numbers of listed tracks on later
    // sides. If side A has tracks 1 to 3 and hidden audio, the hidden track becomes 4, and a side
    // B track listed as 4 becomes 5.
    std::map<std::uint32_t, std::uint32_t> hidden_on_disc;
    std::vector<NumberedTrack> planned;
    for (std::size_t s = 0; s < analysis.sides.size(); ++s) {
        const SideAnalysis& side = analysis.sides[s];
        std::uint32_t running = 0;
        for (std::size_t t = 0; t < side.tracks.size(); ++t) {
            // Used when the layout does not list the track: one after the previous track of this
            // side.
            std::uint32_t number = running + 1;
            if (const LayoutTrack* listed = find_layout_track(layout, side.tracks[t].track)) {
                auto hidden = hidden_on_disc.find(side.disc);
                number = listed->number + (hidden == hidden_on_disc.end() ? 0 : hidden->second);
            }
            running = number;
            planned.push_back({s, t, {number, 0, side.disc, 0}});
        }
        if (side.audible_hidden_audio()) {
            // Raised only after the side's own tracks have their numbers, so the shift reaches
            // later sides alone.
            ++hidden_on_disc[side.disc];
            running += 1;
            planned.push_back({s, std::nullopt, {running, 0, side.disc, 0}});
        }
    }

    std::uint32_t disc_total =
        std::max<std::uint32_t>(static_cast<std::uint32_t>(layout.discs.size()), 1);
    // Totals need a second pass, because a later side can still add a hidden track to the disc.
    // With 8 listed and 2 hidden tracks, each item on the disc gets a total of 10.
    for (auto& item : planned) {
        item.numbers.disc_total = disc_total;
        if (auto listed = listed_on_disc(layout, item.numbers.disc)) {
            // operator[] yields 0 for a disc without hidden audio.
            item.numbers.track_total = *listed + hidden_on_disc[item.numbers.disc];
        } else {
            // Without a count for the disc, each track gives its own number as the total, so the
            // total is never below the track.
            item.numbers.track_total = item.numbers.track;
        }
    }
    return planned;
}

std::string path_key(const std::filesystem::path& path) {
    return lower_unicode(display_path(path));
}

std::expected<std::vector<TrackJob>, ExportError> plan_tracks(const Analysis& analysis,
                                                              const Release& release,
                                                              const ExportSettings& settings,
                                                              std::optional<double> gain) {
    const std::string ext = settings.flac ? "flac" : "wav";
    const TrackFormat format = settings.flac ? TrackFormat::Flac : TrackFormat::Wav;
    const To24Bit to_24_bit = settings.to_24_bit ? To24Bit::On : To24Bit::Off;
    // Only the first label feeds the template. The pointer leads into `release`; when null, label
    // and catno keep their defaults.
    const ReleaseLabel* label = release.labels.empty() ? nullptr : &release.labels.front();

    std::vector<NumberedTrack> numbered = number_tracks(analysis, release);
    std::vector<TrackJob> jobs;
    jobs.reserve(numbered.size());
    std::unordered_set<std::string> keys;
    for (const NumberedTrack& item : numbered) {
        const SideAnalysis& side = analysis.sides[item.side];
        SONDREL_ASSERT(side.recording < analysis.recordings.size(),
                       "a side lies on a loaded recording");
        const ReviewRecording& recording = analysis.recordings[side.recording];

        // Stays null for hidden audio, which below selects the release artist, the title
        // "Untitled" and an empty position.
        const Track* listed = nullptr;
        TrackJob job;
        if (item.track) {
            const TrackAnalysis& track = side.tracks[*item.track];
            SONDREL_ASSERT(track.track < release.tracks.size(), "a track is on the release");
            listed = &release.tracks[track.track];
            job.start_frame = track.start_frame;
            job.end_frame = track.end_frame;
            job.written.flagged = track.needs_review;
        } else {
            auto hidden = side.audible_hidden_audio();
            SONDREL_ASSERT(hidden.has_value(), "hidden entry has hidden audio");
            job.start_frame = hidden->side_end_frame;
            job.end_frame = hidden->end_frame;
            job.written.hidden = true;
        }

        // Worked out per track, since the format belongs to the recording and sides can lie on
        // different recordings.
        TrackOutput output = track_conversion(recording.format, format, to_24_bit, gain);

        TemplateValues values;
        values.albumartist = release.artist;
        values.artist = listed != nullptr && listed->artist ? *listed->artist : release.artist;
        values.album = release.title;
        values.title = listed != nullptr ? listed->title : "Untitled";
        values.side = side.name;
        values.position = listed != nullptr ? listed->position : "";
        values.ext = ext;
        if (label != nullptr) {
            values.label = label->name;
            values.catno = label->catno;
        }
        values.year = release.year;
        values.disc = side.disc;
        values.disc_count = item.numbers.disc_total;
        values.track = item.numbers.track;

        std::filesystem::path final_path =
            settings.out_dir / output_path(settings.path_template, values);
        // Keys are compared instead of paths, so "Intro.flac" and "INTRO.flac" collide even where
        // the disk could hold both.
        if (!keys.insert(path_key(final_path)).second)
            return std::unexpected(ExportError::collision(final_path));

        job.source = recording.path;
        // Needs final_path, so it must stay above the move into job.written.path.
        job.temp_path = temporary_track_path(final_path, ext);
        job.tags = vorbis_comments(release, listed, item.numbers);
        job.format = recording.format;
        // The jobs already planned, plus one: seeds run 1, 2, 3 in plan order and do not depend on
        // which worker later takes the job.
        job.seed = jobs.size() + 1;
        job.conversion = output.conversion;
        job.written.path = std::move(final_path);
        job.written.position = values.position;
        job.written.title = values.title;
        job.written.recording = side.recording;
        job.written.frames = frames_between(job.start_frame, job.end_frame);
        job.written.disc = side.disc;
        job.written.track = item.numbers.track;
        job.written.output_bits = output.bits;
        job.written.float_output = output.is_float;
        job.written.dithered = output.conversion.kind == ConversionKind::ToInteger;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace sondrel
