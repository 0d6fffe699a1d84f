#pragma once
// drv::Engine: the whole effect chain, one stereo block in place at a time.
//
// Threads: process() runs on the audio thread only and never allocates, locks
// or waits; prepare() runs on the message thread while no block is processed.
// Other threads reach the engine only through the atomics below, the custom
// groove's exchange (PatternExchange: the engine takes the newest complete
// pattern at a block start and keeps its own while a write overlaps) and the
// View snapshot (a Seqlock the audio thread writes at the end of every block
// and the message thread reads).
//
// Every stage keeps one contract, so that each reads the same way:
// - prepare (sampleRate, …, isa) on the message thread sizes and clears it
//   and picks its kernels for the kernel set `isa`, which has no default:
//   the engine hands every stage the set it was prepared for
//   (visitKernelSets shows which).
// - Its settings arrive as one struct through set (settings), once per
//   block, and hold still over every process run. A setting that glides
//   within the block (mix and output gain, the dial's family weights: a
//   Ramp each) is no other kind of input: the engine cuts the run where it
//   moves and sets the struct anew for each piece, down to runs of one
//   sample, which are exactly the step. What changes every sample by
//   nature (the output clock ppqOut[i], the signals) is an argument of
//   step and process instead.
// - step (…) is the plain form: one sample, the arithmetic written out, in
//   src beside the stage (the pitch search's is plainPitch). process (…, n)
//   runs n samples through the stage's kernel and gives exactly the bits of
//   n steps, on every kernel set.
// - resting (…) says a silent sample would give silence and move only
//   clocks and modulators; rest (n, …) moves those as n resting steps would;
//   settle() turns states that are only residue into exact zeros, once per
//   block. A stage with restWhenSilent = false always takes the full step.

#include "dsp/BreathFilter.h"
#include "dsp/Crossover.h"
#include "dsp/DelayBank.h"
#include "dsp/DnaPattern.h"
#include "dsp/Freeze.h"
#include "dsp/GhostNotes.h"
#include "dsp/HitAnalysis.h"
#include "dsp/InputFront.h"
#include "dsp/MacroWeights.h"
#include "dsp/OutputStage.h"
#include "dsp/Params.h"
#include "dsp/PatternExchange.h"
#include "dsp/Ramp.h"
#include "dsp/Reswing.h"
#include "dsp/Room.h"
#include "dsp/Seqlock.h"
#include "dsp/Smoothing.h"
#include "dsp/Tape.h"
#include "dsp/Throws.h"
#include "dsp/View.h"
#include "dsp/GuldRecorder.h"
#include "loopbus/LoopBusWriter.h"

#include <atomic>
#include <cstdint>

namespace drv
{
class Engine
{
public:
    // First member: the GULD recorder, which the timeline reads directly. It
    // also holds the tempo (bpm below refers to it).
    trb::GuldRecorder recorder;

    // Every stage with kernels takes the ones for `isa`.
    void prepare (double sampleRate, simd::Isa isa);

    // Each stage's name and the kernel set it runs: after prepare, every one
    // the set prepare was given (or the baseline where the machine lacks it).
    template <class Visit>
    void visitKernelSets (Visit&& visit) const
    {
        visit ("input front", inputFront.isa);
        visit ("hit analysis", analysis.kernelSet());
        visit ("reswing", reswing.kernelSet());
        visit ("tape", tape.kernel.isa);
        visit ("breathing filter", breath.kernel.isa);
        visit ("freeze", freeze.kernel.isa);
        visit ("throws", throws.kernel.isa);
        visit ("room", room.kernel.isa);
        visit ("output stage", output.kernel.isa);
        visit ("recorder", recorder.kernelSet());
    }
    void process (const Params& params, double bpm, double beatPosition, bool playing,
                  float* left, float* right, int numSamples);

    // The delay of the closed path, input to output: the high band at rest
    // through the reswing and tape lines, which the dry pair and the low band
    // are matched to, then the output limiter's look-ahead. Derived from the
    // stages themselves, so the reported latency follows any change to them.
    int latencySamples() const { return pathLatency + Limiter::lookahead; }
    int lookaheadSamples() const { return lookahead; }
    int tapeCentreSamples() const { return tapeCentre; }
    int maxShiftSamples() const { return maxShift; }
    float sampleRate() const { return rate; }

    // Silent stages rest (exactly what the full step gives), and once per block
    // states that are only residue become exact zeros (to float precision) so
    // that decayed tails can rest. A silent block that finds every stage at
    // rest skips the per-sample chain and only moves the clocks and
    // modulators, exactly as the resting stages would (needs the rests). All
    // on by default; off, the plain form.
    void setShortcuts (bool restWhenSilent, bool settleResidues, bool quietBlocks = true);

    // Blocks that took the quiet form since prepare.
    int64_t quietBlocksTaken() const { return quietBlocks; }

    // Any thread: the "KASTA" button.
    void requestThrowNow() { throwNow.store (true); }

    // Any thread but the audio thread: the writer side of the custom groove's exchange.
    void publishCustomGroove (const DnaPattern& pattern) { customExchange.publish (pattern); }

    // Message thread: one attempt at a consistent copy of the snapshot; false
    // while the audio thread is writing it.
    bool readView (View& copy) const
    {
        uint32_t version;
        return viewSlot.read (copy, version);
    }
    // Any thread: grows by two with every snapshot published.
    uint32_t viewVersion() const { return viewSlot.version(); }
    // Audio thread (or a test driving the engine on its own thread): the
    // snapshot it published last.
    const View& lastView() const { return view; }
    // How many moves were placed where a step is played without a rise of
    // its own to show it (HitAnalysis::lookAt), since prepare.
    int64_t assumedMoves() const { return analysis.assumedMoves; }

    // Writer: audio thread, once per block; readers: message thread (the
    // editor's displays and the GULD timeline).
    std::atomic<double>& bpm = recorder.bpm;
    std::atomic<bool> playing { false };

    // The Krullan loop bus: the processor attaches the ring file in
    // prepareToPlay; the engine sends to it per frame and stamps it per block.
    LoopBusWriter loopBus;

private:
    // Values fixed once per block.
    struct BlockClock
    {
        double beatsPerSample = 0.0;
        double latencyBeats = 0.0; // input clock minus this is the output clock
        double samplesPerSixteenth = 0.0;
        int64_t sixteenth = 0;
        int64_t eighth = 0;
        int64_t beat = 0;
    };

    void beginBlock (const Params& params, double bpm, bool isPlaying, int numSamples);
    // The dial's family weights at `dravel`, and every stage's settings
    // made from them and the parameters: once per block, and anew for each
    // piece while the dial glides.
    void setStages (const Params& params, float dravel);
    bool gliding() const { return dravelRamp.moving() || mixRamp.moving() || gainRamp.moving(); }
    void examineHits();
    void scheduleGhost (double inBeat);
    void writeMark (const HitMark& mark);
    void publishView (double endBeat, bool isPlaying);
    void settle();
    void runBlock (const Params& params, double beatPosition, bool isPlaying, float* left, float* right,
                   int numSamples);
    int inputPass (double beatPosition, int offset, bool isPlaying, const float* left, const float* right, int n);
    void stagePasses (double beatPosition, int offset, int n, bool isPlaying, float* left, float* right);
    void outputPass (int n, float* left, float* right);
    bool restingBlock (double beatPosition, bool isPlaying, int numSamples) const;
    void restBlock (double beatPosition, bool isPlaying, float* left, float* right, int numSamples);

    // The input clock of the block's sample i, and the output clock.
    double inBeatAt (double beatPosition, int i) const { return beatPosition + i * clock.beatsPerSample; }
    double outBeatAt (double beatPosition, int i) const { return inBeatAt (beatPosition, i) - clock.latencyBeats; }

    // The final output frames, after the output stage: the GULD recorder, then
    // the loop bus (they share no state, so a block to each is as a frame at a time).
    void tapOutput (const float* outL, const float* outR, int n, bool isPlaying) noexcept
    {
        recorder.captureBlock (outL, outR, n, isPlaying);
        loopBus.writeBlock (outL, outR, n);
    }

    // Writer: any thread stores true; reader: the audio thread exchanges it
    // with false when it throws.
    std::atomic<bool> throwNow { false };
    float rate = 48000.0f;
    int32_t lookahead = 0;
    int32_t tapeCentre = 0;
    int32_t maxShift = 0;
    int32_t pathLatency = 0; // the high band at rest, before the output stage
    bool settleResidues = true;
    bool restWhenSilent = true;
    bool skipQuietBlocks = true;
    // Samples in a row in which only silence reached the split and its states
    // were at zero: the lines it feeds hold nothing but zeros once this
    // reaches the longest of them (quietLength).
    int64_t quietSamples = 0;
    int64_t quietLength = 0;
    int64_t quietBlocks = 0;

    PatternExchange customExchange;
    DnaPattern custom {}; // audio thread: the last complete custom pattern taken

    int64_t sampleClock = 0;
    // Automation moves these once per block; mix and gain glide over 5 ms
    // instead, the dial over 20 ms with its weights set anew every sample
    // (the tape's delay offset follows them, and a slower, finer glide keeps
    // its pitch from jumping).
    static constexpr int rampChunk = 1;
    Ramp dravelRamp, mixRamp, gainRamp;
    double blockBpm = 124.0;
    MacroWeights weights;
    BlockClock clock;
    ReswingSettings swing;

    Follower inputLevel;
    DelayLine fixedPaths[3]; // dry left, dry right, mono low band
    MonoLowSplit split;
    HitAnalysis analysis;
    Reswing reswing;
    GhostNotes ghosts;
    simd::Picked<InputFront::Kernel> inputFront;
    // Samples the input's first steps have run past where the last input
    // pass stopped (only when it stopped early); their results wait at the
    // buffers' ends.
    int32_t frontAhead = 0;

    Tape tape;
    BreathFilter breath;
    Freeze freeze;
    Throws throws;
    Room room;
    OutputStage output;

    // The record count after the last look at the records, and the sample at
    // which the earliest of them is next due.
    int32_t examinedCount = 0;
    int64_t nextRecordDue = 0;

    // Throws decided during the input pass (and sends kept for throws that
    // may be decided late), applied when the throws' pass reaches the sample
    // (at) whose look at the records decided them.
    struct QueuedThrow
    {
        int64_t at = 0;
        bool open = false; // else: keep the send for a window that may open late
        int64_t start = 0;
        int64_t until = 0; // the latest moment it may open
    };
    void applyQueued (const QueuedThrow& q)
    {
        if (q.open)
            throws.open (q.start);
        else
            throws.keepSend (q.start, q.until);
    }
    using ThrowQueue = FixedList<QueuedThrow, 2 * decltype (HitAnalysis::records)::capacity>;
    ThrowQueue queuedThrows;

    // One chunk of every path between the input pass and the stage passes.
    struct StageBuffers
    {
        static constexpr int size = 256;
        alignas (32) float dryL[size], dryR[size], low[size];
        alignas (32) float highL[size], highR[size];
        alignas (32) float ghost[size];
        alignas (32) float mid[size], lowIn[size]; // the analysis bands
        alignas (32) float wholeLevel[size], brightLevel[size]; // their onset envelopes
        alignas (32) float tapL[size], tapR[size];
        alignas (32) float roomL[size], roomR[size];
        alignas (32) double outBeat[size]; // the output clock
    };
    StageBuffers buffers;

    HitMark marks[View::numHits] {};
    int32_t markWrite = 0;

    View view; // audio thread only: built at the end of a block, then published
    Seqlock<View> viewSlot; // writer: audio thread; reader: message thread
};
} // namespace drv
