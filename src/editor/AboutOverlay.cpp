/*
 * The logo paints a two-line wordmark and hands clicks to whatever `onClick` holds. The overlay
 * dims the whole editor and draws a fixed 680 by 520 panel at `panelOrigin()`, holding a striped
 * top edge, a title block, a story and a footer. Any press on the overlay hides it again. Every
 * shown phrase goes through `tr` for translation, while `product` and `line` are set from outside.
 */
#include "editor/AboutOverlay.h"

#include "editor/ArmColours.h"
#include "lang/Sprak.h"

using sprak::tr;

void Logo::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Logo::mouseUp (const juce::MouseEvent&)
{
    // An empty `std::function` throws `bad_function_call` when called, so a logo with no handler
    // must skip the call.
    if (onClick)
        onClick();
}

void Logo::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The title takes up to 40 px and the second line gets what is left, up to 12. A logo 40 px
    // tall or less gives the second line zero height, so it does not show.
    const int top = juce::jmin (h, 40);
    g.setColour (ArmColours::sodium);
    g.setFont (juce::Font (38.0f, juce::Font::bold).withHorizontalScale (0.85f));
    g.drawText (tr ("DRAVEL"), 0, 0, w, top, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText (tr (u8"TRAMBORG · Zandrek AUDIO"), 0, top, w, juce::jmin (h - top, 12), juce::Justification::centredLeft, true);
}

juce::String AboutOverlay::productLine()
{
    return tr ("reswing och dubbmaskin i TRAMBORG-familjen") + juce::String::fromUTF8 (" · v1.1");
}

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // The alpha of 0xE6 is 230 of 255, so the editor behind stays faintly visible.
    g.fillAll (ArmColours::ground.withAlpha ((juce::uint8) 0xE6));
    const auto [px, py] = std::pair { panelOrigin().x, panelOrigin().y };

    g.setColour (ArmColours::panel);
    g.fillRoundedRectangle ((float) px, (float) py, 680.0f, 520.0f, 8.0f);
    g.setColour (ArmColours::sodium);
    // The half-pixel offset and the one-pixel-smaller size put the 1.2 px outline on pixel
    // centres, just inside the filled panel.
    g.drawRoundedRectangle ((float) px + 0.5f, (float) py + 0.5f, 679.0f, 519.0f, 8.0f, 1.2f);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        // The stripes are clipped to a 10 px band along the panel's top, 1 px inside each side.
        // The loop starts at `px - 19` so the first slanted shape is already cut by the left edge.
        // Each shape is 10 px wide with a 20 px period, so fill and gap alternate evenly.
        g.reduceClipRegion (px + 1, py, 678, 10);
        for (int x = px - 19; x < px + 679; x += 20)
        {
            juce::Path stripe;
            stripe.startNewSubPath ((float) x, (float) py + 10.0f);
            stripe.lineTo ((float) x + 10.0f, (float) py);
            stripe.lineTo ((float) x + 20.0f, (float) py);
            stripe.lineTo ((float) x + 10.0f, (float) py + 10.0f);
            stripe.closeSubPath();
            g.fillPath (stripe);
        }
    }

    // The text column is inset 44 px on both sides: 44 + 592 + 44 = 680.
    const int x = px + 44, w = 592;
    const auto text = [&] (const juce::String& s, juce::Colour colour, juce::Font font, int y, int height,
                           juce::Justification j = juce::Justification::centredLeft) {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (s, x, y, w, height, j, true);
    };
    text (tr ("TRAMBORG"), ArmColours::sodium, juce::Font (46.0f, juce::Font::bold).withHorizontalScale (0.8f), py + 38, 48);
    text (tr ("ZANDREK AUDIO"), ArmColours::muted, juce::Font (10.5f), py + 86, 16);
    text (tr ("Reswing för dansgolvet"), ArmColours::text, juce::Font (24.0f, juce::Font::bold), py + 128, 30);

    const juce::Font plain (14.5f), bold (14.5f, juce::Font::bold);
    juce::AttributedString story;
    story.append (tr ("Hur musiken ska kännas lärde vi oss en vinter på "), plain, ArmColours::text);
    story.append (juce::String::fromUTF8 (u8"Kolgården"), bold, ArmColours::sodium);
    story.append (".\n\n", plain, ArmColours::text);
    story.append (tr ("Det var aldrig rakt. Trummorna lutade sig fram, hängde kvar en hårsmån och landade ändå alltid på ettan, och hela rummet andades med dem."), plain, ArmColours::text);
    story.append ("\n\n", plain, ArmColours::text);
    story.append (tr ("Den känslan går inte att programmera fram slag för slag. Men den går att lyssna fram, och det är den vi försöker ge tillbaka till varje loop."), plain, ArmColours::text);
    story.append ("\n\n", plain, ArmColours::text);
    story.append (product, bold, ArmColours::sodium);
    story.append (tr (" är den som svänger om i familjen: allt som går igenom får sväng, andning, kast och rum, och ljudet skickas vidare till SKOLM."), plain, ArmColours::text);
    story.setJustification (juce::Justification::topLeft);
    juce::TextLayout laidOut;
    // The story is laid out once at the column width only to learn its height. The draw box is
    // that height plus 4, capped at 322 px below `py + 170`.
    laidOut.createLayout (story, (float) w);
    story.draw (g, juce::Rectangle<float> ((float) x, (float) py + 170.0f, (float) w,
                                           juce::jmin (laidOut.getHeight() + 4.0f, 322.0f)));

    // Both footer texts share the row at `py + 480`, one left-justified and one right-justified.
    text (product + tr ("  ·  ") + line, ArmColours::muted, juce::Font (10.5f), py + 480, 18);
    text (tr ("Klicka för att stänga"), ArmColours::muted, juce::Font (10.5f), py + 480, 18,
          juce::Justification::centredRight);
}
