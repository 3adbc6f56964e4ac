#pragma once
// The evidence of where the next track starts in a gap the plain levels found: swells, phrases and
// bursts in the plain levels, first notes, beats of ticks and fade-ins heard above the rumble in
// the band levels, which were measured where the plain levels put the gaps' ends.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"
#include "core/split/creep.hpp"
#include "core/split/gap_windows.hpp"
#include "core/split/notes.hpp"
#include "core/split/plain_gaps.hpp"
#include "core/split/tick_beat.hpp"
#include "core/split/tuning.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {

// Sound swelling above the groove noise of a long gap in the last seconds before its end, where
// the next track's faint start may lie: a slow swell, or a fade-in that sags back towards the
// noise before the music. Held long enough, it is that start, and `rise` is where it leaves the
// noise, or where first faint notes a moment before it begin; shorter, it may be a burst of noise
// as well, too faint to place the start by.
struct Swell {
    bool found = false;
    bool held = false;
    std::size_t at = 0;  // where it was found
    float noise = kSilenceDb;
    std::size_t rise = 0;
};

// The window counts of the searches for the next track's first sound, at one envelope's hop.
struct StartWindows {
    explicit StartWindows(double hop)
        : band_noise(windows_for_secs(kBandNoiseSecs, hop)),
          band_reach(windows_for_secs(kBandReachSecs, hop)),
          band_pause(windows_for_secs(kBandPauseSecs, hop)),
          beat_reach(windows_for_secs(kBeatReachSecs, hop)),
          swell_gap(windows_for_secs(kSwellGapSecs, hop)),
          swell_reach(windows_for_secs(kSwellReachSecs, hop)),
          swell_chunk(at_least_one(windows_for_secs(kSwellChunkSecs, hop))),
          swell_step(at_least_one(swell_chunk / 2)),
          swell_margin(windows_for_secs(kSwellMarginSecs, hop)),
          swell_settled(windows_for_secs(kSwellSettledSecs, hop)),
          swell_held(windows_for_secs(kSwellHeldSecs, hop)),
          swell_band(windows_for_secs(kSwellBandSecs, hop)),
          phrase_reach(windows_for_secs(kPhraseReachSecs, hop)),
          phrase_shortest(windows_for_secs(kPhraseSecs, hop)),
          fade_second(windows_for_secs(kFadeRunningSecs, hop)),
          lone_note(windows_for_secs(kLoneNoteSecs, hop)),
          creep(hop) {}

    std::size_t band_noise, band_reach, band_pause, beat_reach;
    std::size_t swell_gap, swell_reach, swell_chunk, swell_step, swell_margin, swell_settled;
    std::size_t swell_held, swell_band, phrase_reach, phrase_shortest, fade_second, lone_note;
    CreepWindows creep;
};

// What the evidence says of where the next track starts in a gap.
struct StartJudgement {
    bool uncertain = false;      // it may start before the gap's end
    std::size_t sound_from = 0;  // where its first sound was heard
    bool in_fade = false;        // a fade-in already runs where its sound was first heard
    bool lone_note = false;      // it was first heard as one note long before the rest of it
};

// Where the sound above the rumble that reaches a gap's end begins, and where a first note heard
// there before it begins; the gap's end when the band levels do not reach there, or show only
// groove noise before it.
struct BandStart {
    std::size_t sound;
    std::size_t note;
};

// The evidence of where the next track starts in a gap found on the plain levels: what the plain
// levels and the band above the rumble hear before the gap's end.
class StartEvidence {
public:
    StartEvidence(const Envelope& envelope, const LevelStats& stats, const std::vector<bool>& mask,
                  BandView band)
        : m_levels(envelope.levels),
          m_mask(mask),
          m_gap_windows(envelope.hop_secs),
          m_windows(envelope.hop_secs),
          m_notes(m_levels, stats.floor_db, envelope.hop_secs),
          m_band(band),
          m_band_beat(band_beat_rule(envelope.hop_secs)) {}

    // Whether the next track may start before the gap's end, and where its first sound lies.
    StartJudgement judge(const FoundGap& gap) const;

private:
    Swell swell_in(std::span<const float> heard, std::size_t start, std::size_t end,
                   std::size_t reach, bool settled_before = true) const;
    Swell swell_before(std::size_t start, std::size_t end) const {
        return swell_in(m_levels, start, end, m_windows.swell_reach);
    }
    Swell band_swell_before(std::size_t start, std::size_t end) const;
    std::optional<std::size_t> phrase_before(std::size_t start, std::size_t end) const;
    bool swell_falling_back(std::size_t start, std::size_t end) const;
    std::size_t creep_before(std::size_t start, std::size_t rise) const;
    std::size_t band_creep_before(std::size_t start, std::size_t rise) const;
    bool absorbs_blip(std::size_t from, std::size_t to, float noise) const;
    std::size_t first_attack_before(const FoundGap& gap, std::size_t sound_from) const;
    BandStart band_sound_start(const FoundGap& gap) const;
    float band_noise_in(const FoundGap& gap, std::size_t length) const;
    std::size_t band_found(std::span<const float> steady, std::size_t from, std::size_t reach,
                           float band_noise) const;
    std::optional<std::size_t> band_pluck(std::span<const float> levels, std::size_t from,
                                          std::size_t found, float band_noise) const;
    std::size_t band_poke(std::span<const float> levels, std::size_t from, std::size_t found,
                          float band_noise) const;
    float quietest_band_noise(std::span<const float> band_levels) const;

    std::span<const float> m_levels;
    const std::vector<bool>& m_mask;
    GapWindows m_gap_windows;
    StartWindows m_windows;
    NoteFinder m_notes;
    BandView m_band;
    BeatRule m_band_beat;
    mutable RankSelector m_ranks;
    mutable std::vector<float> m_steady;
    mutable std::vector<float> m_measured_steady;
};

}  // namespace sondrel
