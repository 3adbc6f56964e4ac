#pragma once
// Every threshold of the track-boundary decisions, once, by the stage that reads it, with the
// reason it has its value: a physical one, or the corpus figure it came from. The comments say why;
// the values say how much.

#include <cstddef>

namespace sondrel {

// --- Gap finding: the silences between tracks ---

// A silence is a gap once it lasts half a second; silences less than a second apart are one gap
// unless a note sounds between them; the sound around a gap is judged over the seconds on either
// side; a real silence before the music's onset lasts a fifth of a second. Those are the levels'
// own scales: a breath between phrases is shorter, a turn of the record longer.
inline constexpr double kShortestGapSecs = 0.5;
inline constexpr double kMergeGapsSecs = 1.0;
inline constexpr double kGapContextSecs = 2.0;
inline constexpr double kOnsetSilenceSecs = 0.2;
// The music's onset after a gap: the first window this close to the music's level.
inline constexpr float kOnsetBelowMusicDb = 12.0F;
// A long stretch whose median lies this far above the floor holds quiet sound: groove noise wanders
// less than that over a side. Half seconds within this much of the floor are groove noise: the gaps
// of a quiet side go down that far. Quiet sound parts two gaps when it lasts this long; shorter, it
// is a blip or the noise wandering.
inline constexpr float kQuietStretchAboveFloorDb = 2.5F;
inline constexpr double kGrooveChunkSecs = 0.5;
inline constexpr float kGrooveNoiseDb = 1.5F;
inline constexpr double kPartingSoundSecs = 2.0;
// The edges of that sound are placed on short medians this far above the gap's noise, searched this
// far beyond the half seconds that found it.
inline constexpr double kEdgeChunkSecs = 0.05;
inline constexpr float kEdgeRiseDb = 3.0F;
inline constexpr double kEdgeReachSecs = 1.0;

// Only a silent stretch this long may hold a whole quiet track.
inline constexpr double kLongQuietStretchSecs = 30.0;

// --- Evidence in a gap: notes, blips and rises in the plain levels ---

// A click of the record touches two 10 ms windows at most (crackle one or two, the needle's drop
// is over within them): sound over one window more is a note's attack or a hit. The silence mask
// fills loud runs one window longer, where a click's tail spills into a third window.
inline constexpr std::size_t kClickWindows = 2;
inline constexpr std::size_t kPastClickWindows = kClickWindows + 1;
// Windows past a click's length this far above the noise are a note where the edges of faint
// sound are sought.
inline constexpr float kEdgeNoteDb = 8.0F;

// Sound this far above the noise floor, lasting this long, is a note, not groove noise.
inline constexpr float kNoteAboveFloorDb = 12.0F;
inline constexpr double kNoteSecs = 0.1;
// A note's attack stays above the threshold this long at least (crackle lasts a few milliseconds),
// and a note too short to stay that long keeps ringing this far above the noise for all but this
// share of a note's length, as a struck or plucked note decays.
inline constexpr double kAttackSecs = 0.05;
inline constexpr float kRingingAboveNoiseDb = 4.0F;
inline constexpr double kRingingQuietShare = 0.3;
// The windows before a gap's end this far above its noise, over a few windows, already belong to
// the next track.
inline constexpr float kRisingAboveNoiseDb = 3.0F;
inline constexpr double kRisingSecs = 0.05;
// A fade-in's first faint notes may lie this far apart.
inline constexpr double kFaintPauseSecs = 0.5;
// Sound this far above a gap's noise that its end was moved past leaves that end uncertain.
inline constexpr float kBlipAboveNoiseDb = 8.0F;
// A quiet intro inside a long stretch the silence mask heard as silent: a step up from the groove
// noise that holds every second this far above the noise's quietest second, lies this far above it
// over its first seconds and on the whole, and lasts this long at least. Rumble or noise growing
// creeps up a little at a time instead.
inline constexpr float kStepHoldDb = 3.0F;
inline constexpr float kStepDb = 5.0F;
inline constexpr double kStepSecs = 2.0;

// --- Evidence in a gap: swells and phrases ---

// A swell (swells.hpp), in a gap or after a side's end, lies this far above the groove noise's
// median; a faint phrase, or a quiet piece's seconds before a side's start, this far above the
// quietest groove noise around it (a quiet phrase rises that little, and the quietest noise lies
// under the median).
inline constexpr float kSwellAboveNoiseDb = 4.0F;
inline constexpr float kPhraseAboveNoiseDb = 2.0F;
// A swell in a gap places the next track's start, so it is judged on half seconds a quarter apart;
// at a side's ends it is only shown or warned about, and whole seconds do.
inline constexpr double kSwellChunkSecs = 0.5;
// A swell in a gap is held for a second: the next track's music follows it at the gap's end. At a
// side's ends nothing follows to confirm it, and it lasts two.
inline constexpr double kSwellHeldSecs = 1.0;
inline constexpr double kShortestSwellSecs = 2.0;

// A gap this long may hide the next track's faint start in its last seconds (this many, at most
// half the gap): a swell there, ending a moment before the sound the gap ends at, leaves its end
// uncertain.
inline constexpr double kSwellGapSecs = 4.0;
inline constexpr double kSwellReachSecs = 3.0;
inline constexpr double kSwellMarginSecs = 0.25;
// The swell rises inside those last seconds: the noise in the second before them stays within this
// much of the gap's.
inline constexpr double kSwellSettledSecs = 1.0;
inline constexpr float kSwellSettledDb = 2.0F;
// A held swell is the next track rising out of the groove, not a burst of noise. It starts with the
// earliest of the half-second stretches leading up to it that lie this far above the noise: a slow
// swell climbs out of it a little at a time.
inline constexpr float kSwellRiseDb = 1.5F;
// Where the next track's start was not found, a cut whose last second before it stands this far
// over the gap's quietest second lies inside a fade-in already running: groove noise keeps its
// level, and crackle is too sparse to lift a second's median.
inline constexpr double kFadeRunningSecs = 1.0;
inline constexpr float kFadeRunningDb = 4.0F;
// A slow fade-in's first seconds, or a quiet opening's, lie under the silence threshold, yet lift
// each second of the noise of the gap (or the lead-in groove) before it a little over its
// quietest, for seconds before the rise that is heard (crackle touches a window or two and leaves
// a second's median alone). Groove noise alone wanders less: at a lower line a live side's
// applause read as such a lift and moved a cut 1.6 s into it, while a fade-in buried for 6 s under
// noisy grooves lifted its seconds 1.2-1.7 dB. A lone faint note a second before a phrase lifts a
// second or two as much: only a longer run counts. The same walk runs above the rumble, where the
// groove noise wanders less still and a fade-in's seconds stand clear of it while the rumble hides
// them in the plain levels.
inline constexpr double kCreepSecs = 1.0;
inline constexpr float kCreepDb = 0.9F;
inline constexpr double kCreepHeldSecs = 2.0;
// The band levels of a long gap reach back this far from its end: a 12 s fade-in under noisy
// grooves lifted them from 7 s before the plain levels heard it, over quieter seconds 3 s before
// that. Longer gaps are mostly lead-ins, run-outs and flips, and measuring every one whole slowed
// loading by a twentieth.
inline constexpr double kFadeBandSecs = 12.0;
// A fade-in goes on rising a few dB a second; music that starts after faint sound (a quiet lead,
// pre-echo) leaps 20 dB and more.
inline constexpr float kFadeLeapDb = 6.0F;
// A first note heard above the rumble this long before anything else of the next track stands as
// far apart as two gaps merged into one may (kMergeGapsSecs): it may as well be a faint last note
// of the track before, so it places the start only as a guess. A fade-in's next notes, and a
// plucked note's, come sooner (the one such note of the corpora lay 1.8 s before the rest of the
// next track and 0.44 s before it began, in a segue; the next longest, 0.8 s).
inline constexpr double kLoneNoteSecs = 1.0;
// Above the rumble a swell stands out far more clearly, even one the plain levels never hear: it
// is sought there over the last seconds searched and as long again of noise.
inline constexpr double kSwellBandSecs = 2.0 * kSwellReachSecs;
// A long gap may end in the next track's quiet first phrase, sought twice as far back: it rises
// clearly above the noise, sags back towards it and swells again, and what follows its rise lies
// as far above the noise as a faint phrase on the whole, for this long at least (the swell search
// alone looked back too short a way, where the noise had already grown, and cuts landed 3.4-5.1 s
// late).
inline constexpr double kPhraseReachSecs = 2.0 * kSwellReachSecs;
inline constexpr double kPhraseSecs = 2.0;

// --- Evidence in a gap: the band above the rumble ---

// Above the rumble the groove noise is steady, so the last seconds of a gap are searched there for
// a fade-in's first notes: its noise judged on the gap's last seconds, or on all of a long gap that
// was measured where that is quieter (a slow fade-in filled 80 % of the last seconds and lifted
// their noise 3 dB, a cut 0.31 s late), sound sought as far back (at most half the gap, unless the
// track before had died away before them: a quiet opening filled 62 % of a segue's gap, a cut
// 1.46 s late), the notes as far apart as a slow beat's.
inline constexpr double kBandNoiseSecs = 2.0;
inline constexpr double kBandReachSecs = 2.0;
inline constexpr double kBandPauseSecs = 1.0;
// A note's attack lies this far above the band's groove noise for longer than a click.
inline constexpr float kBandAttackDb = 8.0F;
// Music this far above the band's groove noise, held up to the gap's end, is the next track.
inline constexpr float kBandMusicAboveNoiseDb = 8.0F;
// The band levels are measured a little past a gap's end, for the ends a side's own levels give.
inline constexpr double kBandPastEndSecs = 0.3;
// A beat of ticks opening a track (see "A beat of ticks") is sought this far back from where the
// band hears the track's sound start.
inline constexpr double kBeatReachSecs = 0.5;

// --- Evidence: a beat of ticks (one detector, two kinds of levels) ---

// Above the rumble, where the band hears the next track start, the groove noise is steady and
// crackle touches a window now and then: every window this far above the band's noise counts,
// each within this long of the next (a hi-hat's or a shaker's quick ticks), this many at least,
// and this many times as thick as the crackle as loud heard before them (asking four times missed
// the one beat of the corpus; crackle as loud came up to eight times a second).
inline constexpr float kBandTickAboveNoiseDb = 12.0F;
inline constexpr double kBandTickSpacingSecs = 0.15;
inline constexpr std::size_t kBandBeatTicks = 3;
inline constexpr double kBeatOverCrackle = 3.0;
// In the plain levels at a side's start rumble swells under the ticks and no groove noise before
// tells crackle's thickness: a tick lies far above the noise floor instead and rings on this far
// above it over this many of its first windows (its decay's dips up to this long bridged), and the
// ticks' onsets keep a steady pulse this far apart, this many of them at least, as a count-in does.
inline constexpr float kOpeningTickAboveFloorDb = 20.0F;
inline constexpr float kTickRingDb = 6.0F;
inline constexpr std::size_t kTickRingWindows = 3;
inline constexpr double kTickRingSecs = 0.05;
inline constexpr double kOpeningBeatClosestSecs = 0.2;
inline constexpr double kOpeningBeatFarthestSecs = 1.0;
inline constexpr std::size_t kOpeningBeatTicks = 2;

// --- Evidence in a gap: the stereo widths around it ---

// Only a gap this long may part two tracks without a listing; shorter ones need no widths. The
// width of this much sound on either side is measured, with a margin around it for the edges of
// the gaps found again on one side of a whole-album recording, and heard from this much sound at
// least. Channels identical to the last bit are as narrow as levels go.
inline constexpr double kWidthGapSecs = 1.0;
inline constexpr double kWidthContextSecs = 3.0;
inline constexpr double kWidthMarginSecs = 0.5;
inline constexpr double kWidthLeastSoundSecs = 1.0;
inline constexpr double kNarrowestWidthDb = -120.0;

// --- Side ends: needle lifts between the sides of a whole-album file ---

// The needle is off the record for a few seconds while a side is flipped; a click while the record
// is handled lasts a moment.
inline constexpr double kShortestLiftSecs = 3.0;
inline constexpr double kHandlingSecs = 0.5;

// --- Live: the sides of a record followed while it is recorded ---

// The side-end rule's own scales, the program's defined behaviour: a side may end only once it has
// played this share of its listed length; a silence shorter than the shortest break never ends
// one; one as long as the certain break ends it whatever its gap count (the last side once its
// listing has no track still to come, any side where the needle left the groove in it); and a
// shorter one must hold this much time free of noise spans.
inline constexpr double kListedSideMinShare = 0.6;
inline constexpr double kShortestSideBreakSecs = 8.0;
inline constexpr double kCertainSideBreakSecs = 20.0;
inline constexpr double kQuietBreakSecs = 5.0;
// The last side ends the recording (the program stops soon after), and a side that has not yet
// played about its listed length is likely still in a quiet passage, a pause or a long fade: those
// end only on the certain break. Between two sides the needle is lifted to turn the record over; a
// silence in the groove, however long, is rather the one before a hidden track (those follow their
// side's music 8-20 s on, and a fade's tail and the silence a piece begins with add a second or
// two). Only one this long ends a side other than the last without the needle's lift, so that a
// turn-over whose lift the input's noise hides still ends its side.
inline constexpr double kUnliftedTurnOverSecs = 40.0;
// How much shorter than listed a side may play and still end on the shorter silence: listed
// lengths are often seconds off per track, turntables run a little fast or slow, and a fade's
// quiet tail reads as silence.
inline constexpr double kListedShortfallShare = 0.1;
inline constexpr double kListedShortfallMinSecs = 30.0;

// The needle off the record, as the live side end sees it. Two detectors, not one: the whole-file
// lift (kShortestLiftSecs above) lies a dropout's depth under the floor of a finished recording,
// the groove noise of every side. Live, the recording so far is the only measure: once the arm is
// up the lift may itself be its quietest second, so nothing lies a dropout's depth under the floor,
// and the turn-over must be told within seconds, while the input's own noise often lies only a
// little under the groove. The live lift is rather a second well under the side's own groove noise
// that lies as still as only the input's noise does; the whole-file rule knows no side's groove.
// Some second of a break lies this far under the side's groove noise (its quietest second, or its
// lead-in) when the needle left the groove in it; without that it is a silence in the groove, such
// as the one before a hidden track, and the side goes on.
inline constexpr float kLiftedBelowGrooveDb = 10.0F;
// A lifted needle feeds the input nothing but its own steady noise: no tick, no swell of the
// groove's wear or rumble, so the 10 ms levels of a second of it lie within a few tenths of a dB of
// one another (the distance between their quartiles: about 0.2-0.3 dB). Groove noise never lies so
// still, however hiss-heavy: its crackle and swells spread a second's quartiles 1.2 dB and more
// apart. A second whose quartiles lie closer than this is the needle off the record.
inline constexpr float kLiftedSpreadDb = 0.75F;
// The arm counts as up once a whole second of the last this many lies as far under the groove as a
// lifted needle's quiet: as soon as the recording's quietest second shows the lift, so that the
// run-out groove, now sound against it, never takes back a side already ended after its music.
inline constexpr double kArmUpSecs = 2.0;
// A lifted needle's quiet is the input's own steady noise: a second within this of the quiet with
// the arm up now is that quiet again (the turn-over before the side), its level barely wandering.
inline constexpr float kSameLiftDb = 3.0F;
// The turn-over's lift lasts while the record is turned: the arm raised, the record lifted, turned
// and laid down, the arm lowered (the quickest turn-overs take about 8 s). A quiet between a
// side's tracks at the level of the lift now but shorter than this is their gap, however steady
// its noise.
inline constexpr double kTurnOverLiftSecs = 5.0;

// What keeps a side going: sound this far above the side's own groove noise. Quiet intros, soft
// passages, fade-ins and faint hidden tracks lie 10 dB and more above it, however far under the
// side's music; a second of groove noise lies within 2 dB of the side's quietest stretch of it.
inline constexpr float kSoundAboveGrooveDb = 6.0F;
// The same above the rumble, against the groove noise there: a crescendo's first bars or a quiet
// opening under the rumble stand out there, and the hiss left strays less than the whole groove
// noise (a second of it lies within 1 dB of the side's quietest stretch of it).
inline constexpr float kBandSoundAboveGrooveDb = 6.0F;
// The sound of the second still being recorded counts once this much of it is in: a piece starting
// just before a refresh takes back "finished" at once, where crackle never fills half of it.
inline constexpr double kUnfinishedSecondSecs = 0.25;

// Faint sound under that line keeps the last side going too: a hidden piece can open for many
// seconds within 1-2 dB of the groove noise, crackle and all. Steady groove noise keeps the median
// of a few seconds within a few tenths of a dB of its own level, where music, however far under
// it, lifts every second it plays in. The noise is measured over the first seconds of the quiet
// after the side's sound (a fade's tail there only raises it, so that less is taken for sound),
// long enough to measure its spread as well as its level (an odd count has a true median); sound
// is a run of seconds heard before the automatic stop could cut into it, lying over twice the
// widest wander of steady groove noise's five-second medians above it, or well outside the
// measured spread of a noisier groove's seconds.
inline constexpr std::size_t kFaintNoiseSecs = 7;
inline constexpr std::size_t kFaintRunSecs = 5;
inline constexpr float kFaintAboveNoiseDb = 0.5F;
inline constexpr float kFaintNoiseSpreads = 3.0F;
// The same measure tells where a side ends: a fade dies in a few seconds under the line that sound
// clears, too few for a run, each still above the noise of the quiet after it. That noise is
// measured over the whole quiet the needle spends in the groove (the tail is a few of its seconds,
// a lifted needle's quiet none); the side's end runs on from its last sound while each next second
// is up. When the side is over is still judged from that sound: a tail is nothing clearly above
// the groove.
// Faint sound is also a run of those seconds lying this far over the quietest second the side
// played with the needle in the groove (a gap between its tracks, or just after its music): the
// noise measured after the sound may hold the sound's own faint tail, which then hides under it.
// Steady groove noise keeps such a run within about a dB of that second (26 s of it put into a
// last side stopped every recording of two tuning sets at 1 dB, not all at 0.5 dB); a faint last
// track's tail 2-4.5 dB over the groove is heard up to 4 dB.
inline constexpr float kFaintOverGrooveDb = 2.0F;
// Faint sound only just begun has no run yet, and the automatic stop comes a few seconds after
// "finished": a single second over both lines (the quiet's noise as faint sound judges it, and the
// played groove's quietest second by the margin above) within the last seconds a run needs is
// sound starting, and so is the newest second, wherever the one-second blocks fall. The seconds
// of groove noise stayed 1 dB and more under both lines on six tuning sets, in the quiet after
// last sides and in 26 s of groove noise put into them alike; a hidden piece's quiet opening
// crossed them by 0.4 dB in the second before the stop that cut it.
inline constexpr double kFreshSoundSecs = static_cast<double>(kFaintRunSecs - 1);

// The side's groove noise is heard where the needle surely is in the groove: between the side's
// start and its music's end, in the lead-in just before the music (the needle drops onto a lead-in
// groove at least this long before it) and in the first seconds after the music (a run-out groove
// turns several seconds before the arm can be lifted; a gap between tracks lasts half a second or
// more), measured over stretches short enough to fit a short gap between tracks and long enough
// that crackle does not lift their median.
inline constexpr double kLeadInGrooveSecs = 1.5;
inline constexpr double kRunOutGrooveSecs = 3.0;
inline constexpr double kGrooveStretchSecs = 0.5;
inline constexpr double kGrooveStepSecs = 0.1;

// A track without a listed length is taken to last at least this long while its side plays: the
// silences of a sparse intro or of a rhythm's rests in its first seconds are no track boundary.
inline constexpr double kUnlistedTrackMinSecs = 15.0;
// A side's end is settled once the next side has played this long: from then on the next sides are
// measured against their own levels (a quieter or noisier pressing, another record), and what comes
// later no longer moves the sides before.
inline constexpr double kSettledAfterSecs = 20.0;

// --- A side in its recording ---

// Every side's gaps are sought on its own levels, with its median's statistics unless groove noise
// fills half of it or more (a long run-out, a quiet ambience): the median is then the noise's level
// and the threshold falls under the floor, so the music's own level sets it (gap_levels.hpp). The
// rule has no number of its own: where the threshold lies against the floor tells. A margin above
// the floor instead moved sides whose music lies only a little over their rumble (cuts 38-123 s
// off). Digital silence this long in a whole-album recording is a recorder's between two sides: the
// needle was off the record. Groove noise flickering under the line lasts a moment.
inline constexpr double kFlipSilenceSecs = 2.0;
// Hidden audio this far below the music is taken for run-out groove noise, unless it lies clearly
// over the groove noise; quiet hidden audio is shown a second longer than it is heard, as it fades
// on under the noise.
inline constexpr float kQuietBelowReferenceDb = 10.0F;
inline constexpr float kClearlyAboveFloorDb = 12.0F;
inline constexpr double kQuietFadeSecs = 1.0;
// A side this much shorter than its listing may have lost the quiet close of its last piece to the
// trimming: listed lengths add up to a side's recording within a few seconds (corpus sides whose
// faint close was cut fell 11-16 s short).
inline constexpr double kQuietCloseShortfallSecs = 5.0;

// --- Trimming: a side's lead-in and run-out ---

// The trimming's own scales. A run of sound lasts a second at least, with pauses shorter than half
// a second bridged; a decay is taken in by steps of a moment, a loud onset falls quiet within a
// fraction of a second when it is the needle's click, runs are judged on whole seconds, a pause of
// two seconds parts the run-out's bursts from the music, a short quiet run lasts a few seconds, the
// groove's noise is judged over ten, and a lead-in stretch is never over a minute.
inline constexpr double kShortestRunSecs = 1.0;
inline constexpr double kBridgedPauseSecs = 0.5;
inline constexpr double kDecayStepSecs = 0.05;
inline constexpr double kOnsetFallSecs = 0.3;
inline constexpr double kLevelBlockSecs = 1.0;
inline constexpr double kLongPauseSecs = 2.0;
inline constexpr double kShortRunSecs = 5.0;
inline constexpr double kGrooveSpanSecs = 10.0;
inline constexpr double kLongestLeadInStretchSecs = 60.0;
// Runs this far under the music are faint (dropped at the side's ends), this far quiet (run-out
// bursts, the music's onset after lead-in) and this far at the groove's level; a window this far
// over the floor is still the music's decay; a loud onset rises this far over the window before it.
inline constexpr float kFaintBelowMusicDb = 20.0F;
inline constexpr float kQuietBelowMusicDb = 10.0F;
inline constexpr float kGrooveBelowMusicDb = 15.0F;
inline constexpr float kDecayAboveFloorDb = 3.0F;
inline constexpr float kLoudOnsetRiseDb = 30.0F;
// Lead-in groove noise as loud as quiet music must at least flutter like noise, window to window.
inline constexpr float kGrooveFlutterDb = 2.5F;
// Sound this far above it is heard over the groove noise, though it may still be noise.
inline constexpr float kAudiblyAboveFloorDb = 6.0F;
// A fade-in rises by more than this from the first to the last quarter of its stretch.
inline constexpr float kFadeInRiseDb = 6.0F;
// Groove noise keeps its level; a stretch whose last quarter lies this far above its first may
// be the start of a slow fade-in.
inline constexpr float kSlowRiseDb = 3.0F;
// The lead-in groove leads the needle from the record's edge into the music in one turn of the
// record at least and a few at most: this long at 33 1/3 rpm.
inline constexpr double kShortestLeadInSecs = 1.8;
inline constexpr double kLongestLeadInSecs = 8.0;
// Music leaps about: its upper and lower quartiles lie at least this far apart.
inline constexpr float kMusicSpreadDb = 8.0F;

// A swell after a side's end may be a quiet hidden piece. So may seconds whose loudest tenth lies
// this far above the groove's, the crackle's level, and this much further above their median than
// the groove's does, for this long: crackle comes in clusters now and then. Its tail lifts that
// loudest tenth this far.
inline constexpr float kSwellTopAboveGrooveDb = 2.0F;
inline constexpr float kGustSpreadDb = 0.5F;
inline constexpr double kShortestPeakLiftSecs = 4.0;
inline constexpr float kLiftTailAboveGrooveDb = 1.0F;
// Sound at the end of a side within this much of the noise floor may be run-out groove noise.
inline constexpr float kGrooveTailAboveFloorDb = 4.0F;
// A fade-out sinking into the run-out groove lies this far above the groove's noise, and reaches
// it within this time.
inline constexpr float kFadeTailAboveGrooveDb = 1.5F;
inline constexpr double kLongestFadeTailSecs = 20.0;
// It keeps the groove's level within this much; digital silence lies this far below the floor.
inline constexpr float kGrooveTailSteadyDb = 1.5F;
inline constexpr float kDigitalSilenceDb = 10.0F;
// Music rising out of lead-in groove noise at the noise floor lies at least this far above it.
inline constexpr float kLeadInRiseDb = 2.0F;

// --- Candidates: the gaps as the placement weighs them ---

// How clearly a gap separates two tracks: its depth plus this many dB per tenfold length, the
// length taken within these limits, so that a gap of several seconds beats a sub-second dip a few
// dB deeper, and no length makes up for a gap that is not there.
inline constexpr double kLengthDbPerDecade = 10.0;
inline constexpr double kShortestQualitySecs = 0.1;
inline constexpr double kLongestQualitySecs = 10.0;
// A gap of less quality barely stands out of the music around it: a dip inside a segue or a quiet
// passage is as likely as a pause between tracks.
inline constexpr double kWeakGapDb = 15.0;
// On quiet music a real gap lies only a few dB deep, yet it goes down to the side's own groove
// noise, where a dip inside the music stays above it (real gaps lay 0.3-1.2 dB above the floor,
// dips 1.7-6 dB); between sound heard clearly above that noise such a gap counts as a clear one.
inline constexpr float kAtGrooveNoiseDb = 1.5F;
inline constexpr float kHeardOverNoiseDb = 4.0F;
// A silence whose noise lies this far over the groove noise has faint sound running through it;
// one shorter than half a second is too short for a silence between tracks.
inline constexpr float kFaintDipOverNoiseDb = 3.0F;
inline constexpr double kFaintDipSecs = 0.5;
// Sound this far above such a gap's noise on both sides is loud music the gap lies inside, and a
// track opening less far above it opens barely out of that faint sound (the next tracks opened
// 16-21 dB over the gap's noise after right cuts, 9 dB after the wrong one).
inline constexpr float kLoudAroundDipDb = 14.0F;
// Sound on either side of a gap this close in level may be one piece pausing; where both sides are
// stereo, a piece resuming keeps its width this closely and its level more loosely, where two
// tracks seldom match in both. Sound this much narrower than its sum is mono: its width is the
// groove noise's and tells nothing.
inline constexpr float kSameSoundDb = 2.0F;
inline constexpr float kAlikeLevelDb = 3.5F;
inline constexpr float kAlikeWidthDb = 2.0F;
inline constexpr float kMonoWidthDb = -25.0F;

// --- Evidence: pauses, applause and the music around a gap ---

// Two silences around a stretch this long, this far under the louder music beside it, are one
// pause between tracks: applause, or surface noise, with a silence on either side.
inline constexpr double kShortestStretchSecs = 1.5;
inline constexpr double kLongestStretchSecs = 10.0;
inline constexpr float kStretchBelowMusicDb = 8.0F;
// The listing puts a boundary clearly nearer one silence of such a pause than the other: as far as
// a cut is clearly away from the listing elsewhere.
inline constexpr double kNearerPauseSideSecs = 2.0;
// Two silences lying this close over the groove's floor go equally low: the groove's noise measured
// over a second or two varies so much (silences either side of one phrase lay 0.1-1.2 dB apart).
inline constexpr float kSameSilenceDb = 1.5F;
// A side is live where applause that sounds alike parts its tracks at two places or more (one may
// be a quiet opening); a stretch no louder than the loudest applause by this much is applause too,
// since one record's applause sounds alike at every boundary.
inline constexpr std::size_t kFewestLivePauses = 2;
inline constexpr float kApplauseSpreadDb = 3.0F;
// A stretch between two silences sounds like applause, however loud, where this much of its power
// lies in the treble and its channels' difference there is within this of their sum, as between
// channels unlike. Measured over the tuning sets' 653 such stretches: applause -3.8 to -8.2 dB in
// the treble, its channels within 0.5 dB; of the 620 others, those with channels as unlike lie at
// -15.9 dB and below, the brighter ones 1.5 dB and more apart; one noisy stretch of music passes.
inline constexpr float kApplauseTrebleDb = -11.0F;
inline constexpr float kApplauseTrebleWidthDb = 0.9F;
// Of a longer stretch only the middle this long is measured, clear of fades at either end: the
// figures above are those of this middle, and cuts and doubts came out as with whole stretches.
inline constexpr double kTrebleSecs = 0.5;
// A listed cut near no gap goes into applause running into the music, found as stretches of that
// length in a row sounding like it. One alone may be a bright beat of music (lone ones lay in a
// crossfade of the tuning sets, every run of applause there was 6 long or longer).
inline constexpr std::size_t kFewestApplauseStretches = 2;
// A shorter run leaves the cut a guess: the applause running into the music lasted 3 s and more.
inline constexpr std::size_t kClearApplauseStretches = 4;
// Such a cut is as sure as one at a clear gap at the snap window's edge: above the flag line.
inline constexpr double kApplauseCutSure = 0.5;
// A gap lasting much longer than another is the boundary a person takes of the two.
inline constexpr double kMuchLongerFactor = 2.0;
inline constexpr double kMuchLongerSecs = 1.5;

// --- The choice of a gap near the listing's time ---

// A song may end "chord, a short stop, the final chord" (tango, swing, marches, rock endings): a
// silence shorter than this (such stops last 0.4-0.8 s), parted from a silence at least as long
// after it by no more than this of sound, the final chord ringing out (0.8-2 s).
inline constexpr double kChordStopSecs = 1.0;
inline constexpr double kFinalChordSecs = 2.5;
// Where the music after that later silence lies this far under the music before the stop (and
// unlike the chord in level, kAlikeLevelDb), the later silence is the song's end, shallower than
// the stop only for the quieter track after it: next tracks 8 dB quieter put the cut into the
// stop, and the next file opened with the last song's final chord.
inline constexpr float kQuieterAfterChordDb = 6.0F;

// Another candidate this close in quality makes the choice a guess: levels measured over a few
// seconds differ by that much between two readings of one boundary.
inline constexpr double kRivalDb = 3.0;
// A candidate at the listing's time rivals a choice clearly away from it within twice that:
// nearness to the listing counts for the rest (a night ambience's pause 3.6 dB better took a
// boundary 6.5 s from the listing's time). So does the other silence of a pause a phrase parts,
// where the listing holds it no farther: a silence inside the closing phrase's track took a
// boundary over the real gap 3.8-4 dB weaker.
inline constexpr double kListingRivalDb = 2.0 * kRivalDb;
// A choice in the last quarter of the window has only its quality to show for it (a pause 9.9 s
// away took a boundary over a gap 4.4 dB weaker 4.9 s away).
inline constexpr double kFarInWindow = 0.75;
// A gap over twice the window long, a track's silent tail, is near where its cut point is: its
// middle says nothing of where it ends.
inline constexpr double kLongGapWindows = 2.0;

// --- The cuts against the side's listing ---

// Hidden audio after the listed tracks follows a long gap late in the listed total, with sound
// after it; a gap that fits the side far worse than its whole length does ends no listing.
inline constexpr double kHiddenAfterFraction = 0.9;
inline constexpr double kHiddenMinGapSecs = 4.0;
inline constexpr double kHiddenMinAudioSecs = 2.0;
inline constexpr double kHiddenFitFactor = 4.0;
// A boundary found near no gap is searched again this far around: a listed length from another
// pressing is off by 15-40 s.
inline constexpr double kWideSnapWindowSecs = 40.0;
// The listing counted from one end of the side wins over the spread listing only where it lands on
// this many more sure cuts, and the listing laid over the whole side over the one ending before
// hidden audio only where it lands near gaps at this many more boundaries: one more may be chance,
// since some gap lies near most places.
inline constexpr std::size_t kMoreSureCuts = 2;
// A track fits its listed length within the listing's rounding and the gaps a length may or may not
// count: this many seconds plus this share of it.
inline constexpr double kListingSlackSecs = 5.0;
inline constexpr double kListingSlackShare = 0.02;
// A track keeping less than this share of its listed length is no rounding, other pressing's edit
// or left-out applause: one of its cuts stands at another boundary's gap (the shortest right one
// seen beside a doubtful cut kept 45 % of a length that was another pressing's).
inline constexpr double kShortTrackShare = 1.0 / 3.0;
// A side this many times longer or shorter than its listing holds other music than its tracks.
inline constexpr double kMostListingScale = 2.0;
// A cut this far beyond every place the listing puts its boundary is clearly away from it.
inline constexpr double kBeyondListingSecs = 2.0;

// --- The cuts without a listing ---

// The best path weighs a gap's strength against a track's length: gap scores this many times the
// log of the strength (never below the smallest), track lengths log-normal about the side's
// average with this spread.
inline constexpr double kGapScoreFactor = 5.0;
inline constexpr double kMinStrength = 0.001;
inline constexpr double kMinTrackSecs = 0.01;
inline constexpr double kLengthSpread = 0.8;
// A pause inside one piece is often longer than the gap before the next track: the best path
// weighs a silence with sound alike on both sides as a gap this share of its length.
inline constexpr double kAlikeSoundLengthShare = 0.5;
// A cut at a gap this long is sure when every path cutting elsewhere for it scores as much lower
// as a gap half as strong would; a deeper gap is no surer, since a pause inside a track is
// often deeper than the gap after a fade-out.
inline constexpr double kClearGapSecs = 1.0;
inline constexpr double kClearPathMargin = 3.47;
// A count of cuts passes no stretch without a cut this many times the side's average track: two
// tracks segued into one may lie there (at twice the average one wrong cut stayed sure).
inline constexpr double kLongestUncutStretch = 1.75;
// Nor one this long that a gap the path passed over would part into two tracks of at least this
// share of the average (at 1.25 four right cuts were flagged besides; the share keeps silences in
// a track's first seconds from counting).
inline constexpr double kPartedStretch = 1.5;
inline constexpr double kShortestPart = 0.25;
// Audio after a long late gap shorter than this share of the side's average track is no track of
// the side but a piece hidden after them (the hidden pieces were 22-27 s after 4-12 min tracks).
inline constexpr double kHiddenTailShare = 0.25;
// After a silence this long, far longer than a side leaves between its tracks, audio shorter than
// this share of the average track may be a piece hidden after them (on sides without listed
// lengths, hidden pieces measured 0.12-0.34 of the average track, last tracks after a long gap
// 0.62 and more; before a last track under the share the gaps measured 4.3-4.5 s, a pause inside
// it 7 s, the silences before hidden pieces 9.8-22.9 s).
inline constexpr double kShortPieceShare = 0.5;
inline constexpr double kHiddenSilenceSecs = 8.0;
// A stretch shorter than this share of the average track is too short for one.
inline constexpr double kShortestTrack = 0.1;
// Judging a path's cuts costs one more search per cut: beyond this many candidates they stay
// guesses.
inline constexpr std::size_t kMostJudgedCandidates = 48;

// --- The decision ---

// A doubt of each kind leaves a cut a quarter as sure: below the flag line of a default run from
// any confidence.
inline constexpr double kDoubtFactor = 0.25;
// A cut without a listing is never surer than this unless its count is sure.
inline constexpr double kPathConfidence = 0.25;
// Neighbouring cuts and the side's ends lie at least this far apart.
inline constexpr double kMaxSpacingSecs = 1.0;

}  // namespace sondrel
