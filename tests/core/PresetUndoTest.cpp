#include "core/StateTestHelpers.h"
#include "params/Presets.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace statetest;

namespace
{
// What a host sees: per parameter index, the order of gesture and value events.
struct HostLog : juce::AudioProcessorListener
{
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("set " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }

    // Every change must come as begin, set, end for the same parameter.
    bool onlyCompleteGestures() const
    {
        if (events.size() % 3 != 0)
            return false;
        for (size_t i = 0; i < events.size(); i += 3)
        {
            const auto index = events[i].substr (6);
            if (events[i] != "begin " + index || events[i + 1] != "set " + index || events[i + 2] != "end " + index)
                return false;
        }
        return true;
    }
};

std::vector<float> allValues (DravelProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

float defaultOf (DravelProcessor& p, const char* id)
{
    auto* param = p.parameterTree().getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}
} // namespace

TEST (Presets, NewProcessorStartsOnPresetZeroWithNothingToUndo)
{
    DravelProcessor p;
    EXPECT_EQ (p.presetIndex(), 0);
    EXPECT_FALSE (p.canUndo());
    for (const auto& [id, value] : drv::presets()[0].values)
        EXPECT_NEAR (real (p, id), value, 1.0e-6f) << id;
    for (const char* id : { "kanslighet", "fras", "kastmorker", "rummorker", "frostlangd", "mix", "ut", "matning" })
        EXPECT_EQ (real (p, id), defaultOf (p, id)) << id;
}

TEST (Presets, ApplyingKeepsTheKeepListAndResetsTheRest)
{
    DravelProcessor p;
    setReal (p, "mix", 0.3f);
    setReal (p, "ut", -3.0f);
    setReal (p, "byte", 3.0f);
    setReal (p, "kanslighet", 0.9f);
    setReal (p, "fras", 2.0f);
    setReal (p, "rummorker", 0.1f);

    HostLog log;
    p.addListener (&log);
    p.applyPreset (8);
    p.removeListener (&log);

    EXPECT_FLOAT_EQ (real (p, "mix"), 0.3f);
    EXPECT_FLOAT_EQ (real (p, "ut"), -3.0f);
    EXPECT_FLOAT_EQ (real (p, "byte"), 3.0f);
    EXPECT_FLOAT_EQ (real (p, "kanslighet"), 0.6f);
    EXPECT_FLOAT_EQ (real (p, "fras"), 1.0f);
    EXPECT_FLOAT_EQ (real (p, "rummorker"), 0.5f);
    EXPECT_FLOAT_EQ (real (p, "dna"), 6.0f);
    EXPECT_NEAR (real (p, "storlek"), 0.8832f, 0.5e-4f);
    EXPECT_EQ (p.presetIndex(), 8);
    EXPECT_EQ (p.undoSteps(), 1u);

    EXPECT_TRUE (log.onlyCompleteGestures());
    EXPECT_EQ (log.events.size(), 3u * (37 - drv::presetKeepIds.size()));
}

TEST (Presets, OutOfRangeIndicesChangeNothing)
{
    DravelProcessor p;
    const auto before = save (p);
    for (int index : { -1, 48, INT_MIN, INT_MAX })
    {
        p.applyPreset (index);
        EXPECT_EQ (save (p), before) << index;
        EXPECT_FALSE (p.canUndo()) << index;
    }
}

TEST (Undo, ThirtyPresetsThenTwentyFourUndosThenNothing)
{
    DravelProcessor p;
    std::vector<std::vector<float>> before;
    std::vector<int> presetBefore;
    for (int i = 1; i <= 30; ++i)
    {
        before.push_back (allValues (p));
        presetBefore.push_back (p.presetIndex());
        p.applyPreset ((i * 7) % 48);
    }
    EXPECT_EQ (p.undoSteps(), 24u);

    HostLog log;
    p.addListener (&log);
    for (int i = 0; i < 24; ++i)
        p.angra();
    p.removeListener (&log);
    EXPECT_TRUE (log.onlyCompleteGestures());

    // The oldest six records were dropped: the state before the 7th application is as far back as it goes.
    EXPECT_FALSE (p.canUndo());
    EXPECT_EQ (allValues (p), before[6]);
    EXPECT_EQ (p.presetIndex(), presetBefore[6]);

    const auto end = save (p);
    p.angra();
    EXPECT_EQ (save (p), end);
}

TEST (Randomise, GroupRollsOnlyItsParametersAndUndoReturnsThem)
{
    const SeededRolls rolls (27);
    DravelProcessor p;
    const auto start = allValues (p);
    const auto params = p.getParameters();

    HostLog log;
    p.addListener (&log);
    p.slumpa ("matning");
    EXPECT_TRUE (log.onlyCompleteGestures());
    EXPECT_EQ (log.events.size(), 9u);
    p.removeListener (&log);

    EXPECT_EQ (p.undoSteps(), 1u);
    const auto rolled = allValues (p);
    for (size_t i = 0; i < rolled.size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (params[static_cast<int> (i)])->paramID;
        if (id != "byte" && id != "overgang" && id != "variation")
        {
            EXPECT_EQ (rolled[i], start[i]) << id;
        }
    }
    EXPECT_LE (real (p, "byte"), 2.0f);

    p.angra();
    EXPECT_EQ (allValues (p), start);
    EXPECT_FALSE (p.canUndo());
}

TEST (Randomise, EverythingLeavesLevelsTheLoopBusAndTheRecorderAlone)
{
    const SeededRolls rolls (27);
    DravelProcessor p;
    setReal (p, "slingakanal", 3.0f);
    setReal (p, "avfrost", 1.0f);
    const auto start = allValues (p);
    for (int i = 0; i < 20; ++i)
        p.slumpa ("allt");
    for (const char* id : { "dravel", "mix", "ut", "slinga", "slingakanal", "guldmin", "avfrost", "matning" })
    {
        const auto index = p.parameterTree().getParameter (id)->getParameterIndex();
        EXPECT_EQ (allValues (p)[static_cast<size_t> (index)], start[static_cast<size_t> (index)]) << id;
    }
    EXPECT_NE (allValues (p), start);
    EXPECT_EQ (p.presetIndex(), 0);

    p.slumpa ("nothing such");
    EXPECT_EQ (p.undoSteps(), 20u);
}

TEST (Undo, ReturnsArbitraryValuesExactly)
{
    // Real values, as the state copy records them: a switch set to 0.3 is off.
    const auto realValues = [] (DravelProcessor& p) {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (real (p, dynamic_cast<juce::RangedAudioParameter*> (param)->paramID.toRawUTF8()));
        return values;
    };
    juce::Random random (99);
    DravelProcessor p;
    for (int round = 0; round < 25; ++round)
    {
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        const auto before = realValues (p);
        p.applyPreset (round % 48);
        p.angra();
        ASSERT_EQ (realValues (p), before) << "round " << round;
    }
}
