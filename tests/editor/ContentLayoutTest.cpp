// The main panel's geometry: the card-relative rules give the fixed positions.

#include "editor/ContentLayout.h"

#include <gtest/gtest.h>

using layout::R;

// Each case gives a card, its knob count, whether a time box shares the row, and the expected knob
// x positions and common y.
TEST (ContentLayout, KnobRowsSitInTheirSlots)
{
    struct Case
    {
        R card;
        int n;
        bool timeBox;
        std::vector<int> xs;
        int y;
    };
    // Knobs on SVÄNG and ANDNING step 66 apart and on RUM 88 apart, while KAST packs three knobs
    // 64 apart to leave room for its time box.
    const Case cases[] {
        { layout::svang, 4, false, { 22, 88, 154, 220 }, 109 },
        { layout::andning, 4, false, { 22, 88, 154, 220 }, 265 },
        { layout::kast, 3, true, { 617, 681, 745 }, 109 },
        { layout::rum, 3, false, { 629, 717, 805 }, 265 },
    };
    for (const auto& c : cases)
    {
        const auto knobs = layout::knobRow (c.card, c.n, c.timeBox);
        ASSERT_EQ (knobs.size(), c.xs.size());
        for (size_t j = 0; j < knobs.size(); ++j)
        {
            EXPECT_EQ (knobs[j].getX(), c.xs[j]) << c.card.toString() << " knob " << j;
            EXPECT_EQ (knobs[j].getY(), c.y);
            // Every knob is 64 high, whatever its card's width or count.
            EXPECT_EQ (knobs[j].getHeight(), 64);
        }
    }
    // A narrow KAST card keeps its 72 units for the time box and shrinks the knobs.
    const auto narrow = layout::knobRow ({ 0, 0, 100, 150 }, 3, true);
    // A 100-wide card keeps only 28 units for three knobs after the 72 reserved, so each knob
    // comes out 4 wide.
    EXPECT_EQ (narrow[0].getWidth(), 4);
    // At 10 units wide the reserve exceeds the card, and the knob comes out empty rather than with
    // a negative width.
    EXPECT_TRUE (layout::knobRow ({ 0, 0, 10, 150 }, 3, true)[0].isEmpty());
}

TEST (ContentLayout, CardRelativeControls)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (layout::throwBox (layout::kast, i), R (619 + 40 * i, 186, 38, 22));
    EXPECT_EQ (layout::throwNow (layout::kast), R (820, 186, 56, 22));
    EXPECT_EQ (layout::kastTidBox (layout::kast), R (808, 128, 70, 24));
    EXPECT_EQ (layout::bottomBox (layout::andning), R (72, 350, 120, 24));
    EXPECT_EQ (layout::bottomBox (layout::rum), R (668, 350, 120, 24));
    EXPECT_EQ (layout::freezeButton (layout::avfrost), R (310, 404, 100, 62));
    EXPECT_EQ (layout::frostLengthBox (layout::avfrost), R (416, 404, 56, 22));
    EXPECT_EQ (layout::icingKnob (layout::avfrost), R (414, 426, 60, 50));
    EXPECT_EQ (layout::loopKnob (layout::slinga), R (488, 400, 54, 52));
    EXPECT_EQ (layout::loopChannelKnob (layout::slinga), R (542, 400, 54, 52));
    EXPECT_EQ (layout::skolmButton (layout::slinga), R (490, 452, 104, 20));

    const std::pair<R, juce::Point<int>> dice[] { { layout::svang, { 260, 78 } },   { layout::andning, { 260, 234 } },
                                                  { layout::kast, { 856, 78 } },    { layout::rum, { 856, 234 } },
                                                  { layout::avfrost, { 448, 378 } }, { layout::matning, { 856, 488 } } };
    for (const auto& [card, at] : dice)
        EXPECT_EQ (layout::dice (card), R (at.x, at.y, 22, 22));

    // Each caption is 46 wide, so ANDNING's ends at 70, two units before its box at 72; RUM keeps
    // the same offsets.
    EXPECT_EQ (layout::bottomBoxCaption (layout::andning), R (24, 350, 46, 24));
    EXPECT_EQ (layout::bottomBoxCaption (layout::rum), R (620, 350, 46, 24));
    // The caption spans y 112 to 126, just above the box at 128.
    EXPECT_EQ (layout::kastTidCaption (layout::kast), R (808, 112, 70, 14));
    EXPECT_EQ (layout::skolmIndicator (layout::slinga), R (544, 380, 52, 14));
    EXPECT_EQ (layout::statusLine (layout::slinga), R (484, 356, 200, 14));
    EXPECT_EQ (layout::slingaBand (layout::slinga), R (484, 354, 116, 140));
}

TEST (ContentLayout, MacroMeterBars)
{
    const auto bars = layout::meterBars (layout::macroArea);
    ASSERT_EQ (bars.size(), 5u);
    // The bar area (24, 424, 256, 42): five slots of 51, each bar 45 wide and
    // 28 high, its name under it as wide as the slot.
    for (size_t j = 0; j < 5; ++j)
    {
        // Each 45-wide bar sits 3 units inside its 51-wide slot, and the caption starts at 452 =
        // 424 + 28, right under the bar.
        EXPECT_EQ (bars[j].bar, R (24 + 51 * (int) j + 3, 424, 45, 28));
        EXPECT_EQ (bars[j].caption, R (24 + 51 * (int) j, 452, 51, 14));
    }
    // The fill is the level times the height, clamped: 0.5 of 28 gives 14, 1.7 stops at 28 and
    // −0.2 at 0.
    EXPECT_EQ (layout::meterFill (28, 0.0f), 0);
    EXPECT_EQ (layout::meterFill (28, 0.5f), 14);
    EXPECT_EQ (layout::meterFill (28, 1.7f), 28);
    EXPECT_EQ (layout::meterFill (28, -0.2f), 0);
}
