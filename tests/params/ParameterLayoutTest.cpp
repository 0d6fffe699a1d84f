#include "core/PluginProcessor.h"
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
