#include "core/split/snap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/split/tuning.hpp"
#include "core/split/working_cut.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Whether a gap over twice the window long is cut within it: a long silence ending where the
// listing puts the next track.
bool long_silence_ending_near(const Gap& gap, const SnapTarget& target) {
    return gap.end - gap.start >= kLongGapWindows * target.window &&
           std::abs(cut_point(gap, target.cut_lead_secs) - target.expected) <= target.window;
}

// The candidates near one listed time, the gap chosen among them, and the detectors that doubt
// that choice.
class NearChoice {
public:
    NearChoice(const SideGaps& side, const SnapTarget& target) : m_side(side), m_target(target) {
        // On a live record a pause inside a piece takes no cut while a pause between tracks, where
        // the applause is, lies near the listing's time: nor is it a rival to one.
        m_between_tracks_near = std::ranges::any_of(m_side.gaps, [&](const Gap& gap) {
            return near(gap) && !m_side.inside_live_track(m_side.index_of(gap));
        });
    }

    bool qualifies(const Gap& gap) const {
        const std::size_t at = m_side.index_of(gap);
        return near(gap) && at != m_set_aside &&
               !(m_between_tracks_near && m_side.inside_live_track(at));
    }

    // The best candidate: best quality first; of one pause's silences the better one, a long
    // silence ending near the expected cut above all (the quiet sound after it opens the next
    // track, not a dip inside that track's opening); then the nearest; a later one wins a full tie.
    // Of two silences around a phrase, the one the evidence holds for (settle_phrase); of a short
    // stop and the silence after a song's final chord, the latter (settle_final_chord). None when
    // no candidate qualifies.
    const Gap* choose() {
        m_choice = best_qualifying();
        if (m_choice.gap != nullptr) {
            m_at = m_side.index_of(*m_choice.gap);
            settle_phrase();
            settle_final_chord();
        }
        return m_choice.gap;
    }

    // Why the choice is a guess: the silence on the other side of the same pause is no rival by
    // its quality, since either parts the same tracks.
    DoubtSet doubts() const {
        const std::pair<bool, Doubt> detectors[] = {
            {m_choice.quality < kWeakGapDb, Doubt::weak_gap},
            {rivalled(), Doubt::rival},
            {longer_rival(), Doubt::longer_rival},
            {longer_at_listing(), Doubt::longer_at_listing},
            {rival_at_listing(), Doubt::rival_at_listing},
            {rival_nearer(), Doubt::rival_nearer},
            {other_side_of_pause(), Doubt::other_side_of_pause},
            {phrase_in_pause(), Doubt::phrase_in_pause},
            {weak_but_for_music(), Doubt::weak_but_for_music},
            {faint_dip(), Doubt::faint_dip},
            {quieter_silence_near(), Doubt::quieter_silence_beside},
            {m_side.piece_goes_on_past(m_at, [&](const Gap& gap) { return qualifies(gap); }),
             Doubt::piece_goes_on},
            {m_choice.gap->end_uncertain, Doubt::end_uncertain},
            {m_choice.gap->in_fade_in, Doubt::in_fade_in},
            {m_choice.gap->lone_note, Doubt::lone_note},
        };
        DoubtSet doubts;
        for (const auto& [fired, doubt] : detectors) {
            if (fired) doubts.add(doubt);
        }
        return doubts;
    }

    // How sure the cut would be without a doubt: as far from the listing's time as its gap's
    // middle or the cut itself, whichever is nearer (a long gap ending where the listing puts the
    // next track is no guess), and as deep as its pause.
    double sure() const {
        float pause_depth = judged_depth(*m_choice.gap);
        for (const std::size_t other : {m_at - 1, m_at + 1}) {
            if (other < m_side.size() && m_side.same_pause(other, m_at)) {
                pause_depth = std::max(pause_depth, judged_depth(m_side[other]));
            }
        }
        Gap pause = *m_choice.gap;
        pause.depth = pause_depth;
        return (1.0 - 0.5 * nearness(*m_choice.gap) / m_target.window) * depth_factor(pause);
    }

    std::size_t chosen() const { return m_at; }

private:
    // A candidate and what ranks it.
    struct Choice {
        const Gap* gap = nullptr;
        double quality = 0.0;  // as the pause it bounds
        double own = 0.0;      // by itself
        double distance = 0.0;
    };

    Choice best_qualifying() const {
        Choice best;
        for (const Gap& gap : m_side.gaps) {
            if (!qualifies(gap)) continue;
            const double quality = pause_quality(gap, std::nullopt);
            const double own =
                long_silence_ending_near(gap, m_target) ? kInfinity : judged_quality(gap);
            const double distance = distance_to_expected(gap, m_target);
            const bool better = best.gap == nullptr || total_less(best.quality, quality) ||
                                (!total_less(quality, best.quality) &&
                                 (total_less(best.own, own) ||
                                  (!total_less(own, best.own) && distance <= best.distance)));
            if (better) best = {&gap, quality, own, distance};
        }
        return best;
    }

    bool near(const Gap& gap) const {
        const double point = cut_point(gap, m_target.cut_lead_secs);
        return m_target.lo < point && point < m_target.hi &&
               distance_to_expected(gap, m_target) <= m_target.window;
    }

    // How far a gap's middle or its cut, whichever is nearer, lies from the listing's time.
    double nearness(const Gap& gap) const {
        return std::min(distance_to_expected(gap, m_target),
                        std::abs(cut_point(gap, m_target.cut_lead_secs) - m_target.expected));
    }

    // How far a gap lies from the listing's time: nothing where it holds that time.
    double from_listing(const Gap& gap) const {
        return std::max({0.0, gap.start - m_target.expected, m_target.expected - gap.end});
    }

    // A gap bounding a pause with a neighbour is judged as the whole pause: one gap from the first
    // silence's start to the second's end, as deep as the deeper of them. A silence shared with
    // another pause (`apart_from`'s) does not lend its pause to this one.
    double pause_quality(const Gap& gap, std::optional<std::size_t> apart_from) const {
        const std::size_t at = m_side.index_of(gap);
        double quality = judged_quality(gap);
        for (const std::size_t other : {at - 1, at + 1}) {
            if (other >= m_side.size() || !m_side.same_pause(other, at) ||
                (apart_from && m_side.same_pause(other, *apart_from))) {
                continue;
            }
            quality = std::max(
                quality, joined_quality(m_side[std::min(other, at)], m_side[std::max(other, at)]));
        }
        return quality;
    }

    // Whether a candidate other than the chosen one, not of its pause, that `where` holds for,
    // comes within `within_db` of its quality.
    template <class Where>
    bool rivalled_within(double within_db, const Where& where) const {
        return std::ranges::any_of(m_side.gaps, [&](const Gap& gap) {
            return &gap != m_choice.gap && qualifies(gap) && where(gap) &&
                   !m_side.same_pause(m_side.index_of(gap), m_at) &&
                   pause_quality(gap, m_at) >= m_choice.quality - within_db;
        });
    }

    bool rivalled() const {
        return rivalled_within(kRivalDb, [](const Gap&) { return true; });
    }

    bool much_longer(const Gap& gap) const {
        const double length = gap.end - gap.start;
        return length >= kMuchLongerFactor * (m_choice.gap->end - m_choice.gap->start) &&
               length >= kMuchLongerSecs;
    }

    bool longer_rival() const {
        return std::ranges::any_of(m_side.gaps, [&](const Gap& gap) {
            return &gap != m_choice.gap && qualifies(gap) &&
                   !m_side.same_pause(m_side.index_of(gap), m_at) && much_longer(gap);
        });
    }

    // A silence holding the listing's time, much longer than the chosen one and better by itself,
    // rivals it even as the other silence of its pause: the chosen one won by the quality of a
    // pause, and a dip inside the music beside a quiet stretch passes for a pause as well.
    bool longer_at_listing() const {
        return std::ranges::any_of(m_side.gaps, [&](const Gap& gap) {
            return &gap != m_choice.gap && qualifies(gap) && gap.start <= m_target.expected &&
                   m_target.expected <= gap.end && much_longer(gap) &&
                   judged_quality(gap) > judged_quality(*m_choice.gap);
        });
    }

    // A gap at the listing's time, as long as the chosen one, rivals it from further down where it
    // lies clearly away from that time: where a record's quiet passages leave many gaps alike, the
    // listing tells them apart.
    bool rival_at_listing() const {
        const double length = m_choice.gap->end - m_choice.gap->start;
        return from_listing(*m_choice.gap) > kBeyondListingSecs &&
               rivalled_within(kListingRivalDb, [&](const Gap& gap) {
                   return from_listing(gap) <= kBeyondListingSecs && gap.end - gap.start >= length;
               });
    }

    // A gap taken at the far end of the window rivals one clearly nearer the listing's time from
    // further down: the quality that carried it so far is no clear choice.
    bool rival_nearer() const {
        const double best = nearness(*m_choice.gap);
        return best > kFarInWindow * m_target.window &&
               rivalled_within(kListingRivalDb, [&](const Gap& gap) {
                   return nearness(gap) + kBeyondListingSecs <= best;
               });
    }

    // The sound between the chosen silence and the other silence of its pause, and the quieter
    // music beside them; none where they bound no pause, or where that sound is applause by its
    // sound: no phrase of a track.
    std::optional<std::pair<float, float>> pause_levels(std::size_t other) const {
        if (other >= m_side.size() || !m_side.same_pause(other, m_at)) return std::nullopt;
        const Gap& first = m_side[std::min(other, m_at)];
        const Gap& second = m_side[std::max(other, m_at)];
        if (sounds_like_applause(first)) return std::nullopt;
        return std::pair{level_between(first, second), std::min(first.before_db, second.after_db)};
    }

    // The same, none where the sound between is applause.
    std::optional<std::pair<float, float>> pause_sound(std::size_t other) const {
        const auto sound = pause_levels(other);
        if (sound && m_side.applause_db &&
            sound->first <= *m_side.applause_db + kApplauseSpreadDb) {
            return std::nullopt;
        }
        return sound;
    }

    // Whether that sound is as loud as the music on one side: a phrase of a track rather than
    // surface noise.
    static bool as_loud_as_music(const std::optional<std::pair<float, float>>& sound) {
        return sound && sound->first > sound->second - kStretchBelowMusicDb;
    }

    // Of a pause's two silences the one farther from the listing's time was taken, yet the sound
    // between them is as loud as the music on one side: it may open the next track as well as
    // close the last, and then the other silence is the boundary. Only where it could part two
    // tracks by itself: a weak dip there (in the applause after the music, say) is no boundary.
    bool other_side_of_pause() const {
        for (const std::size_t other : {m_at - 1, m_at + 1}) {
            if (as_loud_as_music(pause_sound(other)) && qualifies(m_side[other]) &&
                judged_quality(m_side[other]) >= kWeakGapDb &&
                nearness(m_side[other]) + kNearerPauseSideSecs < nearness(*m_choice.gap)) {
                return true;
            }
        }
        return false;
    }

    // The sound between the pause's two silences is as loud as the music on one side: a phrase
    // closing the last track or opening the next, so one of the silences lies inside a track. The
    // better silence by itself was taken; where the other lasts as long, stands out nearly as well
    // by itself and lies no clearly farther from the listing's time, nothing tells which one is
    // the boundary. A shorter one is a dip inside the next track's opening. The side's applause
    // does not excuse the phrase: that level is learnt from stretches between silences, and a
    // side's quiet closing phrases set it as well as applause does (two alike made a side live).
    bool phrase_in_pause() const {
        for (const std::size_t other : {m_at - 1, m_at + 1}) {
            if (!as_loud_as_music(pause_levels(other)) || !qualifies(m_side[other])) continue;
            const Gap& gap = m_side[other];
            const double quality = judged_quality(gap);
            if (quality >= kWeakGapDb &&
                quality >= judged_quality(*m_choice.gap) - kListingRivalDb &&
                gap.end - gap.start >= m_choice.gap->end - m_choice.gap->start &&
                from_listing(gap) < from_listing(*m_choice.gap) + kNearerPauseSideSecs) {
                return true;
            }
        }
        return false;
    }

    // Whether `gap` goes down as near the groove's floor as `than` does, where both were measured.
    static bool goes_as_low(const Gap& gap, const Gap& than) {
        return gap.above_floor_db && than.above_floor_db &&
               *gap.above_floor_db <= *than.above_floor_db + kSameSilenceDb;
    }

    // Whether neighbour `other` and the chosen silence part a phrase as loud as the music on one
    // side, and `other` goes as low: one of them lies inside a track, and the chosen one's greater
    // depth comes only from the louder music beside it. The other, clear by itself, is as likely
    // the boundary.
    bool phrase_apart(std::size_t other) const {
        if (other >= m_side.size() || !qualifies(m_side[other])) return false;
        const Gap& first = m_side[std::min(other, m_at)];
        const Gap& second = m_side[std::max(other, m_at)];
        const std::pair<float, float> sound{level_between(first, second),
                                            std::min(first.before_db, second.after_db)};
        return pause_apart(first, second) && as_loud_as_music(sound) &&
               goes_as_low(m_side[other], *m_choice.gap) &&
               judged_quality(m_side[other]) >= kWeakGapDb;
    }

    // Of two such silences the listing tells the boundary where it holds one clearly nearer, and
    // so does a silence lasting much longer where the listing holds it no farther; but only where,
    // the chosen one set aside, that one is the best candidate left: a better gap elsewhere leaves
    // the pair no surer the boundary than it. The one set aside is then no rival; otherwise the
    // choice stays, doubted by phrase_in_pause where nothing tells.
    void settle_phrase() {
        for (const std::size_t other : {m_at - 1, m_at + 1}) {
            if (!phrase_apart(other)) continue;
            const Gap& gap = m_side[other];
            const double nearer_by = from_listing(*m_choice.gap) - from_listing(gap);
            const bool longer = nearer_by > -kNearerPauseSideSecs && much_longer(gap);
            if (nearer_by < kNearerPauseSideSecs && !longer) continue;
            m_set_aside = m_at;
            const Choice left = best_qualifying();
            if (left.gap == &gap) {
                m_choice = left;
                m_at = other;
                return;
            }
            m_set_aside = kNone;
        }
    }

    // A short stop chosen before a song's final chord, the silence after that chord shallower only
    // for the quieter next track (final_chord_between): where, the stop set aside, that silence is
    // the best candidate left, it takes the cut, and the stop is no rival to it; otherwise the
    // choice stays.
    void settle_final_chord() {
        const std::size_t later = m_at + 1;
        if (m_set_aside != kNone || later >= m_side.size() || !qualifies(m_side[later]) ||
            !final_chord_between(*m_choice.gap, m_side[later])) {
            return;
        }
        m_set_aside = m_at;
        const Choice left = best_qualifying();
        if (left.gap == &m_side[later]) {
            m_choice = left;
            m_at = later;
            return;
        }
        m_set_aside = kNone;
    }

    // A dip that stands out only as one silence of such a pause is as weak as it is alone: the
    // sound between may be the next track's quiet start, crossing from the last one's end.
    bool weak_but_for_music() const {
        if (judged_quality(*m_choice.gap) >= kWeakGapDb) return false;
        for (const std::size_t other : {m_at - 1, m_at + 1}) {
            const auto sound = pause_sound(other);
            if (sound && sound->first > sound->second - kAlikeLevelDb) return true;
        }
        return false;
    }

    // A silence keeping faint sound beside one near the listing's time that goes down to the
    // groove noise may lie inside the next track's quiet start or the last one's quiet end.
    bool quieter_silence_near() const {
        return m_side.quieter_silence_beside(
            m_at, [&](std::size_t other) { return qualifies(m_side[other]); });
    }

    // Faint sound throughout a short gap or under the next track's opening; a silence of a pause
    // is judged with the pause, where faint sound is no sign by itself.
    bool faint_dip() const {
        return (faint_sound_throughout(*m_choice.gap) || opens_under_faint_sound(*m_choice.gap)) &&
               !m_side.bounds_pause(m_at);
    }

    const SideGaps& m_side;
    const SnapTarget& m_target;
    bool m_between_tracks_near = false;
    Choice m_choice;
    std::size_t m_at = 0;
    // The silence of a phrase's pair that the listing or its length set aside.
    std::size_t m_set_aside = kNone;
};

}  // namespace

double distance_to_expected(const Gap& gap, const SnapTarget& target) {
    const double from_midpoint = std::abs(gap_midpoint(gap) - target.expected);
    if (gap.end - gap.start < kLongGapWindows * target.window) return from_midpoint;
    return std::min(from_midpoint,
                    std::abs(cut_point(gap, target.cut_lead_secs) - target.expected));
}

std::optional<SnappedCut> snap_near(const SideGaps& side, const SnapTarget& target) {
    NearChoice choice(side, target);
    const Gap* best = choice.choose();
    if (best == nullptr) return std::nullopt;
    const WorkingCut cut{cut_point(*best, target.cut_lead_secs), choice.sure(), choice.doubts(),
                         true};
    return SnappedCut{cut.secs, cut_confidence(cut), cut.doubts, choice.chosen(), cut.sure};
}

std::optional<SnappedCut> best_gap_near(double expected, double window, double lo, double hi,
                                        std::span<const Gap> candidates, double cut_lead_secs,
                                        std::optional<float> applause_db) {
    return snap_near({candidates, applause_db}, {expected, window, lo, hi, cut_lead_secs});
}

}  // namespace sondrel
