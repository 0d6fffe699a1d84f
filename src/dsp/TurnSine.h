#pragma once
// Sines of a phase in turns, for the slow modulators: a fitted odd
// polynomial, within 4e-9 of the exact value before the result is rounded
// to float. Being a pure function of the phase, a modulator built on it can
// skip ahead by moving its phase alone and land exactly where stepping would.
// Each fold below is exact in float for the phase range it serves.

namespace drv
{
// sin(π · x) for |x| <= 0.5, in double so that the sum's rounding stays below float's.
inline float sinHalfTurnPolynomial (float xf)
{
    const double x = xf, x2 = x * x;
    double p = 0.07721830251570276;
    p = p * x2 - 0.5980441478180137;
    p = p * x2 + 2.5500311851395487;
    p = p * x2 - 5.167706865615346;
    p = p * x2 + 3.1415925797962445;
    return static_cast<float> (p * x);
}

// sin(2π · phase) for phase in [0, 1].
inline float sinTurn (float phase)
{
    // The fold picks the argument and one polynomial follows, so a
    // vectorised loop selects between arguments instead of computing three.
    const float twice = 2.0f * phase;
    return sinHalfTurnPolynomial (phase < 0.25f ? twice : (phase < 0.75f ? 1.0f - twice : twice - 2.0f));
}

// sin(π · phase) for phase in [0, 1].
inline float sinHalfTurn (float phase)
{
    return sinHalfTurnPolynomial (phase < 0.5f ? phase : 1.0f - phase);
}

// cos(π · phase) for phase in [0, 1].
inline float cosHalfTurn (float phase)
{
    return -sinHalfTurnPolynomial (phase - 0.5f);
}
} // namespace drv
