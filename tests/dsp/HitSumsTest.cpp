// A hit's sums are added a few samples at a time as it arrives; whatever the
// schedule, the descriptions must come out exactly as when every sum is taken
// in one pass at the moment of description.

#include "dsp/HitAnalysis.h"

#include "dsp/HitSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace
{
struct Described
{
    int64_t time = 0;
    bool kick = false;
    float midPeak = 0.0f;
    double midEnergy = 0.0, lowEnergy = 0.0;
    int32_t box = -1;

    bool operator== (const Described& o) const
    {
        // Bits, not values: a sum added in another order could still compare equal.
        return time == o.time && kick == o.kick && std::memcmp (&midPeak, &o.midPeak, sizeof midPeak) == 0
               && std::memcmp (&midEnergy, &o.midEnergy, sizeof midEnergy) == 0
               && std::memcmp (&lowEnergy, &o.lowEnergy, sizeof lowEnergy) == 0 && box == o.box;
    }
};

// Kicks (a low band under a beater), ticks, clicks, a held tone and a voice
// over quiet noise, with hits close enough that two records are pending at once.
struct Bands
{
    std::vector<float> mid, low;
};

Bands material (double sr)
{
    const auto length = static_cast<size_t> (1.6 * sr);
    Bands b { hits::noise (sr, static_cast<int> (length), 3), std::vector<float> (length, 0.0f) };
    for (auto& x : b.mid)
        x *= 0.01f;
    const auto at = [&] (double seconds) { return static_cast<size_t> (seconds * sr); };
    const auto add = [&] (std::vector<float>& into, const std::vector<float>& hit, double seconds, float gain) {
        for (size_t i = 0; i < hit.size() && at (seconds) + i < length; ++i)
            into[at (seconds) + i] += gain * hit[i];
    };
    const int hitLength = static_cast<int> (0.12 * sr);
    for (const double t : { 0.05, 0.55, 1.05 })
    {
        std::vector<float> body (static_cast<size_t> (hitLength));
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = 0.9f * std::sin (2.0f * 3.14159265f * 55.0f * static_cast<float> (i / sr))
                      * std::exp (-static_cast<float> (i / sr) / 0.06f);
        add (b.low, body, t, 1.0f);
        add (b.mid, hits::click (sr, hitLength), t, 0.3f);
    }
    add (b.mid, hits::tick (sr, hitLength), 0.2, 0.5f);
    add (b.mid, hits::tick (sr, hitLength, 7), 0.235, 0.4f);
    add (b.mid, hits::click (sr, hitLength), 0.4, 0.5f);
    add (b.mid, hits::tone (sr, static_cast<int> (0.3 * sr)), 0.7, 0.6f);
    add (b.mid, hits::voice (sr, static_cast<int> (0.3 * sr)), 1.2, 0.6f);
    return b;
}

uint32_t bitsOf (float v)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

// The engine's order of work on records, with the sums fed and the pitch
// searched ahead every `every` samples, `most` at a time (every = 0: only the
// descriptions add them). Every search that ran ahead is checked against one
// over the whole frame, and counted in `searchedAhead`.
std::vector<Described> describeAll (double sr, const Bands& b, int64_t every, int64_t most,
                                    drv::simd::Isa isa = drv::simd::best(), int* searchedAhead = nullptr)
{
    drv::HitAnalysis a;
    const auto lookahead = static_cast<int32_t> (std::lround (0.040 * sr));
    a.prepare (sr, lookahead, isa);
    std::vector<Described> out;
    const double beatsPerSample = 2.0 / sr;
    for (int64_t now = 0; now < static_cast<int64_t> (b.mid.size()); ++now)
    {
        const auto i = static_cast<size_t> (now);
        a.write (b.mid[i], b.low[i]);
        a.detect (b.mid[i], now, static_cast<double> (now) * beatsPerSample, beatsPerSample);
        for (int32_t k = 0; k < a.records.count;)
        {
            drv::OnsetRecord& r = a.records[k];
            const int64_t age = now - r.time;
            if (every > 0 && ! r.boxed && r.lateFrom == 0 && now % every == 0)
            {
                a.feed (r, now, most);
                a.searchAhead (r, now);
            }
            if (! r.decided && age >= a.describeAge)
            {
                a.describeTiming (r, now);
                r.boxAge = a.boxAgeFor (0.0f);
            }
            if (r.decided && ! r.boxed && age >= r.boxAge)
            {
                if (r.lateFrom == 0)
                {
                    const bool begun = r.sums.pitch.begun();
                    a.describeBox (r, now);
                    const auto n = static_cast<int32_t> (age);
                    if (r.sums.pitchFrame == n && r.sums.pitch.finished())
                    {
                        // The frame's first sample is the one written after the attack's clock.
                        std::vector<float> frame (static_cast<size_t> (n));
                        for (size_t k = 0; k < frame.size(); ++k)
                            frame[k] = 0.0f + b.mid[static_cast<size_t> (r.time + 1) + k];
                        const auto f = drv::measureBox (frame.data(), n, static_cast<float> (sr), drv::simd::Isa::baseline);
                        EXPECT_EQ (bitsOf (r.sums.pitch.periodicity()), bitsOf (f.periodicity)) << sr << " at " << r.time;
                        EXPECT_EQ (bitsOf (r.sums.pitch.f0()), bitsOf (f.f0)) << sr << " at " << r.time;
                        if (searchedAhead != nullptr)
                            *searchedAhead += begun;
                    }
                }
                else
                    a.describeLateBox (r, now);
                if (r.boxed)
                    out.push_back ({ r.time, r.kick, r.midPeak, r.sums.midEnergy, r.sums.lowEnergy, r.box });
            }
            if (age >= a.removeAge && r.boxed)
                a.records.removeSwapLast (k);
            else
                ++k;
        }
    }
    return out;
}
} // namespace

TEST (HitSums, EveryFeedingScheduleDescribesExactlyAsOnePass)
{
    // 96 kHz averages the box frame down, which the sums do not follow.
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        const Bands b = material (sr);
        const auto onePass = describeAll (sr, b, 0, 0);
        ASSERT_GE (onePass.size(), 8u) << sr;
        std::set<int32_t> boxes;
        int kicks = 0;
        for (const auto& d : onePass)
        {
            boxes.insert (d.box);
            kicks += d.kick;
        }
        EXPECT_GE (boxes.size(), 3u) << sr;
        EXPECT_GE (kicks, 2) << sr;

        struct Schedule
        {
            int64_t every, most;
        };
        // Sample by sample; the engine's pace; falling behind, so the
        // descriptions must add the rest.
        for (const Schedule s : { Schedule { 1, 1 }, Schedule { 32, 128 }, Schedule { 7, 3 } })
            for (const auto isa : { drv::simd::Isa::baseline, drv::simd::best() })
            {
                int searchedAhead = 0;
                const auto fed = describeAll (sr, b, s.every, s.most, isa, &searchedAhead);
                ASSERT_EQ (fed.size(), onePass.size()) << sr << " " << s.every;
                for (size_t i = 0; i < fed.size(); ++i)
                    EXPECT_TRUE (fed[i] == onePass[i])
                        << sr << " every " << s.every << " most " << s.most << " hit " << i << " " << drv::simd::name (isa);
                // The held tone and the voice are searched while they arrive
                // (the averaged-down frames at 96 kHz only when described).
                if (sr < 72000.0)
                    EXPECT_GE (searchedAhead, 2) << sr << " every " << s.every;
            }
    }
}
