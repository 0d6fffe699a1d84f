#pragma once
// Hit analysis: onsets found in the mono band above 120 Hz, then described.
//
// Onsets come two ways: a rise that stands out of what sounded just before
// it (the blind test, RiseDetector below), and, while a groove moves hits,
// one look at each step it moves, where the input has been heard to play
// that step, for an attack too small to stand out of a dense wash. Where
// the look finds no rise at all but the step has been played lately, it
// may assume the attack there: such a record only places a move, or dates
// the strike that follows it within 15 ms. A kick that the hold-off after
// an onset keeps from firing is found afterwards, by its body below 120 Hz
// (watchHoldOff): its record only brings the read to rest.
//
// Each onset leaves a record. When the record is 20 ms old its timing is
// described (frame peaks, the kick test, the running strength) so the reswing
// can schedule its move before the hit reaches the reswing read, `lookahead`
// samples after detection. Its box (click, tick, voice, tone, noise) is
// described later, from the longest frame that still ends before that arrival
// (HitBox.h has the rules): a throw decided on the box still opens its window
// when the hit arrives. A hit that still sounds at the frame's end and is no
// voice may be a syllable's consonant, or a drum struck with a chord: its
// box waits for what follows. It reads on to 70 ms (a hiss to 130 ms), never
// past the next onset, by when a vowel would have followed and the drum
// died under the chord. It is settled at 130 ms, when a vowel that rose as
// an onset of its own (after a long breath) has its box too, or later while
// that vowel's own box still waits (215 ms at most). A throw decided then
// opens late (Throws replays what it missed). At 60 ms, or once its box is
// settled, the record leaves.
//
// Audio thread only; the lines and the frame buffer are sized in prepare.

#include "dsp/DelayLine.h"
#include "dsp/FixedList.h"
#include "dsp/HitBox.h"
#include "dsp/Smoothing.h"
#include "dsp/Svf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace drv
{
// An onset is a rise of the band's fast envelope above what was sounding just
// before it: the envelope's peak over 3 to 12 ms ago, kept in 1 ms slots. A
// ringing or swelling sound stays near its own recent peak and does not fire
// again; a quiet hit after a loud one's tail is measured against the tail as
// it now is, not against how loud the earlier hit was.
// The band's fast envelope: the band less its one-pole low-pass, rectified,
// through a peak follower. Nothing in it depends on what is found, so the
// engine runs it a chunk ahead of the detection.
struct RiseFilter
{
    float lowPass = 0.0f;
    float coefficient = 0.0f;
    Follower fast;

    float step (float x)
    {
        lowPass += (x - lowPass) * coefficient;
        return fast.process (std::abs (x - lowPass));
    }
};

struct RiseDetector
{
    static constexpr int32_t slots = 16; // power of two, more than the farthest slot
    static constexpr int32_t nearSlot = 4, farSlot = 12;

    RiseFilter filter;
    float level = 0.0f; // the envelope at the sample looked at
    float slot[slots] {};
    float current = 0.0f;
    float before = 0.0f; // the peak 3 to 12 ms ago
    int32_t write = 0;

    void take (float envelope)
    {
        level = envelope;
        current = std::max (current, envelope);
    }
    // Every 1 ms: the slot is closed and the peak before is brought up to date.
    void closeSlot()
    {
        slot[write] = current;
        current = 0.0f;
        write = (write + 1) & (slots - 1);
        before = 0.0f;
        for (int32_t k = nearSlot; k <= farSlot; ++k)
            before = std::max (before, slot[(write - k) & (slots - 1)]);
    }
    bool rises (float ratio, float threshold) const { return level > threshold && level > ratio * before; }

    // Silence leaves every state here at zero once they are zero (the level
    // is the filter's last output).
    bool resting() const
    {
        return filter.lowPass == 0.0f && filter.fast.state == 0.0f && current == 0.0f
               && std::all_of (std::begin (slot), std::end (slot), [] (float s) { return s == 0.0f; });
    }
    void settle()
    {
        filter.lowPass = settled (filter.lowPass);
        filter.fast.settle();
    }
};

// What the timing and box descriptions sum over a hit's samples from its
// attack on, added a few at a time as the samples arrive, so that no block
// pays for a whole frame at once. The sums run in the order a pass over the
// finished frame takes, so they come out the same to the bit.
struct HitSums
{
    int64_t added = 0; // samples after the attack added so far
    float midPeak = 0.0f, lowPeak = 0.0f;
    double midEnergy = 0.0, lowEnergy = 0.0;
    BoxShape shape;
    // The box frame's pitch search, run ahead over the body of a frame of
    // pitchFrame samples (0: not begun).
    PitchSearch pitch;
    int32_t pitchFrame = 0;
};

struct OnsetRecord
{
    int64_t time = 0;       // sample clock of the attack's start, found back from the detection
    float strength = 0.0f;  // fast follower at detection
    double beat = 0.0;      // input-clock beat of the attack, to a fraction of a sample
    bool decided = false;   // timing described
    int32_t box = boxNoise; // until the box is described

    // Filled once the timing is described.
    bool boxed = false;
    bool kick = false;
    float midPeak = 0.0f;
    int64_t step = 0;       // nearest sixteenth of the hit
    float shift = 0.0f;     // reswing move in samples, after the limit
    float markShift = 0.0f; // reswing move in beats, before the limit
    int32_t boxAge = 0;     // age at which the box is described
    int32_t decideAge = 0;  // age at which the timing is described
    int32_t lateFrom = 0;   // > 0: the box waits for what follows the frame, which ended at this age
    int64_t nextOnset = 0;   // sample clock of the first onset after it while its box waits (0: none yet)
    bool vowelAfter = false; // before its box was settled, an onset rising within vowelReach after it was boxed voice
    float framePeak = 0.0f; // that frame's peak
    float frameTail = 0.0f; // and the peak of its last quarter
    bool looked = false;    // found by the look at its step, not by a rise of its own
    bool assumed = false;   // the look found no rise: placed where the input plays the step
    bool dropped = false;   // assumed, and a real attack came just after: leaves undescribed
    bool reviewed = false;  // decided before its body could show, and looked at again since
    bool swallowed = false; // found under another hit's hold-off: placed only if a kick, to bring the read to rest
    float bodyLevel = 0.0f; // what the band below 120 Hz passes where a body rises out of the ring before
    int32_t bodyScanned = 0; // samples after the attack the band below 120 Hz is watched past
    HitSums sums;
};

struct HitSettings
{
    float kanslighet = 0.0f; // 0 … 1: how small a rise still counts as an onset
    // While the transport plays and the groove moves hits: where it puts each
    // sixteenth of the bar (offset · svang, in sixteenths).
    bool grid = false;
    float target[16] {};
};

// Where the input itself plays each sixteenth of the bar: the median offset
// from the straight grid of the last few hits that stood out clearly there,
// or, where the bar's place has none yet, of those on the same place in the
// beat. A straight loop gives about 0 everywhere, a swung one its swing.
class StepTiming
{
public:
    // Sixteenths: a groove delays its places by up to a triplet's third and
    // pushes them a little; a hit two thirds of a step after the one before
    // is an inner burst or a flam, not where the input plays the next place.
    static constexpr float earliest = 0.2f, latest = 0.35f;
    void clear() { *this = {}; }
    void learn (int64_t step, float offset);
    // A stroke found by probing a place not yet taught: it teaches once a
    // stroke on the same place in the bar agrees with it within `agree`
    // sixteenths (a place's strokes repeat there; a burst or a ripple
    // found once does not teach).
    void propose (int64_t step, float offset, float agree);
    // Whether this step's place (or its place in the beat) has been taught.
    bool learned (int64_t step) const { return bar[step & 15].count > 1 || beat[step & 3].count > 1; }
    // A hit heard on the step too faintly to date its place by.
    void heard (int64_t step) { last[step & 15] = step; }
    float expected (int64_t step) const { return place[step & 15]; }
    // Whether a hit was heard on this step's place in the bar within the
    // last two bars (a two-bar loop plays each of its places that often).
    bool playedLately (int64_t step) const
    {
        const int64_t since = step - last[step & 15];
        return since >= 0 && since <= 32;
    }
    // Whether a hit was heard on this step's place in the beat within the
    // last two beats: a wash of sixteenths plays that place in every beat,
    // though on one place of the bar its hit may never rise enough to be
    // heard (a ghost hat under an open hat's choke).
    bool playedInBeat (int64_t step) const
    {
        const int64_t since = step - std::max (last[(step - 4) & 15], last[(step - 8) & 15]);
        return since > 0 && since <= 8;
    }

private:
    static constexpr int32_t kept = 4;
    struct Seen
    {
        float offset[kept] {};
        int32_t count = 0; // ever seen; the last `kept` are kept
        float median() const;
    };
    Seen bar[16], beat[4];
    Seen probed[4]; // per place in the beat, strokes proposed and not yet taught
    float place[16] {};
    static constexpr int64_t never = std::numeric_limits<int64_t>::min() / 2;
    // The last step each place was heard on.
    int64_t last[16] { never, never, never, never, never, never, never, never,
                       never, never, never, never, never, never, never, never };
};

class HitAnalysis
{
public:
    static constexpr float absoluteThreshold = 0.0015f;

    void prepare (double sampleRate, int32_t lookaheadSamples, simd::Isa isa);
    // The set the pitch searches run on.
    simd::Isa kernelSet() const { return simd::usable (isa); }

    // Per block. The onset ratio runs from 2.6 at `kanslighet` 0 down to 1.25 at 1.
    void set (const HitSettings& settings);

    // Per sample, the mono bands into the analysis lines, then detection.
    void write (float midSample, float lowSample)
    {
        mid.write (midSample);
        low.write (lowSample);
    }
    // A detection is dated back to the start of its attack (see refineAttack).
    void detect (float midSample, int64_t now, double beat, double beatsPerSample)
    {
        detectOn (whole.filter.step (midSample), bright.filter.step (midSample), now, beat, beatsPerSample);
    }
    // The same on the envelopes of the whole band and the band above 3 kHz,
    // from their filters run ahead.
    void detectOn (float wholeLevel, float brightLevel, int64_t now, double beat, double beatsPerSample);

    // The samples from the first of a run on (its beat `beat`) that can
    // neither add a record nor begin a candidate nor look at a step, written
    // and stepped exactly as write and detectOn would; stops before the first
    // that may (which then takes the full step) and returns how many it took.
    int32_t writeQuiet (const float* midIn, const float* lowIn, const float* wholeLevel, const float* brightLevel,
                        int32_t n, double beat, double beatsPerSample);

    // True when silence would find no onset and change nothing but the
    // counters: no record or candidate pending, the detectors at zero.
    bool resting() const { return records.empty() && confirmLeft == 0 && whole.resting() && bright.resting(); }

    // n silent samples at rest: only the counters move.
    void rest (int64_t n);

    // Once per block: detector states that are only residue become exact zeros.
    void settle()
    {
        whole.settle();
        bright.settle();
    }

    // Whether a hit about to be described early may be a kick, from the low
    // band it shows so far: its description then waits, to kickDecisionAge.
    bool mayBeKick (const OnsetRecord& record, int64_t now) const;
    // Until its body can show, a look again once it can; then the whole frame.
    int32_t kickDecisionAge (const OnsetRecord& record, int64_t now) const;
    // A hit decided and moved before its body could show is looked at again
    // at this age (or as late as its move can still be taken back): a kick
    // played late shows itself by then.
    int32_t kickReviewAge() const { return kickSight; }
    // Whether the band below 120 Hz has risen since the attack, out of what
    // rang before it, as a kick's body does (sooner than it can show, as
    // far as it can have risen).
    bool provesKick (const OnsetRecord& record, int64_t now) const;

    // A kick struck inside the hold-off of a hit just before it (a bass
    // note's click) finds no onset of its own, and the move placed for that
    // hit would carry it. Until the hold-off ends, a moved hit's band below
    // 120 Hz is watched: a body that rises out of what rang before later
    // than the hit's own could, after an attack that rises anew as the
    // blind test asks, adds a record for that attack (true then). Placed
    // like an assumed attack, it only brings the read to rest, and only if
    // it proves a kick (describeTiming).
    bool watchHoldOff (OnsetRecord& record, int64_t now, double beatsPerSample);
    bool watching (const OnsetRecord& record) const { return record.bodyScanned < holdOffLength; }

    // Adds the record's samples that have arrived by `now` to its sums, at
    // most `most` of them: the descriptions add whatever is still missing.
    void feed (OnsetRecord& record, int64_t now, int64_t most = std::numeric_limits<int64_t>::max());

    // Once the timing is described, runs the box frame's pitch search over
    // what has arrived of its body, where the frame looks held so far: the
    // search of a held frame is then spread over the last 15 ms before its
    // box is described instead of landing on that one sample.
    void searchAhead (OnsetRecord& record, int64_t now);

    // At describeAge: the frame's peaks, the kick test and the running strength.
    void describeTiming (OnsetRecord& record, int64_t now);

    // The box is described when the hit is as old as the frame it needs,
    // but no later than 2 ms before it reaches the reswing read.
    int32_t boxAgeFor (float shiftSamples) const;
    // Settles the box (boxed), or leaves it to describeLateBox at lateBoxAge.
    void describeBox (OnsetRecord& record, int64_t now);
    void describeLateBox (OnsetRecord& record, int64_t now);
    // A record boxed voice tells the records before it whose boxes are not
    // settled yet (see vowelAfter): it may leave before they are.
    void tellConsonants (const OnsetRecord& record);

    FixedList<OnsetRecord, 32> records;
    DelayLine mid, low;
    double lastOnsetPosition = -1000.0; // sixteenths of the input clock
    float averageStrength = 0.01f;
    float onsetRatio = 2.6f;
    int32_t describeAge = 960;
    int32_t removeAge = 2880;
    static constexpr int32_t timingLength = 2048; // the most samples the timing reads
    int32_t lateBoxAge = 6240;
    int32_t bodyAge = 3360;    // the end of what a late box reads after its frame
    int32_t vowelReach = 4080; // the latest a syllable's vowel rises after its consonant
    // The lags searchAhead examines at most in one call: twice the pace at
    // which they become ready when it is called every 32 samples.
    static constexpr int32_t catchUpLags = 64;

    StepTiming timing;
    int64_t assumedMoves = 0; // assumed attacks placed since prepare

private:
    // The attack's start in the analysis line, as an age before now (in
    // samples, with a fraction), searched over the `length` samples (at most
    // 20 ms) that end `until` samples before now; `blind`: at the blind
    // test's detection, as the attack rises.
    double refineAttack (int32_t length, bool blind = false, int32_t until = 0);
    // The whole band's and the band above 3 kHz's fast envelopes (as the
    // blind test's, from rest) over n samples of the analysis line, oldest
    // first from age `oldest`.
    void bandEnvelopes (int32_t oldest, int32_t n, float* whole, float* bright) const;
    // The attack's start at age `back` carried back over a slow lead-in
    // (a tambourine's or a shaker's shake before its strike), up to 30 ms
    // and never past the previous attack.
    double leadIn (int64_t now, double back) const;
    // Whether a strike at `to` is that of a sound begun at `from` (sample
    // clock, both within the line), by the band above 3 kHz between them.
    bool leadsInto (int64_t now, int64_t from, int64_t to) const;
    void addRecord (int64_t now, double beat, double beatsPerSample, double back, float strength, bool assumed = false);

    // A quiet hit in a dense wash rises too little above it for the blind
    // test. Once the input has played a sixteenth's place, the look at that
    // step, just after it, searches a few milliseconds either side of where
    // the input plays it for a much smaller rise above the level just before;
    // one look per step, and only where nothing was found near it and the
    // groove would move it.
    void lookAtSteps (int64_t now, double beat, double beatsPerSample);
    void lookAt (int64_t step, int64_t now, double at, double beatsPerSample);
    // A swung stroke after a place the input has not yet been heard to
    // play (inside a hit's hold-off, or too faint for the blind test)
    // is never found where the look expects it. A step whose place is not
    // taught, and where nothing struck at its straight place, is searched
    // once its latest place has passed for the first rise in both bands;
    // its date is proposed to the timing. Nothing is added or moved.
    void probe (int64_t step, double at, double beatsPerSample);
    double struck[4] { -1000.0, -1000.0, -1000.0, -1000.0 }; // sixteenths: the last attacks not assumed
    int32_t struckCount = 0;
    std::vector<float> probeScratch;
    // Sixteenths after the straight place: a stroke later than probeTo is
    // as near a triplet's place, which the probe leaves alone.
    static constexpr float probeFrom = 0.06f, probeTo = 0.3f;
    // The look's due point, in sixteenths of the input clock.
    double lookDue (int64_t step, double beatsPerSample) const
    {
        return static_cast<double> (step) + timing.expected (step) + (lookHalf + lookAfter + 2) * 4.0 * beatsPerSample;
    }
    bool lookAnchored (double at) const
    {
        return static_cast<double> (lookStep) > at - 3.0 && static_cast<double> (lookStep) < at + 2.0;
    }
    // The body below 120 Hz as it shows by now: as loud beside the band
    // above as a kick's, and at least `aboveRing` times the crest that rang
    // before the hit (0: not asked). Sooner than a body can show, held to
    // what of it can have risen.
    bool kickBody (const OnsetRecord& record, int64_t now, float aboveRing) const;
    // The first attack that rises anew, as the blind test asks, between
    // `from` and `until` samples after the record's attack, run over the
    // analysis line: its sample clock, or -1.
    int64_t riseAgain (const OnsetRecord& record, int64_t now, int32_t from, int32_t until) const;
    static constexpr int32_t againAfter = 4; // milliseconds: past the hit's own attack
    // The crest of the band below 120 Hz over the ringBefore samples before
    // the sample `age` samples old: what already rang there.
    float ringPeakBefore (int64_t age) const;
    // Whether the hit stood out clearly above the 10 ms before it.
    bool clear (int64_t age, float midPeak) const;
    // Whether a rise in the whole band only, soon after an onset whose sound
    // has not died away, may be that sound going on (a vowel after its
    // consonant): it counts only once the band above 3 kHz rises too.
    bool mayContinue() const;
    void followSound (float slotPeak);
    // The energy of the frame's 120 to 400 Hz, over the n samples from the attack.
    double lowMidEnergy (int64_t age, int32_t n);
    // Whether the sound from `from` down to `to` samples old sits low: its
    // band below 120 Hz carries more beside its 120 to 400 Hz than a higher
    // body leaks there, or most of its energy above 120 Hz lies below 400 Hz.
    bool soundsLow (int32_t from, int32_t to);
    // The analysis band from `from` to `to` samples after the attack into the
    // frame buffer, averaged down to the box rate; its length there.
    int32_t copyFrame (int64_t age, int32_t from, int32_t to);
    // The mean square of the band over the 20 ms before the attack.
    double powerBefore (int64_t age) const;

    float rate = 48000.0f;
    simd::Isa isa = simd::Isa::baseline;
    int32_t lookahead = 0;
    int32_t arrivalGuard = 0;
    int32_t boxDecimation = 1; // samples averaged per frame sample
    int32_t holdOffLength = 0;
    int32_t holdOff = 0;

    bool grid = false;
    float target[16] {};
    int64_t lookStep = std::numeric_limits<int64_t>::min() / 2; // the next step to look at
    int32_t lookHalf = 1;   // the window's half width, samples
    int32_t lookBefore = 1; // the level just before the window, over this many samples
    int32_t lookAfter = 1;  // the attack's peak is looked for this long past the window
    float lookRatio = 1.0f;
    float faintRatio = 1.0f; // a look's rise this large marks its place as played
    static constexpr float washShare = 0.45f; // of the band's level above 3 kHz, in a wash
    int64_t assumedReach = 1; // a real attack this soon after an assumed one takes its date
    int64_t leadReach = 1;    // and this soon where a lead-in swells to it
    int64_t assumedTime = 0;  // the last assumed attack's sample clock
    double assumedBeat = 0.0; // and its beat
    bool lastMoved = false;   // the last record's step is one the groove moves
    float datingError = 0.0f; // samples
    int64_t previousAttack = 0; // sample clock of the last record's attack
    static constexpr int32_t leadBlocks = 30, leadShortest = 8, leadReference = 6; // milliseconds
    static constexpr float leadRatio = 2.0f, leadAudible = 1.0f / 30.0f;
    int32_t leadBlock = 1; // samples of a millisecond

public:
    // The whole band and the band above 3 kHz, where a hat stands out of a
    // kick's or a snare's ring that covers it in the whole band.
    RiseDetector whole, bright;

private:
    // Since the last onset, in 1 ms slots: how many, the whole band's peak
    // over its first 10 and the lowest slot after them.
    static constexpr int32_t onsetPeakSlots = 10, followSlots = 120;
    int32_t sinceOnset = 0;
    float onsetPeak = 0.0f;
    float dip = 0.0f;
    // A candidate waiting for the band above 3 kHz to rise past `confirmLevel`.
    int32_t confirmLeft = 0;
    int32_t confirmLength = 1;
    float confirmLevel = 0.0f;
    int32_t peakLength = 1; // samples of one peak slot
    int32_t peakFill = 0;
    int32_t searchLength = 0;
    int32_t kickBefore = 1; // samples the low-mid filter settles over, halved
    int32_t ringBefore = 1; // samples of the low band's ring looked at before the attack by the kick test
    int32_t kickSight = 1;  // samples a kick's body takes to show below 120 Hz
    Svf lowMid;             // 400 Hz low-pass of the band above 120 Hz
    float topCoefficient = 0.0f; // one-pole low-pass at 5 kHz, for the band above it
    int32_t smoothLength = 0;
    float smoothCoef = 0.0f;
    std::vector<float> frame;
    std::vector<float> reversed; // the late box's body, for its pitch search
    BodyTone bodyTone;
};
} // namespace drv
