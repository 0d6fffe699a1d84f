#include "editor/Widgets.h"

#include "editor/ArmColours.h"
#include "lang/Sprak.h"

juce::Font labelFont (float size)
{
    return juce::Font (size, juce::Font::bold);
}

void label (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour, float size,
            juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (labelFont (size));
    g.drawText (sprak::tr (text), area.toFloat(), justification, false);
}

void label (juce::Graphics& g, const Caption& c)
{
    label (g, c.area, c.text, c.colour, c.size, c.justification);
}

juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;
    const juce::String dots = juce::String::fromUTF8 ("…");
    // Binary search for the longest head that fits with the ellipsis.
    int lo = 0, hi = text.length();
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (font.getStringWidthFloat (text.substring (0, mid).trimEnd() + dots) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.substring (0, lo).trimEnd() + dots;
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    const auto r = area.toFloat();
    g.setColour (ArmColours::panel);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (ArmColours::line);
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                              juce::jmax (r.getHeight() - 1.0f, 0.0f) },
                            6.0f, 1.0f);
    if (title.isEmpty())
        return;

    const juce::Rectangle<int> strip { area.getX() + 12, area.getY() + 8, juce::jmax (area.getWidth() - 24, 0),
                                       juce::jmin (juce::jmax (area.getHeight() - 16, 0), 16) };
    g.setColour (ArmColours::text);
    g.setFont (labelFont (typeSize::title));
    g.drawText (sprak::tr (title), strip, juce::Justification::centredLeft, true);
    if (subtitle.isNotEmpty())
    {
        g.setColour (ArmColours::muted);
        g.setFont (juce::Font (10.0f));
        g.drawText (sprak::tr (subtitle), strip, juce::Justification::centredRight, true);
    }
}

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setDoubleClickReturnValue (false, 0.0);
    // The value text is drawn by the knob, so a new value repaints all of it.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

void Knob::resized()
{
    slider.setBounds (0, 0, getWidth(), juce::jmax (getHeight() - 26, 0));
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int L = juce::jmin (h, 26), T = juce::jmin (h, 12);
    g.setColour (ArmColours::muted);
    g.setFont (labelFont());
    g.drawText (sprak::tr (labelText), 0, h - L, w, T, juce::Justification::centred, true);

    g.setColour (ArmColours::text);
    g.setFont (valueFont());
    g.drawText (slider.getTextFromValue (slider.getValue()), 0, h - L + T, w, L - T, juce::Justification::centred, true);
}

void ParamCombo::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                         const std::map<juce::String, juce::String>& shortForms)
{
    attachment.reset();
    clear (juce::dontSendNotification);

    auto* parameter = tree.getParameter (parameterId);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            const auto shortForm = shortForms.find (choice->choices[i]);
            addItem (shortForm != shortForms.end() ? shortForm->second : choice->choices[i], i + 1);
        }
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, *this, nullptr);
}

DiceButton::DiceButton (const juce::String& tooltip) : juce::Button ("slump"), accent (ArmColours::sodium)
{
    setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DiceButton::clicked()
{
    face = 1 + juce::Random::getSystemRandom().nextInt (6);
}

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float W = (float) juce::jmax (getWidth() - 2, 0), H = (float) juce::jmax (getHeight() - 2, 0);
    const float s = juce::jmin (W, H);
    const float x0 = W / 2.0f + 1.0f - s / 2.0f, y0 = H / 2.0f + 1.0f - s / 2.0f;
    const float corner = 0.22f * s;

    g.setColour (down ? accent : highlighted ? accent.withAlpha ((juce::uint8) 0x59) : ArmColours::raised);
    g.fillRoundedRectangle (x0, y0, s, s, corner);
    g.setColour (highlighted || down ? accent : ArmColours::line2);
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, juce::jmax (s - 1.0f, 0.0f), juce::jmax (s - 1.0f, 0.0f), corner, 1.0f);

    g.setColour (down ? ArmColours::ground : highlighted ? ArmColours::text : accent);
    const float d = 0.17f * s;
    const auto pip = [&] (float u, float v) {
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre ({ x0 + u * s, y0 + v * s }));
    };
    if (face % 2 == 1)
        pip (0.5f, 0.5f);
    if (face >= 2)
    {
        pip (0.27f, 0.27f);
        pip (0.73f, 0.73f);
    }
    if (face >= 4)
    {
        pip (0.73f, 0.27f);
        pip (0.27f, 0.73f);
    }
    if (face == 6)
    {
        pip (0.27f, 0.5f);
        pip (0.73f, 0.5f);
    }
}

Tag::Tag (const juce::String& t) : text (t)
{
    setInterceptsMouseClicks (false, false);
}

void Tag::paint (juce::Graphics& g)
{
    label (g, getLocalBounds(), text, ArmColours::muted, typeSize::small, juce::Justification::centredLeft);
}

FreezeButton::Plate FreezeButton::plate (bool down)
{
    // Both plates are opaque, so the glow behind them never changes the contrast.
    return down ? Plate { ArmColours::concrete, ArmColours::ground } : Plate { ArmColours::ground, ArmColours::concrete };
}

juce::Rectangle<float> FreezeButton::plateArea() const
{
    const auto font = labelFont (typeSize::title);
    const float w = juce::jmin (font.getStringWidthFloat (getButtonText()) + 16.0f, (float) getWidth() - 8.0f);
    return juce::Rectangle<float> (w, 22.0f).withCentre (getLocalBounds().toFloat().getCentre());
}

void FreezeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);
    const auto look = plate (down);
    const auto area = plateArea();
    g.setColour (look.fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (look.text);
    g.setFont (labelFont (typeSize::title));
    g.drawText (getButtonText(), area, juce::Justification::centred, false);
}

Card::Card (const juce::String& t, const juce::String& s) : title (t), subtitle (s) {}

void Card::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds(), title, subtitle);
}
