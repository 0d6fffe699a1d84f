/*
 * Keeps one short recorded hit and plays it back as ghost notes. capture copies the analysis mid
 * band behind a click or tick onset into sample, enter decides on each sixteenth whether a new
 * voice starts, and playVoices sums every started voice each sample. All voices read the same
 * sample and are dropped once they pass its end.
 */
#include "dsp/GhostNotes.h"

#include "dsp/HitAnalysis.h"
#include "dsp/Reswing.h"
#include "dsp/StepRandom.h"

#include <algorithm>
#include <cmath>

namespace drv
{
void GhostNotes::prepare()
{
    length = 0;
    voices.clear();
}

void GhostNotes::capture (const OnsetRecord& r, int64_t first, int64_t age, const DelayLine& analysisMid)
{
    if ((r.box != boxClick && r.box != boxTick) || first <= 63)
        return;
    const auto n = static_cast<int32_t> (std::min<int64_t> (first, maxLength));
    analysisMid.copyOldestFirst (static_cast<int32_t> (age), n, sample);
    // Fade the end so the last sample is 0.
    const int32_t fade = std::min (n / 3, 240);
    // For example, n = 300 fades the last 100 samples linearly, with the final sample at 0; the
    // fade never exceeds 240 samples.
    for (int32_t j = 0; j < fade; ++j)
        sample[n - 1 - j] *= static_cast<float> (j) / static_cast<float> (fade);
    length = n;
}

float GhostNotes::chance (const ReswingSettings& swing, int32_t s)
{
    return swing.pattern.ghost[s] * swing.stoka * swing.swingWeight * 2.2f;
}

bool GhostNotes::resting (const ReswingSettings& swing, bool playing, double beat, double lastOnsetPosition) const
{
    if (! voices.empty())
        return false;
    // Nothing can enter when stopped, with no sample, or when the last onset lies further back
    // than hitsWithin. Otherwise any step with a positive chance could start a voice.
    if (! playing || length == 0 || static_cast<double> (floorIndex (4.0 * beat - 0.25)) - lastOnsetPosition > hitsWithin)
        return true;
    for (int32_t s = 0; s < 16; ++s)
        if (chance (swing, s) > 0.0f)
            return false;
    return true;
}

bool GhostNotes::enter (int64_t q, int64_t now, double lastOnsetPosition, const ReswingSettings& swing,
                        int32_t lookahead, float& markShift)
{
    // q is a sixteenth index, and s is its step in the sixteen-step pattern.
    const int32_t s = static_cast<int32_t> (q & 15);
    const float offset = swing.pattern.offset[s] * swing.svang;
    if (std::abs (lastOnsetPosition - static_cast<double> (q)) <= 0.35 || length == 0
        || ! nearHits (static_cast<double> (q), lastOnsetPosition)
        || stepRandom (q, engineSeed, salt::ghostNote) >= chance (swing, s)
        || voices.full())
        return false;

    const auto lead = static_cast<int64_t> ((0.25 - offset) * swing.samplesPerSixteenth);
    // The voice starts lookahead minus the swung lead after now, and never before now.
    voices.push ({ std::max (now, now + lookahead - lead), 0 });
    markShift = offset * 0.25f;
    return true;
}

float GhostNotes::playVoices (int64_t now)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < voices.count;)
    {
        GhostVoice& v = voices[i];
        if (v.start > now)
        {
            ++i;
            continue;
        }
        if (v.position >= length)
        {
            voices.removeSwapLast (i);
            continue;
        }
        const float p = static_cast<float> (v.position);
        // Each voice fades in over 48 samples and out over the last 64 samples of the sample.
        const float edge = std::min ({ p / 48.0f, static_cast<float> (length - v.position) / 64.0f, 1.0f });
        sum += 0.25f * sample[v.position] * edge;
        ++v.position;
        ++i;
    }
    return sum;
}
} // namespace drv
