#include "core/PluginProcessor.h"
#include "dsp/DnaTable.h"
#include "params/ParameterLayout.h"

#include <gtest/gtest.h>

TEST (ParameterLayout, PercentRoundsTiesToEven)
{
    EXPECT_EQ (drv::percentText (0.015f), "2 %");
    EXPECT_EQ (drv::percentText (0.025f), "2 %");
    EXPECT_EQ (drv::percentText (0.6f), "60 %");
    EXPECT_EQ (drv::decibelText (0.0f), "0.0 dB");
    EXPECT_EQ (drv::decibelText (-24.0f), "-24.0 dB");
    EXPECT_EQ (drv::integerText (3.0f), "3");
}

TEST (ParameterLayout, EgenIsTheChoiceTheEngineTakesAsCustom)
{
    DravelProcessor p;
    auto* dna = dynamic_cast<juce::AudioParameterChoice*> (p.parameterTree().getParameter ("dna"));
    ASSERT_NE (dna, nullptr);
    ASSERT_EQ (dna->choices.size(), 8);
    EXPECT_EQ (dna->choices[drv::customDnaIndex], "EGEN");
    EXPECT_EQ (dna->choices[1], "909 SHUFFLE");
}
