// Widgets drawn into images: the pixels that carry meaning (a die's pips, a
// switch's outline, a knob's value arc) rather than whole golden images.

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "editor/ArmLnF.h"
#include "editor/SectionCards.h"
#include "editor/Widgets.h"
#include "lang/Sprak.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Every render scales the widget by this factor and `at` multiplies design coordinates by it, so
// the design point 11.0 reads pixel 44.
constexpr int zoom = 4;

// Paints c at four times its size, so a pixel sits well inside what it samples.
juce::Image render (juce::Component& c, ArmLnF& lnf)
{
    // The look-and-feel is set only for this render and cleared afterwards, so the component holds
    // no pointer to `lnf` once the image is returned.
    c.setLookAndFeel (&lnf);
    // The image starts cleared and is then filled black, so any pixel the widget leaves unpainted
    // reads as opaque black rather than as a colour a test expects.
    juce::Image image (juce::Image::ARGB, c.getWidth() * zoom, c.getHeight() * zoom, true);
    {
        // The Graphics lives in its own scope so that it is destroyed, and done drawing into the
        // image, before the image is returned.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // With this scale the widget paints in its own design units while each unit covers a 4 × 4
        // block of pixels.
        g.addTransform (juce::AffineTransform::scale ((float) zoom));
        c.paintEntireComponent (g, true);
    }
    c.setLookAndFeel (nullptr);
    return image;
}

// The colour at a design point.
juce::Colour at (const juce::Image& image, float x, float y)
{
    // Truncation, not rounding: x 1.2 reads pixel 4 and x 0.6 reads pixel 2, which keeps points
    // placed just inside an edge on the outline stroke.
    return image.getPixelAt ((int) (x * zoom), (int) (y * zoom));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    // Only red, green and blue are compared, each within `tolerance` (6 by default, 24 for
    // antialiased text); alpha is left to callers that check it themselves.
    const auto d = [] (int a, int b) { return std::abs (a - b); };
    if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
        && d (actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace

// The name passed to the constructor is not the component name: "Slumpa rummet" goes in and
// getName() reads "slump". A new die shows face 5.
TEST (DiceButton, PipsFollowTheFace)
{
    ArmLnF lnf;
    DiceButton die ("Slumpa rummet");
    die.setSize (22, 22);
    EXPECT_EQ (die.face, 5);
    EXPECT_EQ (die.getName(), "slump");

    // s = 20 at (1, 1): pips at 0.27, 0.5 and 0.73 of the side.
    const float lo = 1.0f + 0.27f * 20.0f, mid = 11.0f, hi = 1.0f + 0.73f * 20.0f;
    // Which pip positions must be lit: corners are top-left and bottom-right, offCorners is
    // top-right (hi, lo), sides is the left middle (lo, mid).
    struct Case
    {
        int face;
        bool centre, corners, offCorners, sides;
    };
    // Traced for face 4: both corners and the off corner are lit, the centre and the sides are
    // not; face 6 is the only face that lights the sides.
    for (const auto& c : { Case { 1, true, false, false, false }, Case { 2, false, true, false, false },
                           Case { 3, true, true, false, false }, Case { 4, false, true, true, false },
                           Case { 5, true, true, true, false }, Case { 6, false, true, true, true } })
    {
        die.face = c.face;
        const auto image = render (die, lnf);
        // A lit pip is drawn in sodium; where no pip is drawn the face colour `raised` shows
        // through.
        const auto pip = [&] (bool on) { return on ? ArmColours::sodium : ArmColours::raised; };
        EXPECT_TRUE (near (at (image, mid, mid), pip (c.centre))) << "face " << c.face;
        EXPECT_TRUE (near (at (image, lo, lo), pip (c.corners))) << "face " << c.face;
        EXPECT_TRUE (near (at (image, hi, hi), pip (c.corners))) << "face " << c.face;
        EXPECT_TRUE (near (at (image, hi, lo), pip (c.offCorners))) << "face " << c.face;
        EXPECT_TRUE (near (at (image, lo, mid), pip (c.sides))) << "face " << c.face;
    }

    // A click rolls a face from 1 to 6; every face shows up.
    std::set<int> seen;
    // Each click must leave the face between 1 and 6, and over 200 clicks all six faces must
    // appear at least once.
    for (int i = 0; i < 200; ++i)
    {
        die.clicked();
        ASSERT_GE (die.face, 1);
        ASSERT_LE (die.face, 6);
        seen.insert (die.face);
    }
    EXPECT_EQ (seen.size(), 6u);
}

// paintButton is called directly, with no look-and-feel and no black fill, so any pixel left
// unpainted stays transparent and the face's own alpha can be checked exactly.
TEST (DiceButton, HighlightAndPressChangeFaceAndPips)
{
    DiceButton die ({});
    die.setSize (22, 22);
    // Face 1 has only its centre pip at (11, 11), so (5, 11) lies on the bare face and (1.2, 11)
    // on the outline.
    die.face = 1;
    for (bool down : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 22 * zoom, 22 * zoom, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) zoom));
            die.paintButton (g, true, down);
        }
        // Highlighted: translucent accent face, text pips; pressed: solid accent, ground pips.
        EXPECT_TRUE (near (at (image, 11.0f, 11.0f), down ? ArmColours::ground : ArmColours::text));
        const auto face = at (image, 5.0f, 11.0f);
        // Unpressed, the highlighted face must carry exactly this alpha; pressed, it must match
        // solid sodium.
        EXPECT_TRUE (down ? near (face, ArmColours::sodium) : face.getAlpha() == 0x59) << face.toDisplayString (true);
        EXPECT_TRUE (near (at (image, 1.2f, 11.0f), ArmColours::sodium));
    }
}

TEST (ArmLnF, SwitchOutlineIsItsFillWhenOnAndLine2WhenOff)
{
    ArmLnF lnf;
    ParamToggle toggle;
    toggle.setClickingTogglesState (true);
    // The on fill comes from buttonOnColourId, so boxColour (0) is the colour expected both inside
    // the switch and on its outline when it is on.
    toggle.setColour (juce::TextButton::buttonOnColourId, boxColour (0));
    toggle.setSize (38, 22);
    for (bool on : { true, false })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = render (toggle, lnf);
        const auto fill = on ? boxColour (0) : ArmColours::raised;
        EXPECT_TRUE (near (at (image, 19.0f, 5.0f), fill)) << on;
        // x 0.6 reads pixel 2, on the outline: it matches the fill when on and line2 when off.
        EXPECT_TRUE (near (at (image, 0.6f, 11.0f), on ? fill : ArmColours::line2)) << on;
    }
}

TEST (ArmLnF, ComboBoxOutlineAndArrow)
{
    ArmLnF lnf;
    // A default combo box with no items; only the frame, the background and the arrow are checked.
    juce::ComboBox box;
    box.setSize (120, 24);
    const auto image = render (box, lnf);
    EXPECT_TRUE (near (at (image, 0.6f, 12.0f), ArmColours::line2));
    EXPECT_TRUE (near (at (image, 60.0f, 4.0f), ArmColours::raised));
    EXPECT_TRUE (near (at (image, 106.0f, 11.0f), ArmColours::sodium)); // inside the arrow
}

// For "ut" the arc runs between the value and an origin in mid sweep, so the minimum fills only
// the left half and the maximum only the right. For "mix" the arc starts at the minimum: at 0
// nothing is filled and at 1 both probes are.
TEST (Knob, ValueArcStartsMidSweepOnlyForARangeAroundZero)
{
    DravelProcessor processor;
    ArmLnF lnf;

    // A 62 × 38 rotary area centred at (31, 19), arc radius 15.47: nine
    // o'clock lies in the first half of the sweep, three o'clock in the second.
    const float nineX = 31.0f - 15.47f, threeX = 31.0f + 15.47f, y = 19.0f;
    struct Case
    {
        const char* id;
        float normalised;
        bool nineFilled, threeFilled;
    };
    for (const auto& c : { Case { "ut", 0.0f, true, false }, Case { "ut", 1.0f, false, true },
                           Case { "mix", 0.0f, false, false }, Case { "mix", 1.0f, true, true } })
    {
        // A new knob for each case, so no slider state carries over from the case before.
        Knob k;
        attachKnob (k, processor.parameterTree(), c.id, "UT", ArmColours::sodium, {});
        k.setBounds (0, 0, 62, 64);
        processor.parameterTree().getParameter (c.id)->setValueNotifyingHost (c.normalised);
        // Both the parameter and the slider are set, so what is painted does not depend on the
        // attachment having passed the change on.
        k.slider.setValue (processor.parameterTree().getParameter (c.id)->convertFrom0to1 (c.normalised), juce::sendNotificationSync);
        const auto image = render (k, lnf);
        const auto colour = [] (bool filled) { return filled ? ArmColours::sodium : ArmColours::line; };
        EXPECT_TRUE (near (at (image, nineX, y), colour (c.nineFilled))) << c.id << " " << c.normalised;
        EXPECT_TRUE (near (at (image, threeX, y), colour (c.threeFilled))) << c.id << " " << c.normalised;
    }
    // A range of 1 to 3 has no zero inside it, so the origin is the minimum, 1.
    EXPECT_FLOAT_EQ (ArmLnF::arcOrigin (juce::Slider(), 1.0f, 3.0f), 1.0f);
}

TEST (Knob, DoubleClickReturnsToTheParametersDefault)
{
    DravelProcessor processor;
    Knob out, mix;
    attachKnob (out, processor.parameterTree(), "ut", "UT", ArmColours::text, {});
    attachKnob (mix, processor.parameterTree(), "mix", "MIX", ArmColours::text, {});
    EXPECT_TRUE (out.slider.isDoubleClickReturnEnabled());
    // The double-click value is each parameter's default: 0 for "ut" and 1 for "mix".
    EXPECT_DOUBLE_EQ (out.slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_DOUBLE_EQ (mix.slider.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ (out.slider.getMinimum(), -24.0);
    // The knob shows the parameter's own text.
    EXPECT_EQ (out.slider.getTextFromValue (out.slider.getValue()), "0.0 dB");
}

TEST (Widgets, PanelTitleAndCaptionsFollowTheLanguage)
{
    ParamCombo box;
    DravelProcessor processor;
    box.attach (processor.parameterTree(), "fras");
    // "fras" has three choices with item IDs starting at 1, so the default, the second choice, has
    // ID 2.
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getSelectedId(), 2); // "8 TAKTER", the default
    // Attaching to a parameter that is not a choice, or to an id that does not exist, leaves the
    // box empty.
    box.attach (processor.parameterTree(), "mix");
    EXPECT_EQ (box.getNumItems(), 0);
    box.attach (processor.parameterTree(), "no-such-parameter");
    EXPECT_EQ (box.getNumItems(), 0);

    // An empty title draws nothing, not even the subtitle.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        // Empty title, subtitle "under": the whole band x 12…187, y 8…23 must be exactly the panel
        // colour.
        drawPanel (g, { 0, 0, 200, 60 }, {}, "under");
    }
    for (int x = 12; x < 188; ++x)
        for (int y = 8; y < 24; ++y)
            ASSERT_EQ (image.getPixelAt (x, y), ArmColours::panel) << x << "," << y;
}

TEST (LanguageButton, DrawsTheShownLanguageInTheActiveColour)
{
    // The language flags are global; they are saved here and restored at the end. Only EXPECT
    // checks run in between, so the restore is always reached.
    const bool savedSettled = sprak::laddat(), savedEnglish = sprak::lage();
    ArmLnF lnf;
    sprak::Knapp button;
    button.setSize (38, 14);

    // Which half holds a pixel close to a colour.
    const auto halvesWith = [] (const juce::Image& image, juce::Colour colour) {
        // Scans every row but skips four columns at each edge; the image is 152 wide, so a match
        // at x below 76 counts as left.
        bool left = false, right = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 4; x < image.getWidth() - 4; ++x)
                if (near (image.getPixelAt (x, y), colour, 24))
                    (x < image.getWidth() / 2 ? left : right) = true;
        return std::pair { left, right };
    };
    for (bool english : { false, true })
    {
        sprak::laddat() = true;
        sprak::lage() = english;
        const auto image = render (button, lnf);
        // aktiv must show in the left half only when lage() is false and in the right half only
        // when it is true; inaktiv takes the other half.
        EXPECT_EQ (halvesWith (image, button.aktiv), std::pair (! english, english)) << english;
        EXPECT_EQ (halvesWith (image, button.inaktiv), std::pair (english, ! english)) << english;
    }
    // Before the language is settled "SV" counts as shown.
    sprak::laddat() = false;
    sprak::lage() = true;
    // With laddat() false the left half stays aktiv even though lage() is true.
    EXPECT_EQ (halvesWith (render (button, lnf), button.aktiv), std::pair (true, false));
    sprak::laddat() = savedSettled;
    sprak::lage() = savedEnglish;
}
