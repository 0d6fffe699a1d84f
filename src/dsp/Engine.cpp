#include "dsp/Engine.h"

#include "dsp/DnaTable.h"
#include "dsp/GridIndex.h"

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
bool silent (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (finiteOrSilence (left[i]) != 0.0f || finiteOrSilence (right[i]) != 0.0f)
            return false;
    return true;
}
} // namespace

void Engine::prepare (double sampleRate, simd::Isa isa)
{
    rate = static_cast<float> (sampleRate);
    lookahead = static_cast<int32_t> (std::lround (0.040 * sampleRate));
    tapeCentre = static_cast<int32_t> (std::lround (0.010 * sampleRate));
    maxShift = lookahead - static_cast<int32_t> (0.008 * sampleRate);

    const double pathLength = lookahead + tapeCentre + 20.0;
    // A chunk's reads come after all its writes (InputFront).
    for (DelayLine& path : fixedPaths)
        path.allocate (pathLength + StageBuffers::size);
    split.prepare (120.0f, rate);
    inputLevel.setTimes (0.001, 0.200, sampleRate);
    analysis.prepare (sampleRate, lookahead, isa);
    reswing.prepare (sampleRate, lookahead, maxShift, StageBuffers::size, isa);
    inputFront = inputFrontKernels.pick (isa);
    recorder.useKernels (isa);
    frontAhead = 0;
    ghosts.prepare();
    tape.prepare (sampleRate, tapeCentre, isa);
    breath.prepare (sampleRate, isa);
    freeze.prepare (sampleRate, isa);
    throws.prepare (sampleRate, isa);
    room.prepare (sampleRate, isa);
    output.prepare (sampleRate, isa);
    const auto glide = static_cast<int32_t> (std::lround (0.005 * sampleRate));
    mixRamp.prepare (glide);
    gainRamp.prepare (glide);
    dravelRamp.prepare (4 * glide);
    pathLatency = reswing.restLatency() + tape.centreLatency();
    quietLength = std::max ({ analysis.mid.size(), analysis.low.size(), reswing.lines.size(), fixedPaths[0].size() });
    quietSamples = 0;
    quietBlocks = 0;
    sampleClock = 0;
    examinedCount = 0;
    nextRecordDue = 0;
}

void Engine::beginBlock (const Params& params, double newBpm, bool isPlaying, int numSamples)
{
    dravelRamp.setTarget (params.dravel);
    mixRamp.setTarget (params.mix);
    gainRamp.setTarget (params.outGain);
    blockBpm = newBpm;
    customExchange.read (custom);
    swing.pattern = blockPattern (params.dna, custom);
    bpm.store (newBpm);
    playing.store (isPlaying);
    clock.beatsPerSample = newBpm / 60.0 / rate;
    clock.latencyBeats = latencySamples() * clock.beatsPerSample;

    swing.svang = params.svang;
    swing.mangd = params.mangd;
    swing.stoka = params.stoka;
    swing.playing = isPlaying;
    if (numSamples > 0)
    {
        clock.samplesPerSixteenth = rate * 60.0 / newBpm / 4.0;
        swing.samplesPerSixteenth = clock.samplesPerSixteenth;
        clock.sixteenth = static_cast<int64_t> (clock.samplesPerSixteenth);
        clock.eighth = static_cast<int64_t> (std::max (2.0 * clock.samplesPerSixteenth, 0.0));
        clock.beat = static_cast<int64_t> (4.0 * clock.samplesPerSixteenth);
    }
    setStages (params, dravelRamp.value);
}

void Engine::setStages (const Params& params, float dravel)
{
    weights = macroWeights (dravel);
    swing.swingWeight = weights.swingWeight;
    reswing.set (swing);
    // The analysis looks for quiet hits only where the reswing will move them.
    HitSettings hit { params.kanslighet, swing.playing && swing.mangd * swing.swingWeight > 0.0f, {} };
    for (int s = 0; s < 16; ++s)
        hit.target[s] = swing.pattern.offset[s] * swing.svang;
    analysis.set (hit);
    throws.set (ThrowsSettings::of (params, blockBpm, weights.throwWeight));
    room.set ({ params.ackord, params.tonart, params.storlek, params.rummorker, params.rum, weights.roomWeight });
    tape.set ({ params.band, params.tonhojd, params.tid, weights.motionWeight });
    breath.set ({ params.filter * weights.motionWeight, params.phraseBars });
    freeze.set ({ FreezeSettings::lengthInBeats (params.frostlangd), clock.samplesPerSixteenth,
                  static_cast<int32_t> (clock.sixteenth), static_cast<int32_t> (clock.eighth),
                  static_cast<int32_t> (clock.beat), params.isbildning * weights.iceWeight * 1.4f, params.avfrost });
}

void Engine::process (const Params& params, double newBpm, double beatPosition, bool isPlaying,
                      float* left, float* right, int numSamples)
{
    // The processor passes only a sane clock; any other caller's broken one
    // must not reach the integer grid positions and delay reads.
    beatPosition = usableBeat (beatPosition);
    if (! (newBpm > 0.0 && newBpm < 1.0e6))
        newBpm = 124.0;
    beginBlock (params, newBpm, isPlaying, numSamples);
    // The loop bus takes the dial's new weight at once: it is SKOLM's feed,
    // which starts and stops by block, not part of this output.
    loopBus.beginBlock (params.loopChannel, rate, params.slinga * macroWeights (params.dravel).loopWeight);
    // Silence into a split at rest writes only zeros into the lines it feeds.
    const bool quietIn = silent (left, right, numSamples) && split.resting();
    if (quietIn && restingBlock (beatPosition, isPlaying, numSamples))
        restBlock (beatPosition, isPlaying, left, right, numSamples);
    else
        runBlock (params, beatPosition, isPlaying, left, right, numSamples);
    quietSamples = quietIn ? quietSamples + std::max (numSamples, 0) : 0;

    if (settleResidues)
        settle();
    loopBus.endBlock (LoopBusWriter::wallClockMs());
    publishView (beatPosition + numSamples * clock.beatsPerSample - clock.latencyBeats, isPlaying);
}

void Engine::runBlock (const Params& params, double beatPosition, bool isPlaying, float* left, float* right,
                       int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        // Cut anywhere, a block gives the same result; while the dial glides
        // it is cut short (never below what the input pass ran ahead).
        const int most = dravelRamp.moving() ? std::max (rampChunk, static_cast<int> (frontAhead)) : StageBuffers::size;
        const int n = inputPass (beatPosition, done, isPlaying, left + done, right + done,
                                 std::min (numSamples - done, most));
        stagePasses (beatPosition, done, n, isPlaying, left + done, right + done);
        done += n;
        if (dravelRamp.moving())
        {
            dravelRamp.skip (n);
            setStages (params, dravelRamp.value);
        }
    }
}

// The split, the meter, the lines and the fixed paths run over the chunk
// first (nothing there depends on a hit); then analysis and ghosts go sample
// by sample (hits found here steer what is read next), and the reswing reads
// the chunk last, up to n samples into the stage buffers. Stops early while
// the queue of throws still has room for one more look at every record.
int Engine::inputPass (double beatPosition, int offset, bool isPlaying, const float* left, const float* right, int n)
{
    auto& b = buffers;
    float* const fronts[] = { b.mid, b.lowIn, b.wholeLevel, b.brightLevel, b.dryL, b.dryR, b.low };
    if (frontAhead > 0)
    {
        // What the last pass ran ahead of its stop.
        const int from = StageBuffers::size - frontAhead;
        for (float* x : fronts)
            std::copy (x + from, x + from + frontAhead, x);
    }
    // A read at delay d returns the sample written d − 1 before the newest.
    const InputFront front { inputLevel, split, reswing, fixedPaths, pathLatency + 1, analysis.whole.filter,
                             analysis.bright.filter };
    const int a = frontAhead;
    inputFront.run (front,
                    { left + a, right + a, b.mid + a, b.lowIn + a, b.wholeLevel + a, b.brightLevel + a, b.dryL + a,
                      b.dryR + a, b.low + a },
                    n - a);

    const bool ghostSteps
        = isPlaying && ghosts.actsWithin (inBeatAt (beatPosition, offset), inBeatAt (beatPosition, offset + n - 1));
    auto& records = analysis.records;
    int i = 0;
    for (; i < n && queuedThrows.count <= ThrowQueue::capacity - decltype (analysis.records)::capacity; ++i)
    {
        // Until a record may come, one is due, or a ghost step may change,
        // the samples only go into the lines and the detectors.
        if (! ghostSteps && records.count == examinedCount && nextRecordDue > sampleClock)
        {
            const auto run = static_cast<int> (std::min<int64_t> (n - i, nextRecordDue - sampleClock));
            const int quiet = analysis.writeQuiet (b.mid + i, b.lowIn + i, b.wholeLevel + i, b.brightLevel + i, run,
                                                   inBeatAt (beatPosition, offset + i), clock.beatsPerSample);
            for (int j = i; j < i + quiet; ++j)
                b.ghost[j] = ghosts.play (sampleClock++);
            i += quiet;
            if (i == n)
                break;
        }
        const double inBeat = inBeatAt (beatPosition, offset + i);
        analysis.write (b.mid[i], b.lowIn[i]);
        const int32_t pending = records.count;
        analysis.detectOn (b.wholeLevel[i], b.brightLevel[i], sampleClock, inBeat, clock.beatsPerSample);
        if (records.count > pending)
        {
            OnsetRecord& r = records[pending];
            r.decideAge = reswing.decisionAge (r, analysis.describeAge, sampleClock);
        }
        // Records change only in examineHits: until a new one comes or the
        // earliest is due, there is nothing to look at.
        if (records.count != examinedCount || sampleClock >= nextRecordDue)
            examineHits();
        if (ghostSteps)
            scheduleGhost (inBeat);
        b.ghost[i] = ghosts.play (sampleClock);
        ++sampleClock;
    }
    reswing.read (sampleClock - i, i, n - i, b.ghost, b.highL, b.highR);
    frontAhead = n - i;
    if (frontAhead > 0)
        for (float* x : fronts)
            std::copy_backward (x + i, x + n, x + StageBuffers::size);
    return i;
}

// The stages after the reswing take only what flows forward, so each runs
// over the whole chunk in turn, on the output clock: bars and phrases as
// they leave.
void Engine::stagePasses (double beatPosition, int offset, int n, bool isPlaying, float* left, float* right)
{
    auto& b = buffers;
    for (int i = 0; i < n; ++i)
        b.outBeat[i] = outBeatAt (beatPosition, offset + i);
    tape.process (b.highL, b.highR, b.outBeat, n);
    breath.process (b.highL, b.highR, b.outBeat, n);
    freeze.process (b.highL, b.highR, b.outBeat, n);

    // A throw opens, or its send is kept, at the sample whose look at the
    // records decided it, as if the throws stepped with the input.
    const int64_t first = sampleClock - n;
    int done = 0;
    for (int32_t q = 0; q <= queuedThrows.count; ++q)
    {
        const int upTo = q < queuedThrows.count ? static_cast<int> (queuedThrows[q].at - first) : n;
        throws.process (b.highL + done, b.highR + done, first + done, upTo - done, b.tapL + done, b.tapR + done);
        done = upTo;
        if (q < queuedThrows.count)
            applyQueued (queuedThrows[q]);
    }
    queuedThrows.clear();

    room.process ({ b.tapL, b.tapR, b.highL, b.highR, b.roomL, b.roomR }, n);
    outputPass (n, left, right);
    tapOutput (left, right, n, isPlaying);
}

// Frame by frame while mix or gain glides (a run of one is exactly the
// step), the rest of the chunk as one run.
void Engine::outputPass (int n, float* left, float* right)
{
    auto& b = buffers;
    const auto from = [&b] (int i) {
        return OutputBlock { b.dryL + i, b.dryR + i, b.low + i, b.highL + i, b.highR + i,
                             b.tapL + i, b.tapR + i, b.roomL + i, b.roomR + i };
    };
    int i = 0;
    for (; i < n && (mixRamp.moving() || gainRamp.moving()); ++i)
    {
        const float mix = mixRamp.next();
        output.set ({ mix, gainRamp.next() });
        output.process (from (i), 1, left + i, right + i);
    }
    if (i < n)
    {
        output.set ({ mixRamp.value, gainRamp.value });
        output.process (from (i), n - i, left + i, right + i);
    }
}

bool Engine::restingBlock (double beatPosition, bool isPlaying, int numSamples) const
{
    return restWhenSilent && skipQuietBlocks && numSamples > 0 && ! gliding() && quietSamples >= quietLength
           && inputLevel.state == 0.0f && analysis.resting() && examinedCount == 0 && reswing.resting()
           && ghosts.resting (swing, isPlaying, inBeatAt (beatPosition, 0), analysis.lastOnsetPosition)
           && tape.resting()
           && (breath.bypassed() || breath.resting())
           && freeze.resting (outBeatAt (beatPosition, 0), outBeatAt (beatPosition, numSamples - 1))
           && throws.resting() && room.resting() && output.resting();
}

// The whole chain at rest on silence: every stage would give zeros, so only
// what moves without sound moves, each as its resting step would move it.
void Engine::restBlock (double beatPosition, bool isPlaying, float* left, float* right, int numSamples)
{
    const int last = numSamples - 1;
    analysis.rest (numSamples);
    // No record is pending, so looking at the records only forgets when the next was due.
    if (sampleClock + last >= nextRecordDue)
        nextRecordDue = INT64_MAX;
    if (isPlaying)
        ghosts.rest (inBeatAt (beatPosition, last));
    tape.rest (numSamples);
    breath.rest (numSamples, [&] (int i) { return outBeatAt (beatPosition, i); });
    freeze.rest (numSamples, outBeatAt (beatPosition, last));
    throws.rest (numSamples);
    output.rest (numSamples);
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);
    // The recorder keeps silence only while the transport plays.
    if (isPlaying || loopBus.sending())
        tapOutput (left, right, numSamples, isPlaying);
    sampleClock += numSamples;
    ++quietBlocks;
}

// Every pending record, oldest first: its timing is described at 20 ms, its
// box when the frame it needs is complete, and it leaves at 60 ms. The input
// pass calls this at a new record or the earliest of those moments. Meanwhile a record's samples are added to its
// sums every `feedEvery` samples, catching up at most `feedMost` at a time
// on the samples that came before its detection: the descriptions then find
// their sums nearly complete instead of reading a whole frame in one block.
void Engine::examineHits()
{
    constexpr int64_t feedEvery = 32, feedMost = 4 * feedEvery;
    auto& records = analysis.records;
    int64_t due = INT64_MAX;
    for (int32_t i = 0; i < records.count;)
    {
        OnsetRecord& r = records[i];
        if (r.dropped)
        {
            records.removeSwapLast (i);
            continue;
        }
        const int64_t age = sampleClock - r.time;
        if (! r.boxed && r.lateFrom == 0)
        {
            analysis.feed (r, sampleClock, feedMost);
            analysis.searchAhead (r, sampleClock);
            due = std::min (due, sampleClock + feedEvery);
        }
        if (! r.decided)
        {
            if (age >= r.decideAge && r.decideAge < analysis.describeAge && analysis.mayBeKick (r, sampleClock))
            {
                r.decideAge = analysis.kickDecisionAge (r, sampleClock);
                reswing.holdAtRest (r, sampleClock);
            }
            if (age < r.decideAge)
            {
                due = std::min (due, r.time + r.decideAge);
                ++i;
                continue;
            }
            analysis.describeTiming (r, sampleClock);
            // A hit found under another's hold-off that proved no kick places nothing.
            if (r.swallowed && ! r.kick)
            {
                records.removeSwapLast (i);
                continue;
            }
            reswing.decide (r, analysis.averageStrength, sampleClock, analysis.mid);
            r.boxAge = analysis.boxAgeFor (r.shift);
            // An assumed attack only places a move: it is no hit to box,
            // throw, show or take a ghost from.
            if (r.assumed)
            {
                records.removeSwapLast (i);
                continue;
            }
        }
        // A moved hit decided before its body below 120 Hz could show (its
        // move, or the one before it, reached far ahead) is looked at again
        // once it can: a kick shows itself then, and the read goes back to
        // rest before it arrives, wherever it was played.
        if (! r.reviewed && ! r.kick && r.shift != 0.0f && r.decideAge < analysis.kickReviewAge())
        {
            const int64_t reviewAge = std::min<int64_t> (analysis.kickReviewAge(), reswing.lastRestAge (r));
            if (age < reviewAge)
                due = std::min (due, r.time + reviewAge);
            else
            {
                r.reviewed = true;
                if (analysis.provesKick (r, sampleClock))
                    reswing.takeBack (r, sampleClock);
            }
        }
        if (r.decided && ! r.kick && r.shift != 0.0f && analysis.watching (r))
        {
            if (analysis.watchHoldOff (r, sampleClock, clock.beatsPerSample))
            {
                OnsetRecord& k = records.back();
                k.decideAge = reswing.decisionAge (k, analysis.describeAge, sampleClock);
            }
            due = std::min (due, sampleClock + feedEvery);
        }
        if (! r.boxed && age >= r.boxAge)
        {
            const int64_t windowStart = r.time + static_cast<int64_t> (r.shift) + lookahead;
            if (r.lateFrom == 0)
                analysis.describeBox (r, sampleClock);
            else
                analysis.describeLateBox (r, sampleClock);
            if (! r.boxed)
                queuedThrows.push ({ sampleClock, false, windowStart, r.time + r.boxAge });
            else
            {
                const bool thrown = throws.decide ({ r.step, r.box, r.kick }, throwNow);
                if (thrown)
                    queuedThrows.push ({ sampleClock, true, windowStart, 0 });
                writeMark ({ static_cast<float> (r.beat), r.markShift, static_cast<uint8_t> (r.box),
                             static_cast<uint8_t> (r.kick), static_cast<uint8_t> (thrown), 0, r.strength });
            }
        }
        if (age < analysis.removeAge || ! r.boxed)
        {
            due = std::min (due, r.time + (r.boxed ? analysis.removeAge : r.boxAge));
            ++i;
            continue;
        }
        // A hit whose box came late gives the same first 60 ms.
        ghosts.capture (r, std::min<int64_t> (age, analysis.removeAge), age, analysis.mid);
        records.removeSwapLast (i);
    }
    examinedCount = records.count;
    nextRecordDue = due;
}

void Engine::setShortcuts (bool rest, bool settle, bool quietBlocksToo)
{
    tape.restWhenSilent = breath.restWhenSilent = throws.restWhenSilent = output.restWhenSilent = rest;
    restWhenSilent = rest;
    skipQuietBlocks = quietBlocksToo;
    throws.settleResidues = settleResidues = settle;
}

void Engine::settle()
{
    inputLevel.settle();
    split.settle();
    analysis.settle();
    breath.settle();
    throws.settle();
    output.settle();
}

void Engine::scheduleGhost (double inBeat)
{
    float markShift = 0.0f;
    if (ghosts.schedule (inBeat, sampleClock, analysis.lastOnsetPosition, swing, lookahead, markShift))
        writeMark ({ static_cast<float> (inBeat - 0.0625), markShift, boxTick, 0, 0, 1, 0.3f });
}

void Engine::writeMark (const HitMark& mark)
{
    marks[markWrite] = mark;
    markWrite = (markWrite + 1) % View::numHits;
}

void Engine::publishView (double endBeat, bool isPlaying)
{
    std::copy (std::begin (marks), std::end (marks), std::begin (view.hits));
    view.hitWrite = markWrite;
    view.beat = static_cast<float> (endBeat);
    view.inLevel = inputLevel.state;
    view.outLevel = output.outputLevel();
    view.freezeLevel = freeze.level;
    view.freezeState = freeze.state;
    view.swingWeight = weights.swingWeight;
    view.motionWeight = weights.motionWeight;
    view.throwWeight = weights.throwWeight;
    view.roomWeight = weights.roomWeight;
    view.loopWeight = weights.loopWeight;
    view.iceWeight = weights.iceWeight;
    view.playing = isPlaying;
    view.loopBusActive = loopBus.sending();
    viewSlot.write (view);
}
} // namespace drv
