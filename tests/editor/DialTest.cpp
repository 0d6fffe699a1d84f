// The macro dial and the feed status: words, opacities and lines.

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/Dial.h"
#include "editor/FeedStatus.h"
#include "lang/Sprak.h"

#include <gtest/gtest.h>

namespace
{
struct Flags : ::testing::Test
{
    bool savedSettled = sprak::laddat(), savedEnglish = sprak::lage();
    ~Flags() override
    {
        sprak::laddat() = savedSettled;
        sprak::lage() = savedEnglish;
    }
    static void use (bool english)
    {
        sprak::laddat() = true;
        sprak::lage() = english;
    }
};

juce::String u (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

std::shared_ptr<const drv::FeedList> threeSets()
{
    auto list = std::make_shared<drv::FeedList>();
    for (const char* name : { "Lera", "Sand", "Grus" })
    {
        auto set = std::make_shared<drv::LoopSet>();
        set->name = name;
        list->push_back (set);
    }
    return list;
}
} // namespace

TEST_F (Flags, DialStateWordsInBothLanguages)
{
    struct Case
    {
        float value;
        const char* sv;
        const char* en;
    };
    for (const auto& c : { Case { 0.04f, "STÄNGD", "CLOSED" }, Case { 0.05f, "HALVÖPPEN", "HALF OPEN" },
                           Case { 0.45f, "ÖPPEN", "OPEN" }, Case { 0.85f, "VIDÖPPEN", "WIDE OPEN" } })
    {
        use (false);
        EXPECT_EQ (sprak::tr (Dial::stateWord (c.value)), u (c.sv)) << c.value;
        use (true);
        EXPECT_EQ (sprak::tr (Dial::stateWord (c.value)), u (c.en)) << c.value;
    }
}

TEST_F (Flags, HitsFadeOverFourBeats)
{
    drv::HitMark hit;
    hit.beat = 10.0f;
    hit.strength = 0.5f;
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 12.0f), 0.5f);
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 14.0f), 0.1f);  // four beats old
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 14.01f), 0.0f); // gone
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 9.5f), 1.0f);   // just ahead of the clock
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 9.4f), 0.0f);
    hit.strength = 0.0f; // a record never filled
    EXPECT_FLOAT_EQ (Dial::hitOpacity (hit, 10.0f), 0.0f);
}

TEST_F (Flags, DialDrawsAHitWhereItWasReswung)
{
    use (false);
    DravelProcessor processor;
    Dial dial (processor);
    dial.setSize (300, 300);
    // A click played on beat 4.0 (twelve o'clock), reswung 0.1 beat later: 9° on.
    dial.view.beat = 4.0f;
    dial.view.hits[0].beat = 4.0f;
    dial.view.hits[0].shift = 0.1f;
    dial.view.hits[0].box = 0;
    dial.view.hits[0].strength = 0.5f;
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (image);
        dial.paintEntireComponent (g, true);
    }
    // Ring radius for class 0: 144 − 14 − 8 = 122 around (150, 150).
    const float a = 0.1f / 4.0f * juce::MathConstants<float>::twoPi;
    const int x = juce::roundToInt (150.0f + 122.0f * std::sin (a)), y = juce::roundToInt (150.0f - 122.0f * std::cos (a));
    EXPECT_EQ (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), boxColour (0)) << x << "," << y;
    // The played point gets only a faint ring, not a dot.
    EXPECT_NE (image.getPixelAt (150, 28), boxColour (0));
    EXPECT_EQ (dial.slider.getDoubleClickReturnValue(), 0.6);
}

TEST_F (Flags, FeedStatusLines)
{
    drv::FeedStatus status;
    status.list = threeSets();
    status.current = -1;
    status.next = -1;
    status.barsToChange = 7.6f;

    use (false);
    auto lines = FeedStatus::describe (status, false);
    EXPECT_EQ (lines.first, u ("väntar på play"));
    EXPECT_EQ (lines.second, u ("3 ljud  ·  nästa byte om 8 takter"));
    EXPECT_EQ (lines.barFraction, 0.0f);
    use (true);
    lines = FeedStatus::describe (status, false);
    EXPECT_EQ (lines.first, "waiting for play");
    EXPECT_EQ (lines.second, u ("3 sounds  ·  next change in 8 takter"));

    // Playing, mixing over, never a negative count; "AV" says changes are off.
    use (false);
    status.current = 0;
    status.next = 2;
    status.progress = 0.25f;
    status.barsToChange = -3.0f;
    lines = FeedStatus::describe (status, true);
    EXPECT_EQ (lines.first, u ("Lera  →  Grus"));
    EXPECT_EQ (lines.second, u ("3 ljud  ·  nästa byte om 0 takter"));
    EXPECT_FLOAT_EQ (lines.barFraction, 0.25f);
    status.next = -1;
    status.current = 7; // beyond the list: an empty name
    lines = FeedStatus::describe (status, true);
    EXPECT_EQ (lines.first, juce::String());
    EXPECT_EQ (lines.second, u ("3 ljud  ·  automatiska byten av"));

    status.skipped = 2;
    lines = FeedStatus::describe (status, false);
    EXPECT_TRUE (lines.second.endsWith (u (" filer kunde inte läsas"))) << lines.second;

    drv::FeedStatus empty;
    EXPECT_EQ (FeedStatus::describe (empty, false).first,
               u ("Ingen mapp. Ladda en mapp med loopar, så mixar DRAVEL dem snyggt i takt."));
    empty.skipped = 4;
    EXPECT_TRUE (FeedStatus::describe (empty, false).first.startsWith (u ("Inga ljudfiler att spela")));
    empty.loading = true;
    EXPECT_EQ (FeedStatus::describe (empty, false).first, u ("laddar och analyserar…"));
}
