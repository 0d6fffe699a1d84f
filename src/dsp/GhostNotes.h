#pragma once
// Ghost notes: the most recent click or tick is kept as a short sample and
// played softly on empty sixteenths, on the pattern's timing for that step,
// with a chance from the pattern's ghost weights. They belong to a pattern
// that is playing: a step more than a bar from the last detected hit gets
// none, so a break, a stopped loop or a render's tail stays silent.
//
// Audio thread only.

#include "dsp/DelayLine.h"
#include "dsp/FixedList.h"
#include "dsp/GridIndex.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace drv
{
struct OnsetRecord;
struct ReswingSettings;

struct GhostVoice
{
    int64_t start = 0;    // sample clock
    int32_t position = 0; // index into the ghost sample
};

class GhostNotes
{
public:
    static constexpr int32_t maxLength = 4096;
    static constexpr int64_t noStep = std::numeric_limits<int64_t>::min();

    // Forgets the sample and the voices.
    void prepare();

    // A record leaving the analysis donates its `first` samples if it is a
    // click or a tick and they are more than 63; the newest such hit replaces
    // the sample. The record is `age` samples old.
    void capture (const OnsetRecord& record, int64_t first, int64_t age, const DelayLine& analysisMid);

    // Every sample while playing; acts once per sixteenth entered, a quarter
    // of a sixteenth after its grid point. True when a ghost was scheduled;
    // markShift is then its move in beats.
    bool schedule (double beat, int64_t now, double lastOnsetPosition, const ReswingSettings& swing,
                   int32_t lookahead, float& markShift)
    {
        const int64_t q = floorIndex (4.0 * beat - 0.25);
        if (q == lastStep)
            return false;
        lastStep = q;
        return enter (q, now, lastOnsetPosition, swing, lookahead, markShift);
    }

    // Whether schedule() would act on any beat from `first` to `last`, a
    // stretch of one block's clock: that clock only moves forward, so its
    // step can only rise from the first beat's to the last beat's.
    bool actsWithin (double first, double last) const
    {
        return floorIndex (4.0 * first - 0.25) != lastStep || floorIndex (4.0 * last - 0.25) != lastStep;
    }

    // The voices' sum for this sample, to add to both channels.
    float play (int64_t now) { return voices.empty() ? 0.0f : playVoices (now); }

    // True when no voice sounds and, while the transport plays, none can
    // start from `beat` on: no sample is held, no step has a chance, or the
    // last hit lies more than a bar behind (the clock only moves away from it).
    bool resting (const ReswingSettings& swing, bool playing, double beat, double lastOnsetPosition) const;

    // A step (in sixteenths) counts as within the pattern while a hit was
    // detected less than a bar from it.
    static bool nearHits (double step, double lastOnsetPosition)
    {
        return std::abs (step - lastOnsetPosition) <= hitsWithin;
    }
    static constexpr double hitsWithin = 16.0;

    // Silent samples at rest up to the one at `lastBeat`: only the step
    // memory moves (when playing, as schedule() would move it).
    void rest (double lastBeat) { lastStep = floorIndex (4.0 * lastBeat - 0.25); }

    int32_t length = 0;
    FixedList<GhostVoice, 16> voices;

private:
    bool enter (int64_t step, int64_t now, double lastOnsetPosition, const ReswingSettings& swing, int32_t lookahead,
                float& markShift);
    float playVoices (int64_t now);
    static float chance (const ReswingSettings& swing, int32_t s);

    float sample[maxLength] {};
    int64_t lastStep = noStep;
};
} // namespace drv
