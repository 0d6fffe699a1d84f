// The built plug-ins, loaded the way a DAW loads them.

#include "BuiltPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <cmath>

namespace
{
using namespace builtplugins;

// A play head that always reports playing at a fixed tempo. The test moves frame before each
// block, and the musical position is derived from it.
struct HostPlayHead : juce::AudioPlayHead
{
    double bpm = 128.0, sampleRate = 48000.0;
    juce::int64 frame = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        // Quarter notes elapsed, bpm · frame / 60 / rate: frame 24 000 at 128 BPM and 48 kHz gives
        // 1.0667.
        info.setPpqPosition (bpm * (double) frame / 60.0 / sampleRate);
        info.setTimeInSamples (frame);
        info.setIsPlaying (true);
        return info;
    }
};

class BuiltPlugin : public ::testing::TestWithParam<Format>
{
};

// A click train over a low sine: both bands, hits to detect, known energy.
void fillTestSignal (juce::AudioBuffer<float>& b, juce::int64 start, double rate)
{
    // Every channel gets the same signal.
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto t = start + i;
            // A 60 Hz sine at amplitude 0.2 feeds the low band.
            const float sine = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * (double) t / rate);
            // Clicks of 0.5, 32 samples long, every rate / 4 samples (every 12 000 at 48 kHz), so
            // the input peaks at 0.7.
            const float click = (t % (juce::int64) (rate / 4)) < 32 ? 0.5f : 0.0f;
            b.setSample (c, i, sine + click);
        }
}
} // namespace

TEST_P (BuiltPlugin, ListsTheParametersWithNamesAndDefaultTexts)
{
    auto plugin = load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr) << "could not load the built " << name (GetParam());
    EXPECT_EQ (plugin->getName(), "DRAVEL");

    struct Expected
    {
        const char* name;
        const char* defaultText;
    };
    const Expected expected[] {
        { "DRAVEL", "60 %" }, { "Groove-DNA", "BERUSAD GUNG" }, { "Sv\xc3\xa4ng", "80 %" },
        { "M\xc3\xa4ngd", "60 %" }, { "St\xc3\xb6ka", "30 %" }, { "K\xc3\xa4nslighet", "60 %" },
        { "Band", "30 %" }, { "Tonh\xc3\xb6jd", "30 %" }, { "Tid", "30 %" }, { "Filter", "25 %" },
        { "Fras", "8 TAKTER" }, { "Kast", "35 %" }, { "Kast-tid", "1/8 PUNKT" },
        { "\xc3\x85terkoppling", "55 %" }, { "Kast-m\xc3\xb6rker", "50 %" }, { "Kasta KLICK", "Off" },
        { "Kasta TICK", "Off" }, { "Kasta R\xc3\x96ST", "On" }, { "Kasta TON", "On" }, { "Kasta BRUS", "Off" },
        { "Rum", "25 %" }, { "Storlek", "60 %" }, { "Rum-m\xc3\xb6rker", "50 %" }, { "Ackord", "MOLL7" },
        { "Tonart", "A" }, { "Avfrost", "Off" }, { "Frostl\xc3\xa4ngd", "1/8" }, { "Isbildning", "15 %" },
        { "Slinga", "50 %" }, { "Slinga-kanal", "1" }, { "Mix", "100 %" }, { "Ut", "0.0 dB" },
        { "GULD-minuter", "10 MIN" }, { "Matning", "0 %" }, { "Byte", "32 TAKTER" },
        { "\xc3\x96verg\xc3\xa5ng", "8 TAKTER" }, { "Variation", "35 %" },
    };

    // The wrappers add a host bypass of their own; everything else is ours.
    juce::Array<juce::AudioProcessorParameter*> ours;
    // Parameters named "Bypass" are taken to be the wrapper's own and skipped.
    for (auto* p : plugin->getParameters())
        if (p->getName (64) != "Bypass")
            ours.add (p);
    // Exactly the 37 listed in expected.
    ASSERT_EQ (ours.size(), 37);

    for (int i = 0; i < 37; ++i)
    {
        const auto wanted = juce::String::fromUTF8 (expected[i].name);
        // VST3 keeps the plug-in's order and texts; the LV2 host lists ports by
        // URI and has no text function, so there only the names are compared.
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (ours[i]->getName (64), wanted) << "#" << i;
            // The text shown for the default value, read through the plug-in's own text function.
            EXPECT_EQ (ours[i]->getText (ours[i]->getDefaultValue(), 64), expected[i].defaultText) << expected[i].name;
        }
        else
        {
            // Membership only, because the LV2 order differs from the plug-in's own.
            const bool listed = std::any_of (ours.begin(), ours.end(), [&] (auto* p) { return p->getName (64) == wanted; });
            EXPECT_TRUE (listed) << expected[i].name;
        }
    }
}

// VST3 hosts show the parameters in the editor's sections (units); the
// header's controls stay at the top level. LV2 has no valid way to group
// parameters (port groups are for ports), so there every one is top level.
TEST_P (BuiltPlugin, GroupsTheParametersAsTheEditorsSections)
{
    auto plugin = load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    // The empty section name stands for the top level, outside every group.
    const std::pair<const char*, std::vector<const char*>> sections[] {
        { "", { "DRAVEL", "Groove-DNA", "Tonart", "Mix", "Ut" } },
        { "SV\xc3\x84NG", { "Sv\xc3\xa4ng", "M\xc3\xa4ngd", "St\xc3\xb6ka", "K\xc3\xa4nslighet" } },
        { "ANDNING", { "Band", "Tonh\xc3\xb6jd", "Tid", "Filter", "Fras" } },
        { "KAST",
          { "Kast", "Kast-tid", "\xc3\x85terkoppling", "Kast-m\xc3\xb6rker", "Kasta KLICK", "Kasta TICK",
            "Kasta R\xc3\x96ST", "Kasta TON", "Kasta BRUS" } },
        { "RUM", { "Rum", "Storlek", "Rum-m\xc3\xb6rker", "Ackord" } },
        { "AVFROST", { "Avfrost", "Frostl\xc3\xa4ngd", "Isbildning" } },
        { "SLINGA", { "Slinga", "Slinga-kanal" } },
        { "GULD", { "GULD-minuter" } },
        { "MATNING", { "Matning", "Byte", "\xc3\x96verg\xc3\xa5ng", "Variation" } },
    };
    // Maps each parameter name to the section that should hold it.
    std::map<juce::String, juce::String> sectionOf;
    for (const auto& [section, names] : sections)
        for (const auto* n : names)
            sectionOf[juce::String::fromUTF8 (n)] = juce::String::fromUTF8 (section);

    const auto& tree = plugin->getParameterTree();
    int ours = 0;
    for (auto* p : plugin->getParameters())
    {
        // A name missing from the map is skipped as the wrapper's bypass and not counted.
        const auto it = sectionOf.find (p->getName (64));
        if (it == sectionOf.end())
            continue; // the wrapper's own bypass
        ++ours;
        const auto groups = tree.getGroupsForParameter (p);
        const auto expected = GetParam() == Format::vst3 ? it->second : juce::String();
        // Compares the name of the innermost group; no group at all counts as the top level.
        EXPECT_EQ (groups.isEmpty() ? juce::String() : groups.getLast()->getName(), expected) << it->first;
        EXPECT_LE (groups.size(), 1) << it->first;
    }
    // Each mapped name must have been met once among the parameters.
    EXPECT_EQ (ours, (int) sectionOf.size());
}

TEST_P (BuiltPlugin, ProcessesEveryRateLayoutAndBlockSize)
{
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    const int blocks[] { 1, 64, 441, 4096 };
    for (double rate : rates)
        for (int channels : { 2, 1 })
            for (bool withHead : { true, false })
                for (int block : blocks)
                {
                    // One block size per combination keeps the run short; the
                    // odd sizes rotate through rates and layouts.
                    if (block == 1 && ! (rate == 48000.0 && channels == 2))
                        continue;
                    // A fresh instance for each combination. A block of 1 runs only at 48 kHz
                    // stereo, once with a play head and once without.
                    auto plugin = load (GetParam(), rate, block);
                    ASSERT_NE (plugin, nullptr);
                    const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
                    juce::AudioProcessor::BusesLayout layout;
                    layout.inputBuses.add (set);
                    layout.outputBuses.add (set);
                    // Only LV2 mono may be refused; any other refusal fails through the two checks
                    // below.
                    if (! plugin->setBusesLayout (layout))
                    {
                        // LV2 ports are fixed at the default stereo layout.
                        EXPECT_EQ (GetParam(), Format::lv2);
                        EXPECT_EQ (channels, 1);
                        continue;
                    }
                    plugin->prepareToPlay (rate, block);
                    HostPlayHead head;
                    head.sampleRate = rate;
                    // Null stands for a host that offers no play head.
                    plugin->setPlayHead (withHead ? &head : nullptr);

                    // A quarter of a second. The last block may overrun it: at 44.1 kHz total is
                    // 11 025, so blocks of 4096 process 12 288 samples.
                    const int total = (int) (rate * 0.25);
                    juce::AudioBuffer<float> buffer (channels, block);
                    juce::MidiBuffer midi;
                    double energy = 0.0;
                    float peak = 0.0f;
                    bool finite = true;
                    for (int pos = 0; pos < total; pos += block)
                    {
                        // Set before processBlock, so the head reports the block's first sample.
                        head.frame = pos;
                        fillTestSignal (buffer, pos, rate);
                        plugin->processBlock (buffer, midi);
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < block; ++i)
                            {
                                const float v = buffer.getSample (c, i);
                                finite = finite && std::isfinite (v);
                                peak = std::max (peak, std::abs (v));
                                energy += (double) v * v;
                            }
                    }
                    plugin->releaseResources();
                    plugin->setPlayHead (nullptr);
                    const auto where = juce::String (name (GetParam())) + " " + juce::String (rate) + " Hz, "
                                     + juce::String (channels) + " ch, block " + juce::String (block)
                                     + (withHead ? ", play head" : ", no play head");
                    EXPECT_TRUE (finite) << where;
                    // The output ceiling: -0.3 dBFS, whatever the rate, layout or block.
                    EXPECT_LE ((double) peak, std::pow (10.0, -0.3 / 20.0)) << where;
                    // The sum of squares over every channel and sample must exceed 1, so silent
                    // output fails.
                    EXPECT_GT (energy, 1.0) << where;
                }
}

TEST_P (BuiltPlugin, StateRoundTripsIntoAFreshInstance)
{
    // LV2 moves control values through ports, which only flow while the
    // plug-in runs; a DAW is running when it saves, so run a block each time.
    auto runABlock = [] (juce::AudioPluginInstance& plugin) {
        // Prepared on each call, and called once per instance.
        plugin.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    };
    const char* names[] { "DRAVEL", "Tid", "Mix" };
    const float targets[] { 0.25f, 0.9f, 0.1f };
    // The explicit cast gives both return statements the same type, which the lambda's deduced
    // return type requires; a null result means the name is absent.
    auto byName = [] (juce::AudioPluginInstance& plugin, const char* wanted) {
        for (auto* p : plugin.getParameters())
            if (p->getName (64) == wanted)
                return p;
        return static_cast<juce::AudioProcessorParameter*> (nullptr);
    };

    auto first = load (GetParam(), 48000.0, 512);
    ASSERT_NE (first, nullptr);
    for (int k = 0; k < 3; ++k)
    {
        auto* p = byName (*first, names[k]);
        ASSERT_NE (p, nullptr) << names[k];
        // Normalised values between 0 and 1.
        p->setValueNotifyingHost (targets[k]);
    }

    runABlock (*first);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load (GetParam(), 48000.0, 512);
    ASSERT_NE (second, nullptr);
    // The state goes into the second instance before it runs, so the block after it carries the
    // values out through LV2's ports.
    second->setStateInformation (state.getData(), (int) state.getSize());
    runABlock (*second);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (byName (*second, names[k])->getValue(), targets[k], 1.0e-4f) << name (GetParam()) << " " << names[k];
}

// Each test is named after its format, VST3 or LV2.
INSTANTIATE_TEST_SUITE_P (Formats, BuiltPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& instance) { return std::string (name (instance.param)); });
