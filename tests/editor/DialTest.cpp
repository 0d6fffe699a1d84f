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
    auto lines = FeedStatus::describe (status, {});
    EXPECT_EQ (lines.first, u ("väntar på play"));
    EXPECT_EQ (lines.second, u ("3 ljud  ·  nästa byte om 8 takter"));
    EXPECT_EQ (lines.barFraction, 0.0f);
    use (true);
    lines = FeedStatus::describe (status, {});
    EXPECT_EQ (lines.first, "waiting for play");
    EXPECT_EQ (lines.second, u ("3 sounds  ·  next change in 8 bars"));

    // Whole bars still to go: never "0" before the change, "1 bar" in the last one.
    struct Count
    {
        float bars;
        const char* en;
    };
    for (const auto& c : { Count { 0.3f, "1 bar" }, Count { 1.0f, "1 bar" }, Count { 1.2f, "2 bars" },
                           Count { 0.0f, "0 bars" }, Count { -3.0f, "0 bars" } })
    {
        status.barsToChange = c.bars;
        EXPECT_TRUE (FeedStatus::describe (status, {}).second.endsWith (c.en)) << c.bars;
    }

    // At feed level 0 nothing plays: the status says so and points to the knob.
    for (bool english : { false, true })
    {
        use (english);
        lines = FeedStatus::describe (status, { false, true });
        EXPECT_EQ (lines.first, english ? u ("FEED is at 0 %: no loop plays") : u ("MATNING står på 0 %: inga loopar hörs"));
        EXPECT_EQ (lines.second, english ? u ("3 sounds  ·  turn up FEED on the right →")
                                         : u ("3 ljud  ·  vrid upp MATNING till höger →"));
        EXPECT_FALSE (lines.bar);
    }

    // Playing, mixing over; "AV" says changes are off outside a transition.
    use (false);
    status.current = 0;
    status.next = 2;
    status.progress = 0.25f;
    status.barsToChange = 2.5f;
    lines = FeedStatus::describe (status, { true, false });
    EXPECT_EQ (lines.first, u ("Lera  →  Grus"));
    EXPECT_EQ (lines.second, u ("3 ljud  ·  nästa byte om 3 takter"));
    EXPECT_FLOAT_EQ (lines.barFraction, 0.25f);
    status.next = -1;
    status.current = 7; // beyond the list: an empty name
    lines = FeedStatus::describe (status, { true, false });
    EXPECT_EQ (lines.first, juce::String());
    EXPECT_EQ (lines.second, u ("3 ljud  ·  automatiska byten av"));

    status.skipped = 2;
    lines = FeedStatus::describe (status, {});
    EXPECT_EQ (lines.second, u ("3 ljud  ·  nästa byte om 3 takter  ·  2 olästa"));

    // One loop: nothing to change to, so no count.
    drv::FeedStatus one;
    auto single = std::make_shared<drv::FeedList>();
    single->push_back (threeSets()->front());
    one.list = single;
    one.current = 0;
    use (true);
    EXPECT_EQ (FeedStatus::describe (one, {}).second, u ("1 sound  ·  nothing else to change to"));

    // Long file names are cut with an ellipsis, each keeping its beginning.
    auto named = std::make_shared<drv::FeedList>();
    for (const char* name : { "Deep Dub Chord Stab Loop 124 BPM (final mix) v3.wav", "Short.wav" })
    {
        auto set = std::make_shared<drv::LoopSet>();
        set->name = name;
        named->push_back (set);
    }
    status.list = named;
    status.current = 0;
    status.next = 1;
    lines = FeedStatus::describe (status, {});
    EXPECT_TRUE (lines.first.startsWith ("Deep Dub")) << lines.first;
    EXPECT_TRUE (lines.first.endsWith (u ("…  →  Short.wav"))) << lines.first;
    EXPECT_LE (FeedStatus::lineFont().getStringWidthFloat (lines.first), FeedStatus::lineWidth());

    use (false);
    drv::FeedStatus empty;
    lines = FeedStatus::describe (empty, {});
    EXPECT_EQ (lines.first, u ("Ingen mapp laddad."));
    EXPECT_EQ (lines.second, u ("Ladda en mapp med loopar, så mixar DRAVEL dem i takt."));
    EXPECT_FALSE (lines.bar);
    empty.skipped = 4;
    EXPECT_TRUE (FeedStatus::describe (empty, {}).first.startsWith (u ("Inga ljudfiler att spela")));
    empty.loading = true;
    EXPECT_EQ (FeedStatus::describe (empty, {}).first, u ("laddar och analyserar…"));
}

namespace
{
juce::Image paintDial (Dial& dial)
{
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    juce::Graphics g (image);
    dial.paintEntireComponent (g, true);
    return image;
}

// The largest difference of any colour channel between two images inside an area.
int largestChange (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            most = std::max ({ most, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                               std::abs (p.getBlue() - q.getBlue()) });
        }
    return most;
}
} // namespace

TEST_F (Flags, TheDialsWordsStayAboveItsHits)
{
    use (false);
    DravelProcessor processor;
    Dial dial (processor);
    dial.setSize (300, 300);
    dial.view.beat = 2.2f;
    const auto without = paintDial (dial);
    // Hits of every ring at six o'clock, where the rings cross the word boxes,
    // and the beat hand there too.
    for (int i = 0; i < 4; ++i)
    {
        auto& hit = dial.view.hits[i];
        hit.beat = 2.0f;
        hit.shift = 0.05f * (float) i;
        hit.box = (uint8_t) i;
        hit.kick = i == 3;
        hit.strength = 0.5f;
    }
    dial.view.beat = 2.0f;
    const auto with = paintDial (dial);
    const auto plate = Dial::textPlate ({ 150.0f, 150.0f }).reduced (4.0f).toNearestInt();
    EXPECT_LE (largestChange (without, with, plate), 60) << "hits show through the words";
}

TEST_F (Flags, AMovedHitShowsHowFarAndWhichWay)
{
    use (false);
    DravelProcessor processor;
    Dial dial (processor);
    dial.setSize (300, 300);
    const auto empty = paintDial (dial);
    // A click played on beat 1.0 (three o'clock), moved a sixteenth later.
    dial.view.beat = 1.0f;
    auto& hit = dial.view.hits[0];
    hit.beat = 1.0f;
    hit.shift = 0.25f;
    hit.strength = 0.5f;
    const auto image = paintDial (dial);
    const auto at = [] (float beat) {
        const float a = beat / 4.0f * juce::MathConstants<float>::twoPi;
        return juce::Point<float> (150.0f + 122.0f * std::sin (a), 150.0f - 122.0f * std::cos (a));
    };
    // Along the move, at a quarter and at half of it, the line is bold enough
    // to stand out from the face at scale 1.
    for (float f : { 0.25f, 0.5f })
    {
        const auto p = at (1.0f).toFloat() + (at (1.25f) - at (1.0f)) * f;
        const auto area = juce::Rectangle<int> (3, 3).withCentre (p.toInt());
        EXPECT_GT (largestChange (empty, image, area), 100) << f;
    }
    // The dot is at least 6 units across.
    const auto dot = at (1.25f).toInt();
    EXPECT_GT (largestChange (empty, image, juce::Rectangle<int> (1, 1).withCentre (dot).translated (0, 2)), 100);
    EXPECT_GT (largestChange (empty, image, juce::Rectangle<int> (1, 1).withCentre (dot).translated (0, -2)), 100);
}
