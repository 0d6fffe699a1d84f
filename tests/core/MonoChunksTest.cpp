#include "core/MonoChunks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records every call and halves the right channel so the fold-down is visible.
struct RecordingEngine
{
    struct Call
    {
        double pos;
        int frames;
    };
    std::vector<Call> calls;

    void process (const drv::Params&, double, double pos, bool, float* l, float* r, int n)
    {
        calls.push_back ({ pos, n });
        for (int i = 0; i < n; ++i)
        {
            l[i] += 1.0f;
            r[i] = 0.0f;
        }
    }
};
} // namespace

TEST (MonoChunks, FiveThousandFramesMakeThreeCallsOnAContinuousClock)
{
    RecordingEngine engine;
    std::vector<float> left (5000, 0.5f);
    const double bpm = 120.0, rate = 48000.0, start = 16.0;
    drv::processMonoInChunks (engine, {}, bpm, start, true, rate, left.data(), 5000);

    ASSERT_EQ (engine.calls.size(), 3u);
    const int frames[] { 2048, 2048, 904 };
    const int offsets[] { 0, 2048, 4096 };
    for (size_t c = 0; c < 3; ++c)
    {
        EXPECT_EQ (engine.calls[c].frames, frames[c]);
        EXPECT_DOUBLE_EQ (engine.calls[c].pos, start + bpm * offsets[c] / 60.0 / rate);
    }
    // Left became 1.5, right 0: the fold is their mean.
    for (float v : left)
        ASSERT_FLOAT_EQ (v, 0.75f);
}
