// The built VST3 and LV2, hosted by the framework's plug-in classes, run
// blocks with allocation, release and locking counted on the calling thread
// (realtime/RealtimeHooks.h): the host side and the plug-in side of each
// format's wrapper around a processBlock that itself neither allocates nor
// locks (ProcessorRealtimeTest). Nothing may allocate or free memory in any
// block, parameter changes included; locks (the wrapper's callback lock)
// must not grow with the signal or the parameters.

#include "BuiltPlugins.h"
#include "realtime/RealtimeHooks.h"

#include <cmath>
#include <cstdio>

using builtplugins::Format;

namespace
{
class WrapperRealtime : public ::testing::TestWithParam<Format>
{
};

double squaredDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += juce::square ((double) a.getSample (c, i) - (double) b.getSample (c, i));
    return sum;
}

// A second instance runs the same input without the changes: the two agree
// until the first change, and part once it has reached the sound, so the
// counted blocks really carried the changes.
TEST_P (WrapperRealtime, NoBlockAllocatesOrFrees)
{
    constexpr int block = 512, blocks = 400, changeEvery = 16;
    auto plugin = builtplugins::load (GetParam(), 48000.0, block);
    auto reference = builtplugins::load (GetParam(), 48000.0, block);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);
    plugin->prepareToPlay (48000.0, block);
    reference->prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block), referenceBuffer (2, block);
    juce::MidiBuffer midi, referenceMidi;
    midi.ensureSize (256);
    juce::AudioProcessorParameter* dial = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (64) == "DRAVEL")
            dial = p;
    ASSERT_NE (dial, nullptr);

    realtime::Counts firstBlock, total, firstCounted;
    int worstLocks = 0, lastLocks = 0;
    double differenceBefore = 0.0, differenceAfter = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.01f * static_cast<float> (b * block + i)));
        referenceBuffer.makeCopyOf (buffer, true);
        // The dial swings between 0 and 100 % from block 16 on.
        if (b > 0 && b % changeEvery == 0)
            dial->setValueNotifyingHost ((b / changeEvery) % 2 == 1 ? 0.0f : 1.0f);

        realtime::start();
        plugin->processBlock (buffer, midi);
        const auto counted = realtime::stop();
        reference->processBlock (referenceBuffer, referenceMidi);
        (b < changeEvery ? differenceBefore : differenceAfter) += squaredDifference (buffer, referenceBuffer);

        // The framework's VST3 host grows its own list of channel pointers
        // in its first block: the plug-in is counted from the second on.
        if (b == 0)
        {
            firstBlock = counted;
            continue;
        }
        total.allocations += counted.allocations;
        total.frees += counted.frees;
        total.locks += counted.locks;
        if (firstCounted.first.empty() && counted.allocations + counted.frees > 0)
            firstCounted = counted;
        worstLocks = std::max (worstLocks, counted.locks);
        lastLocks = counted.locks;
    }
    plugin->releaseResources();
    reference->releaseResources();

    std::printf ("%s: first block %d allocations and %d frees; the %d after it %d allocations, %d frees "
                 "(first: %s), at most %d locks a block\n",
                 builtplugins::name (GetParam()), firstBlock.allocations, firstBlock.frees, blocks - 1,
                 total.allocations, total.frees, firstCounted.first.c_str(), worstLocks);
    if (! realtime::countsMalloc())
        std::printf ("malloc and free are not counted in this build: operator new and delete only\n");
    EXPECT_EQ (total.allocations, 0) << "first: " << firstCounted.first;
    EXPECT_EQ (total.frees, 0) << "first: " << firstCounted.first;
    // A count that grows block by block would be a queue filling up.
    EXPECT_LE (lastLocks, worstLocks);
    EXPECT_LE (worstLocks, 4);
    EXPECT_EQ (differenceBefore, 0.0);
    EXPECT_GT (differenceAfter, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, WrapperRealtime, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (builtplugins::name (info.param)); });
} // namespace
