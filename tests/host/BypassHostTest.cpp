// A host's bypass of the built plug-ins, switched as a DAW switches it: the
// bypass parameter each format's wrapper gives the host (VST3's kIsBypass
// parameter, LV2's lv2:enabled port), in the framework's own hosts.

#include "BuiltPlugins.h"

#include <cmath>
#include <vector>

namespace
{
using namespace builtplugins;

class HostBypass : public ::testing::TestWithParam<Format>
{
};

constexpr double rate = 48000.0;

// Runs `blocks` blocks of `block` frames of input(frame) through the plug-in,
// with the host's bypass set by bypassed(block index) before each; the left
// and right outputs one after another.
template <typename Input, typename Bypassed>
std::vector<float> run (juce::AudioPluginInstance& plugin, int block, int blocks, Input input, Bypassed bypassed)
{
    auto* bypass = plugin.getBypassParameter();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve (static_cast<size_t> (2 * block * blocks));
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
            buffer.setSample (0, i, input (b * block + i)), buffer.setSample (1, i, input (b * block + i));
        const float wanted = bypassed (b) ? 1.0f : 0.0f;
        if (bypass->getValue() != wanted)
            bypass->setValueNotifyingHost (wanted);
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back (buffer.getSample (0, i)), out.push_back (buffer.getSample (1, i));
    }
    return out;
}

// The latency the host was told: the plug-in sets it when it is prepared,
// and each wrapper passes it on in its own time (VST3 asks the host to
// restart through the message thread; the LV2 port is read after a run).
int reportedLatency (juce::AudioPluginInstance& plugin, int block)
{
    juce::AudioBuffer<float> silence (2, block);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    for (int wait = 0; wait < 250 && plugin.getLatencySamples() == 0; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return plugin.getLatencySamples();
}

// Bypassed from the start, an impulse leaves exactly the reported latency
// later, unchanged, and nothing else leaves at all.
TEST_P (HostBypass, AnImpulseLeavesAtTheReportedLatency)
{
    for (const int block : { 64, 512 })
    {
        auto plugin = load (GetParam(), rate, block);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (plugin->getBypassParameter(), nullptr);
        plugin->prepareToPlay (rate, block);
        const int latency = reportedLatency (*plugin, block);
        EXPECT_NEAR (latency, 0.051 * rate, 0.002 * rate);

        constexpr int at = 24000 + 17;
        const auto out = run (
            *plugin, block, (at + latency + 4000) / block, [] (int frame) { return frame == at ? 0.75f : 0.0f; },
            [] (int) { return true; });
        int misplaced = 0;
        for (size_t k = 0; k < out.size(); ++k)
        {
            const float expected = static_cast<int> (k / 2) == at + latency ? 0.75f : 0.0f;
            misplaced += out[k] != expected;
        }
        EXPECT_EQ (misplaced, 0) << name (GetParam()) << ", block " << block << ", latency " << latency;
        EXPECT_EQ (out[2 * static_cast<size_t> (at + latency)], 0.75f) << name (GetParam()) << ", block " << block;
    }
}

double largestStep (const std::vector<float>& out, size_t from)
{
    double largest = 0.0;
    for (size_t k = from + 2; k < out.size(); ++k)
        largest = std::max (largest, std::abs ((double) out[k] - (double) out[k - 2]));
    return largest;
}

// A running sine with the bypass switched in and out every 0.3 s, at block
// boundaries as hosts switch it. Away from the switches each path is what it
// is alone (the engine runs on while bypassed); at the switches no sample may
// step further than the larger of the sine's own largest step and that of
// the processed sine, which a second instance plays without switching.
TEST_P (HostBypass, SwitchingOnARunningSineDoesNotStep)
{
    constexpr int block = 480, switchEvery = 30;
    constexpr double hz = 220.0, amplitude = 0.5;
    const auto sine = [] (int frame) {
        return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * frame / rate));
    };
    const int blocks = static_cast<int> (4.0 * rate) / block;
    std::vector<float> outputs[2];
    int latency = 0;
    for (const bool switching : { false, true })
    {
        auto plugin = load (GetParam(), rate, block);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, block);
        latency = reportedLatency (*plugin, block);
        outputs[switching] = run (*plugin, block, blocks, sine,
                                  [switching] (int b) { return switching && (b / switchEvery) % 2 == 1; });
    }

    // From when the first sound has come through.
    const auto from = 2 * static_cast<size_t> (latency + 4800);
    const double sineOwn = 2.0 * amplitude * std::sin (juce::MathConstants<double>::pi * hz / rate);
    const double processedOwn = largestStep (outputs[false], from);
    const double largest = largestStep (outputs[true], from);
    std::printf ("%s: largest step %.5f switching; on their own the sine %.5f, the processed sine %.5f\n",
                 name (GetParam()), largest, sineOwn, processedOwn);
    EXPECT_LE (largest, std::max (sineOwn, processedOwn) + 0.05 * sineOwn);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (name (info.param)); });
} // namespace
