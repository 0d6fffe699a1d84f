#include "feed/LoopAnalysis.h"

#include <gtest/gtest.h>

TEST (LoopAnalysis, TempoInTheNameIsRead)
{
    struct Case
    {
        const char* name;
        double bpm;
    };
    for (const Case& c : { Case { "house 124bpm", 124.0 }, Case { "Loop 98 BPM dry", 98.0 }, Case { "dub_140_bpm", 140.0 },
                           Case { "break-87.5Bpm", 87.5 }, Case { "bpm 124", 0.0 }, Case { "take 2 mix", 0.0 },
                           Case { "1000bpm", 0.0 }, Case { "v2 128bpm", 128.0 } })
        EXPECT_DOUBLE_EQ (drv::tempoFromName (c.name), c.bpm) << c.name;
}

TEST (LoopAnalysis, WithoutHitsTheLengthPicksADanceTempo)
{
    // The bar count whose tempo is nearest a dance tempo, power-of-two lengths
    // first; a loop too short or too long for the range still gets whole bars.
    struct Case
    {
        double seconds;
        int bars;
    };
    for (const Case& c : { Case { 8.0, 4 }, Case { 4.0, 2 }, Case { 1.0, 1 }, Case { 30.0, 16 }, Case { 7.5, 4 },
                           Case { 0.05, 1 } })
        EXPECT_EQ (drv::barsFromLengthAlone (c.seconds), c.bars) << c.seconds;
}
