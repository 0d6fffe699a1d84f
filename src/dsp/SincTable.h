#pragma once
// Coefficients of the wide-band fractional read: an 8-tap Kaiser-windowed
// sinc (beta 5) at 512 phases between two samples; a read takes the nearest
// phase, within 1/1024 of a sample of the asked delay. A read at any fraction loses at most 0.4 dB up
// to a third of the rate below Nyquist (16 kHz at 48 kHz), where a linear read
// loses up to 6 dB; at a whole delay it returns the stored sample exactly.
// The table is built once when the program starts, never on the audio thread.

#include <array>
#include <cmath>

namespace drv
{
struct SincTable
{
    static constexpr int taps = 8;
    static constexpr int before = 3; // taps older than the older of the two samples around the read
    static constexpr int phases = 512;

    std::array<std::array<float, taps>, phases + 1> rows {};

    SincTable()
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double beta = 5.0;
        const auto besselI0 = [] (double z)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 30; ++k)
            {
                term *= (z / (2.0 * k)) * (z / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int p = 0; p <= phases; ++p)
        {
            const double t = static_cast<double> (p) / phases; // weight of the newer sample
            double weights[taps], sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const double x = (k - before) - t;
                const double r = x / (taps / 2.0);
                const double window = std::abs (r) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
                weights[k] = (std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x)) * window;
                sum += weights[k];
            }
            for (int k = 0; k < taps; ++k)
                rows[static_cast<size_t> (p)][static_cast<size_t> (k)] = static_cast<float> (weights[k] / sum);
        }
        // Whole delays read the sample itself, bit for bit.
        for (int k = 0; k < taps; ++k)
        {
            rows[0][static_cast<size_t> (k)] = k == before ? 1.0f : 0.0f;
            rows[phases][static_cast<size_t> (k)] = k == before + 1 ? 1.0f : 0.0f;
        }
    }

    // The row of a read whose newer sample weighs t (0 … 1). Written so a
    // NaN fraction takes row 0 instead of reading outside.
    static int row (float t)
    {
        const float position = t * static_cast<float> (phases) + 0.5f;
        return position >= 0.0f && position <= static_cast<float> (phases) ? static_cast<int> (position) : 0;
    }

    // The taps' weights for a read whose newer sample weighs t.
    const std::array<float, taps>& weights (float t) const { return rows[static_cast<size_t> (row (t))]; }
};

inline const SincTable sincTable {};
} // namespace drv
