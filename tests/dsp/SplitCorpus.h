#pragma once
// A second corpus of sampled loops, split once into a development half and a
// held-out half by sound source and by pattern author: the detector, the
// reswing, the boxes and the groove extractor are tuned on the first only and
// judged on the second.
//
// Development: the FluidR3Mono General MIDI font and csound's GM bank,
// patterns by one author. Held out: the MuseScore General font and the two
// acoustic kits of the avldrums sound fonts, patterns by another. Each half
// holds house (shaker, choked open hats), techno, two-step, boom-bap, jazz,
// breakbeat with ghost snares, trap with rolls, Afro house, a rock kit with
// pedal hats and rim ghosts, chord stabs in a mix, and sung syllables over
// claps and hats (espeak-ng's Swedish voice, then its American one). The
// development half adds stabs of electric piano, brass and organ struck with
// hats and claps, since its piano stabs alone left the kind narrow, and
// syllables that open on a breath or a fricative ("ha", "fo", "ko", "si").
// Velocities are struck
// as MIDI velocities, so a ghost is the font's soft stroke, not a quiet copy
// of a loud one.

#include "dsp/RealCorpus.h"

#include <string>
#include <vector>

namespace corpus
{
enum class Half
{
    development,
    heldOut
};

struct SplitLoop
{
    Loop loop;
    Half half = Half::development;
    bool swung = false;   // straightened by the measure; straight loops get a shuffle
    bool hasRolls = false; // notes off the sixteenth grid by design
};

const std::vector<SplitLoop>& splitLoops();
const char* halfName (Half h);
} // namespace corpus
