#pragma once
// Freeze: loops a short piece of the recent high band. Held by hand it freezes
// the last grid length exactly at the next grid line and, once released, melts
// back with falling pitch; icing makes short automatic freezes on the fifteenth
// sixteenth of every fourth bar. Works on the output clock; captures nothing
// while a loop plays, so the loop's material stays in place.

#include "dsp/DelayBank.h"
#include "dsp/simd/Isa.h"

#include <cstdint>

namespace drv
{
// The freeze's settings: the grid and the controls.
struct FreezeSettings
{
    double lengthBeats = 0.5;        // freeze length L for `frostlangd`
    double samplesPerSixteenth = 0.0;
    int32_t sixteenth = 0;           // truncated samples per sixteenth
    int32_t eighth = 0;
    int32_t beat = 0;
    float icingChance = 0.0f;        // isbildning · iceWeight · 1.4
    bool held = false;               // avfrost

    static double lengthInBeats (int32_t frostlangd);
};

struct Freeze
{
    enum State : int32_t { idle = 0, armed = 1, frozen = 2, melting = 3 };
    static constexpr int64_t none = INT64_MIN;
    static constexpr int32_t minLoop = 64;

    // Allocates and clears the lines; the state returns to idle. Picks the
    // block kernel for the instruction set.
    void prepare (double sampleRate, simd::Isa isa);

    void set (const FreezeSettings& s) { settings = s; }

    void step (float& left, float& right, double ppqOut);
    // n steps in place, sample i on the output clock ppqOut[i].
    void process (float* left, float* right, const double* ppqOut, int n);

    // True when silent samples with the output clock from `firstPpq` to
    // `lastPpq` would pass zeros and move nothing but the clocks: idle, not
    // held, the lines nothing but zeros, and no icing freeze starting on a
    // sixteenth in between.
    bool resting (double firstPpq, double lastPpq) const;
    // Those n samples at once.
    void rest (int64_t n, double lastPpq);

    DelayBank<2> lines; // left, right
    int64_t captured = 0;
    int32_t state = idle;
    bool automatic = false;
    int64_t loopStart = 0;
    int32_t loopLength = minLoop;
    float playPosition = 0.0f;
    int32_t countdown = 0;
    int32_t meltRemaining = 0;
    int32_t meltTotal = 0;
    float level = 0.0f;
    int64_t lastSixteenth = none;
    int64_t lastGridCell = none;
    float fadeInStep = 0.0f;
    float edgeSamples = 1.0f;
    int64_t zeroWrites = 0; // frames of exact zeros captured in a row
    FreezeSettings settings;

    // n steps of a block.
    using Kernel = void (*) (Freeze&, float* left, float* right, const double* ppqOut, int n);
    simd::Picked<Kernel> kernel;

    // Steps while idle and not held, up to the first sample that may start
    // an icing freeze (or n); gives how many it took.
    int idleRun (const float* left, const float* right, const double* ppqOut, int n);

private:
    // How many samples from the first take the idle step: up to the first
    // whose sixteenth is an icing step (or n). Moves lastSixteenth along.
    int idleSpan (const double* ppqOut, int n);
    // n pairs into the lines, as n captures leave them.
    void captureRun (const float* left, const float* right, int n);
    // The pair into the lines through `ring`, a copy of their cursor.
    void capture (DelayBank<2>::Cursor& ring, float left, float right);
    void startLoop (int64_t samples, bool isAutomatic);
    void startMelt (int32_t total);
    void play (float& left, float& right, float speed);
    static bool icingStarts (int64_t sixteenthStep, const FreezeSettings& block);
};
} // namespace drv
