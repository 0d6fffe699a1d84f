/*
 * Paints the macro dial from two inputs: the parameter value held by an invisible slider, and the
 * snapshot in `view` (beat, freeze level, recent hits). paint() works from back to front: the face
 * with its sixteen ticks, the hit dots, the beat hand, a raised disc, the rotating handwheel, the
 * value arc, and the percentage and state word on their plate. The slider only takes the mouse and
 * follows the parameter through its attachment; any change of value triggers a repaint. The static
 * helpers hold the decisions (state word, opacity, text boxes) apart from the drawing, and
 * looksTheSame lets the caller skip repaints when nothing drawn has changed.
 */
#include "editor/Dial.h"

#include "core/PluginProcessor.h"
#include "editor/ArmColours.h"
#include "lang/Sprak.h"
#include "params/ParamIds.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Angles run clockwise from twelve o'clock.
juce::Point<float> onCircle (juce::Point<float> c, float r, float angle)
{
    // Screen y grows downward, so angle 0 gives the top of the circle and π/2 its right side:
    // increasing angles turn clockwise.
    return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
}

// One bar of four beats is one turn.
float barAngle (float beat)
{
    // Beat 5 wraps to 1, a quarter turn, so it lands at three o'clock.
    return std::fmod (beat, 4.0f) / 4.0f * twoPi;
}
} // namespace

Dial::Dial (DravelProcessor& p) : dravel (p)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A clockwise span of 1.6π (288°) from 1.2π; paint() draws the value arc over the same angles,
    // so the arc ends where the drag leaves the value.
    slider.setRotaryParameters (1.2f * pi, 2.8f * pi, true);
    // A full sweep of the range needs 320 pixels of drag.
    slider.setMouseDragSensitivity (320);
    // The dial draws everything itself: the slider only takes the mouse and
    // holds the value, and a knob drawn over the handwheel would hide it.
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentBlack);
    slider.setAlpha (0.0f);
    slider.setTooltip (sprak::tr ("DRAVEL: stängd = bara delningsfiltret (värdprogrammets förbikoppling ger torrt ljud). Halvöppen = svängen och andningen kommer in. Öppen = kast, rum och slinga fullt igång."));
    // The wheel, the arc and both texts all depend on the value.
    slider.onValueChange = [this] { repaint(); };
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (dravel.parameterTree(), drv::ids::dravel, slider);
    // A double-click sets 0.6, which stateWord shows as ÖPPEN.
    slider.setDoubleClickReturnValue (true, 0.6);
    addAndMakeVisible (slider);
}

void Dial::resized()
{
    // 190 × 190 around the centre covers the 152 wide wheel and the arc of radius 88; clicks on
    // the face outside this square do not reach the slider.
    slider.setBounds (getWidth() / 2 - 95, getHeight() / 2 - 95, 190, 190);
}

const char* Dial::stateWord (float v)
{
    // Thresholds in order: 0.03 gives STÄNGD, 0.3 HALVÖPPEN, 0.6 ÖPPEN, and 0.85 or more VIDÖPPEN.
    // paint() translates the returned word.
    return v < 0.05f ? "STÄNGD" : v < 0.45f ? "HALVÖPPEN" : v < 0.85f ? "ÖPPEN" : "VIDÖPPEN";
}

bool Dial::looksTheSame (const drv::View& a, const drv::View& b)
{
    // Exact float comparison: while the transport runs, the beat moves in every snapshot, so the
    // dial repaints at each fresh step.
    if (a.beat != b.beat || a.freezeLevel != b.freezeLevel)
        return false;
    for (int i = 0; i < drv::View::numHits; ++i)
    {
        const auto &x = a.hits[i], &y = b.hits[i];
        if (x.beat != y.beat || x.shift != y.shift || x.box != y.box || x.kick != y.kick || x.thrown != y.thrown
            || x.ghost != y.ghost || x.strength != y.strength)
            return false;
    }
    return true;
}

float Dial::hitOpacity (const drv::HitMark& hit, float beatNow)
{
    const float age = beatNow - hit.beat;
    // Drawn only for hits with some strength, from half a beat ahead of the current beat to four
    // beats behind it.
    if (hit.strength <= 0.0f || age < -0.5f || age > 4.0f)
        return 0.0f;
    // Fades linearly over one bar: age 1 gives 0.75, age 3.8 gives 0.05, raised to the 0.1 floor;
    // a hit slightly ahead (age -0.3) gives 1.075, capped at 1.
    return juce::jlimit (0.1f, 1.0f, 1.0f - age / 4.0f);
}

void Dial::paint (juce::Graphics& g)
{
    const juce::Point<float> c { (float) getWidth() / 2.0f, (float) getHeight() / 2.0f };
    // Half the smaller side, with a 6 pixel margin so the rim line is not cut.
    const float R = (float) juce::jmin (getWidth(), getHeight()) / 2.0f - 6.0f;
    const float v = (float) slider.getValue();

    paintFace (g, c, R);
    paintHits (g, c, R);

    g.setColour (ArmColours::text.withAlpha ((juce::uint8) 0x80));
    // A negative beat is held at twelve o'clock instead of running the hand backwards.
    const float hand = barAngle (juce::jmax (view.beat, 0.0f));
    g.drawLine ({ onCircle (c, R - 48.0f, hand), onCircle (c, R - 10.0f, hand) }, 1.5f);

    g.setColour (ArmColours::raised);
    g.fillEllipse (juce::Rectangle<float> (164.0f, 164.0f).withCentre (c));
    paintWheel (g, c, v);

    juce::Path arc;
    // Ends at (1.2 + 1.6v)π: at v = 0.5 the arc stops at 2π, twelve o'clock.
    arc.addCentredArc (c.x, c.y, 88.0f, 88.0f, 0.0f, 1.2f * pi, (1.2f + 1.6f * v) * pi, true);
    g.setColour (ArmColours::sodium);
    g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The texts sit on a plate of the face's colour, above the hit rings that
    // cross their boxes, so the hits pass under them instead of through them.
    g.setColour (ArmColours::panel.withAlpha ((juce::uint8) 0xE0));
    g.fillRoundedRectangle (textPlate (c), 6.0f);
    g.setColour (ArmColours::text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // 0.604 rounds to "60 %".
    g.drawText (juce::String (juce::roundToInt (v * 100.0f)) + " %", percentArea (c), juce::Justification::centred);
    g.setColour (ArmColours::muted);
    g.setFont (stateWordFont());
    g.drawText (sprak::tr (stateWord (v)), stateWordArea (c), juce::Justification::centred);
}

juce::Rectangle<float> Dial::percentArea (juce::Point<float> c)
{
    return { c.x - 40.0f, c.y + 95.0f, 80.0f, 18.0f };
}

juce::Rectangle<float> Dial::stateWordArea (juce::Point<float> c)
{
    return { c.x - 60.0f, c.y + 113.0f, 120.0f, 14.0f };
}

juce::Rectangle<float> Dial::textPlate (juce::Point<float> c)
{
    // Only as wide as the longest word needs, so the hits beside it stay in view.
    return percentArea (c).getUnion (stateWordArea (c)).reduced (14.0f, 0.0f).expanded (0.0f, 1.0f);
}

juce::Font Dial::stateWordFont()
{
    return juce::Font (10.5f, juce::Font::bold);
}

void Dial::paintFace (juce::Graphics& g, juce::Point<float> c, float R) const
{
    const auto face = juce::Rectangle<float> (2.0f * R, 2.0f * R).withCentre (c);
    g.setColour (ArmColours::panel);
    g.fillEllipse (face);
    g.setColour (ArmColours::line2);
    g.drawEllipse (face, 1.0f);

    // Sixteen ticks per bar, four per beat; each beat tick runs from R - 8 to the rim and is drawn
    // in the muted colour, the others stop at R - 4.
    for (int i = 0; i < 16; ++i)
    {
        const float a = (float) i / 16.0f * twoPi;
        const bool beat = i % 4 == 0;
        g.setColour (beat ? ArmColours::muted : ArmColours::line2);
        g.drawLine ({ onCircle (c, R - 8.0f, a), onCircle (c, beat ? R : R - 4.0f, a) }, 1.2f);
    }
}

void Dial::paintHits (juce::Graphics& g, juce::Point<float> c, float R) const
{
    for (const auto& hit : view.hits)
    {
        const float a = hitOpacity (hit, view.beat);
        if (a <= 0.0f)
            continue;
        // Kicks ride the outer ring at R - 14; other hits step inward by 8, 14 or 20 depending on
        // box % 3, so box 0 and box 3 share a ring.
        const float ring = hit.kick != 0 ? R - 14.0f : R - 14.0f - (float) ((hit.box % 3) * 6 + 8);
        const auto played = onCircle (c, ring, barAngle (hit.beat));
        const auto moved = onCircle (c, ring, barAngle (hit.beat + hit.shift));
        // Boxes above 4 take the colour of box 4.
        const auto colour = hit.kick != 0 ? ArmColours::text : boxColour (juce::jmin ((int) hit.box, 4));

        // A moved hit: a ring where it was played and an arrow along to where
        // it was moved, so the size and the direction of the move show.
        if (std::abs (hit.shift) > 0.002f)
        {
            g.setColour (colour.withMultipliedAlpha (0.7f * a));
            g.drawEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (played), 1.5f);
            juce::Path arrow;
            const juce::Line<float> move { played, moved };
            // Short moves get a plain line, because an arrow head 5 long would swamp them.
            if (move.getLength() > 8.0f)
                arrow.addArrow (move.withShortenedEnd (3.0f), 2.0f, 6.0f, 5.0f);
            else
                arrow.addLineSegment (move, 2.0f);
            g.fillPath (arrow);
        }
        // Ghosts get 6 and kicks 8; other hits grow with strength: 0.125 gives 9, and 0.25 or more
        // reaches the maximum of 12.
        const float dot = hit.ghost != 0 ? 6.0f
                        : hit.kick != 0  ? 8.0f
                                         : 6.0f + 6.0f * juce::jlimit (0.0f, 1.0f, 4.0f * hit.strength);
        g.setColour (colour.withMultipliedAlpha (a));
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (moved));
        if (hit.thrown != 0)
        {
            g.setColour (ArmColours::cold.withMultipliedAlpha (a));
            // A thrown hit gets an outer ring 6 wider than its dot, in the cold colour.
            g.drawEllipse (juce::Rectangle<float> (dot + 6.0f, dot + 6.0f).withCentre (moved), 1.5f);
        }
    }
}

void Dial::paintWheel (juce::Graphics& g, juce::Point<float> c, float v) const
{
    juce::Path wheel;
    // Even-odd filling makes the inner ellipse cut a hole in the outer one, leaving a rim 9 wide;
    // wherever shapes overlap, the overlap is left empty.
    wheel.setUsingNonZeroWinding (false);
    wheel.addEllipse (-76.0f, -76.0f, 152.0f, 152.0f);
    wheel.addEllipse (-67.0f, -67.0f, 134.0f, 134.0f);
    for (int i = 0; i < 5; ++i)
    {
        juce::Path spoke;
        spoke.addRoundedRectangle (-4.0f, -70.0f, 8.0f, 64.0f, 3.0f);
        // Five spokes, 72° apart, built around the origin.
        wheel.addPath (spoke, juce::AffineTransform::rotation ((float) i * 72.0f / 180.0f * pi));
    }
    wheel.addEllipse (-13.0f, -13.0f, 26.0f, 26.0f);

    // Freeze level 0 keeps the sodium colour, 1 mixes it 80 % toward concrete.
    const auto colour = ArmColours::sodium.interpolatedWith (ArmColours::concrete, view.freezeLevel * 0.8f);
    // Opacity runs from 0.25 when closed to 1 when fully open.
    g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.75f * v + 0.25f)));
    // Turns from -1.6 rad at v = 0 to +1.6 rad at v = 1, with a spoke straight up at v = 0.5, then
    // moves the wheel onto the centre.
    g.fillPath (wheel, juce::AffineTransform::rotation (3.2f * v - 1.6f).translated (c));
}
