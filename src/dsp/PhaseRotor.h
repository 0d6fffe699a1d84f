#pragma once
// cos and sin of turn · phase for a float phase that creeps forward in small
// steps, by rotating the previous pair instead of calling the library every
// sample. A float phase advanced by a fixed increment moves by the same
// amount until its exponent changes, so a step's rotation is computed once
// and reused. Kept in double, the pair stays within about 1e-9 of the direct
// values for millions of steps, far below float precision; the owner
// restarts it when its phase wraps so the error never builds up further.

#include <cmath>

namespace drv
{
struct PhaseRotor
{
    double turn = 3.14159265358979323846; // radians per unit of phase
    float phase = 0.0f;
    double cosine = 1.0, sine = 0.0;
    double step = 0.0, stepCosine = 1.0, stepSine = 0.0;

    // The pair computed directly.
    void restart (float newPhase)
    {
        phase = newPhase;
        cosine = std::cos (turn * newPhase);
        sine = std::sin (turn * newPhase);
    }

    // Any move is exact; only a step not seen just before costs a cos and a sin.
    void advanceTo (float newPhase)
    {
        const double delta = static_cast<double> (newPhase) - static_cast<double> (phase);
        if (delta != step)
        {
            step = delta;
            stepCosine = std::cos (turn * delta);
            stepSine = std::sin (turn * delta);
        }
        const double c = cosine * stepCosine - sine * stepSine;
        sine = sine * stepCosine + cosine * stepSine;
        cosine = c;
        phase = newPhase;
    }
};
} // namespace drv
