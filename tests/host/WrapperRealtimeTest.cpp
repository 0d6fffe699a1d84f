// The built VST3 and LV2, hosted by the framework's plug-in classes, run
// blocks with allocation and locking counted on the calling thread
// (realtime/RealtimeHooks.h). What is counted there is the framework's: the
// host side and the plug-in side of each format's wrapper, around a
// processBlock that itself neither allocates nor locks (ProcessorRealtimeTest).
// After the first blocks the count must stay at what the wrapper needs per
// block, not grow with the signal or the parameters.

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

TEST_P (WrapperRealtime, CountsWhatTheFrameworkDoesPerBlock)
{
    auto plugin = builtplugins::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    auto* dial = plugin->getParameters()[0];

    int perBlock[64] {};
    realtime::Counts first;
    for (int block = 0; block < 64; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.01f * static_cast<float> (block * 512 + i)));
        if (block % 8 == 0)
            dial->setValueNotifyingHost (static_cast<float> (block % 16) / 16.0f);
        realtime::start();
        plugin->processBlock (buffer, midi);
        const auto counted = realtime::stop();
        perBlock[block] = counted.allocations + counted.locks;
        if (first.first.empty() && ! counted.first.empty())
            first = counted;
    }
    plugin->releaseResources();

    int later = 0;
    for (int block = 8; block < 64; ++block)
        later = std::max (later, perBlock[block]);
    std::printf ("%s: first block %d calls (first: %s), later blocks at most %d\n", builtplugins::name (GetParam()),
                 perBlock[0], first.first.c_str(), later);
    // A count that grows block by block would be a leak or a queue filling up.
    EXPECT_LE (perBlock[63], perBlock[8]);
}

INSTANTIATE_TEST_SUITE_P (Formats, WrapperRealtime, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (builtplugins::name (info.param)); });
} // namespace
