/*
 * Maps the framework's colour ids to the editor palette and draws buttons, combo boxes and rotary
 * knobs in that look. Button and combo-box fonts both come from `boldToFit`, which shrinks bold
 * text from a start size until it fits a width. For a button that width is `buttonTextArea`; for a
 * combo box it is `comboTextWidth`. The drawing and label code uses those same areas, so the text
 * is laid out in the width its font was fitted to.
 */
#include "editor/ArmLnF.h"

#include "editor/ArmColours.h"

#include <cmath>

ArmLnF::ArmLnF()
{
    using namespace ArmColours;
    setColour (juce::ResizableWindow::backgroundColourId, ground);
    setColour (juce::TextButton::buttonColourId, raised);
    setColour (juce::TextButton::buttonOnColourId, sodium);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, ground);
    setColour (juce::ComboBox::backgroundColourId, raised);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, line2);
    setColour (juce::ComboBox::arrowColourId, sodium);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, sodium);
    setColour (juce::PopupMenu::highlightedTextColourId, ground);
    setColour (juce::PopupMenu::headerTextColourId, muted);
    setColour (juce::Slider::rotarySliderFillColourId, sodium);
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxBackgroundColourId, raised);
    setColour (juce::Slider::textBoxOutlineColourId, line2);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ListBox::backgroundColourId, panel);
    setColour (juce::ScrollBar::thumbColourId, line2);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, sodium);
}

namespace
{
// The half-pixel inset puts 1 px strokes on pixel centres. `jmax` keeps the size at zero or more
// for components narrower or shorter than one pixel.
juce::Rectangle<float> insetHalf (int width, int height)
{
    return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
}

// The largest bold size from `size` down to the minimum, in quarter steps, at
// which `widthAt` (a width measured at one size) stays within `room`.
template <typename Width>
juce::Font boldToFit (float size, float room, Width&& widthAt)
{
    // A width of zero or less (empty text) returns the start size at once, which also keeps `full`
    // out of the division below.
    const float full = widthAt (juce::Font (size, juce::Font::bold));
    if (full <= room || full <= 0.0f)
        return juce::Font (size, juce::Font::bold);
    // Widths grow about in proportion to the size; hinting makes it step.
    float s = juce::jmax (ArmLnF::minimumSize, std::floor (size * room / full * 4.0f) / 4.0f);
    // The proportional guess can still be too wide, so the loop steps down by 0.25 until the text
    // fits. For example, size 13, room 100 and full 104 give floor(12.5 × 4) / 4 = 12.5, which is
    // then measured. If the text never fits, the loop stops at `minimumSize`, and the result may
    // still be wider than `room`.
    while (s > ArmLnF::minimumSize && widthAt (juce::Font (s, juce::Font::bold)) > room)
        s = juce::jmax (ArmLnF::minimumSize, s - 0.25f);
    return juce::Font (s, juce::Font::bold);
}
} // namespace

void ArmLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                   bool highlighted, bool down)
{
    const auto r = insetHalf (button.getWidth(), button.getHeight());
    const bool on = button.getToggleState();
    const auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : background;
    // Pressed wins over hovered: the fill brightens by 0.15 when down, by 0.06 when only
    // highlighted.
    const auto fill = down ? base.brighter (0.15f) : highlighted ? base.brighter (0.06f) : base;

    g.setColour (fill);
    g.fillRoundedRectangle (r, 4.0f);
    // A toggled-on button gets an outline in its own fill colour, so no border shows. A hovered
    // button gets the accent at alpha 0x99.
    g.setColour (on ? fill : highlighted ? ArmColours::sodium.withAlpha ((juce::uint8) 0x99) : ArmColours::line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    // Held down: a ring of its own, since a brighter translucent fill barely shows.
    if (down)
    {
        g.setColour (ArmColours::sodium);
        // The ring is reduced by 1 px, with radius 3 against the outline's 4, so it sits just
        // inside the outline.
        g.drawRoundedRectangle (r.reduced (1.0f), 3.0f, 2.0f);
    }
}

juce::Font ArmLnF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Half the height up to 13; a text too wide for that gets smaller, down
    // to the smallest type the editor uses.
    const auto text = button.getButtonText();
    // The room is the button width less 3 px on each side, the same area `drawButtonText` draws
    // into.
    return boldToFit (juce::jmin (0.5f * (float) buttonHeight, 13.0f), (float) buttonTextArea (button).getWidth(),
                      [&] (const juce::Font& f) { return f.getStringWidthFloat (text); });
}

juce::Rectangle<int> ArmLnF::buttonTextArea (const juce::Button& button)
{
    return button.getLocalBounds().reduced (3, 0);
}

void ArmLnF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font is recomputed from the current height so the text is drawn at exactly the size that
    // was fitted.
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto area = buttonTextArea (button);
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

juce::Font ArmLnF::getPopupMenuFont()
{
    return juce::Font (14.0f);
}

void ArmLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto r = insetHalf (width, height);
    g.setColour (ArmColours::raised);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.hasKeyboardFocus (true) ? ArmColours::sodium : ArmColours::line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const auto w = (float) width, h = (float) height;
    juce::Path arrow;
    // The arrow is 8 px wide and 5 px tall, centred 14 px from the right edge, inside the 24 px
    // left free for it.
    arrow.addTriangle (w - 18.0f, h / 2.0f - 2.0f, w - 10.0f, h / 2.0f - 2.0f, w - 14.0f, h / 2.0f + 3.0f);
    g.setColour (ArmColours::sodium);
    g.fillPath (arrow);
}

namespace
{
constexpr int comboLabelInset = 6, comboArrowRoom = 24;
const juce::BorderSize<int> comboLabelBorder { 1, 2, 1, 0 };
} // namespace

int ArmLnF::comboTextWidth (const juce::ComboBox& box)
{
    // With the border's left 2 and right 0, a 120 px box gives 120 − 24 − 2 = 94 px. The result is
    // never negative.
    return juce::jmax (box.getWidth() - comboArrowRoom - comboLabelBorder.getLeftAndRight(), 0);
}

juce::Font ArmLnF::getComboBoxFont (juce::ComboBox& box)
{
    // 13 when every choice fits the box, else the largest size down to the
    // minimum at which they all do.
    return boldToFit (13.0f, (float) comboTextWidth (box), [&] (const juce::Font& f) {
        float widest = 0.0f;
        for (int i = 0; i < box.getNumItems(); ++i)
            widest = juce::jmax (widest, f.getStringWidthFloat (box.getItemText (i)));
        return widest;
    });
}

void ArmLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A horizontal scale of 1.0 stops the label squeezing text. The font is only replaced when it
    // differs, so repeated layout does not repaint the label each time.
    label.setBounds (comboLabelInset, 1, box.getWidth() - comboArrowRoom, box.getHeight() - 2);
    label.setBorderSize (comboLabelBorder);
    label.setMinimumHorizontalScale (1.0f);
    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
}

float ArmLnF::arcOrigin (const juce::Slider& slider, float startAngle, float endAngle)
{
    // Both bounds must be strictly on either side of zero. A range such as 0 to 1 therefore starts
    // its arc at `startAngle`.
    const bool aroundZero = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    return aroundZero ? (startAngle + endAngle) / 2.0f : startAngle;
}

void ArmLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                               float startAngle, float endAngle, juce::Slider& slider)
{
    const float W = (float) juce::jmax (width - 4, 0), H = (float) juce::jmax (height - 4, 0);
    const float D = juce::jmin (W, H);
    const juce::Rectangle<float> square = juce::Rectangle<float> (D, D).withCentre (
        juce::Rectangle<float> ((float) x + 2.0f, (float) y + 2.0f, W, H).getCentre());
    const auto centre = square.getCentre();

    // The stroke is 9% of the knob's diameter, at least 2.5 px. The radius subtracts one stroke
    // width so the stroke's outer edge stays inside the square. For example, D = 60 gives t = 5.4
    // and radius 27.3.
    const float t = juce::jmax (0.09f * D, 2.5f);
    const float radius = juce::jmax (D - t, 0.0f) / 2.0f;
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const auto strokeArc = [&] (float from, float to, juce::Colour colour) {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, stroke);
    };

    strokeArc (startAngle, endAngle, ArmColours::line);
    const float value = startAngle + position * (endAngle - startAngle);
    const float origin = arcOrigin (slider, startAngle, endAngle);
    // Taking the min and max lets the arc grow from the origin in either direction, as a bipolar
    // knob needs below its centre.
    strokeArc (juce::jmin (origin, value), juce::jmax (origin, value),
               slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId) : ArmColours::muted);

    const float k = 1.7f * t;
    // The body is inset by 1.7 stroke widths on each side, leaving a gap between the arc and the
    // body. For example, D = 60 gives k = 9.18 and B = 41.64.
    const float B = juce::jmax (D - 2.0f * k, 0.0f);
    const auto body = juce::Rectangle<float> (B, B).withCentre (centre);
    g.setColour (ArmColours::raised);
    g.fillEllipse (body);
    g.setColour (ArmColours::line2);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    // The pointer is built upright around the origin, starting 3 px inside the body's top edge and
    // 32% of the body's diameter long. It is then rotated by the same angle the value arc ends at
    // and moved to the centre.
    pointer.addRoundedRectangle (-1.5f, -B / 2.0f + 3.0f, 3.0f, 0.32f * B, 1.5f);
    g.setColour (juce::Colour (0xFFF2EFE8));
    g.fillPath (pointer, juce::AffineTransform::rotation (value).translated (centre));
}
