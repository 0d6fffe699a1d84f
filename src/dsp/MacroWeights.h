#pragma once
// The macro dial brings the effect families in one after another: each weight
// is a smoothstep of `dravel` over its own staggered range.

#include "dsp/Smoothing.h"

namespace drv
{
struct MacroWeights
{
    float swingWeight = 0.0f;  // mangd, stoka
    float motionWeight = 0.0f; // band, tonhojd, tid, filter
    float throwWeight = 0.0f;  // kast
    float roomWeight = 0.0f;   // rum and the echo send into the room
    float loopWeight = 0.0f;   // slinga
    float iceWeight = 0.0f;    // isbildning
};

inline MacroWeights macroWeights (float dravel)
{
    MacroWeights w;
    w.swingWeight = smoothstep (dravel / 0.45f);
    w.motionWeight = smoothstep ((dravel - 0.12f) / 0.48f);
    w.throwWeight = smoothstep ((dravel - 0.35f) / 0.55f);
    w.roomWeight = smoothstep ((dravel - 0.45f) / 0.55f);
    w.loopWeight = smoothstep ((dravel - 0.5f) / 0.5f);
    w.iceWeight = smoothstep ((dravel - 0.7f) / 0.3f);
    return w;
}
} // namespace drv
