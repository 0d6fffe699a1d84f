/*
 * Turns a card's bounds into the rectangles of the controls and captions on it, each at fixed
 * offsets from the card's edges, so a function works wherever its card sits. knobRow and meterBars
 * inset an area, split its width into equal integer slots and place one item in each slot, leaving
 * the remainder of the division unused at the right end. meterFill then sizes the lit part of a
 * meter bar.
 */
#include "editor/ContentLayout.h"

#include <algorithm>

namespace layout
{
std::vector<R> knobRow (R card, int n, bool leaveRoomForTimeBox)
{
    // A card 280 wide gives 264 inner units, or 192 when 72 are kept for the time box; the inner
    // max keeps a narrow card at zero instead of negative.
    const int inner = leaveRoomForTimeBox ? std::max (card.getWidth() - 16, 72) - 72 : std::max (card.getWidth() - 16, 0);
    const int slot = inner / n;
    // Three knobs on 264 units: slots of 88, knobs 62 wide, each inset by (88 - 62) / 2 = 13 in
    // its slot.
    const int k = std::min (slot, 62);
    std::vector<R> knobs;
    int x = card.getX() + 8, left = inner;
    for (int j = 0; j < n; ++j)
    {
        // slot × n never exceeds inner, so left never drops below slot and every slot gets the
        // same width.
        const int width = std::min (slot, left);
        knobs.push_back ({ x + (width - k) / 2, card.getY() + 37, k, 64 });
        x += width;
        left -= width;
    }
    return knobs;
}

R bottomBox (R c) { return { c.getX() + 60, c.getBottom() - 38, 120, 24 }; }
R kastTidBox (R c) { return { c.getRight() - 80, c.getY() + 56, 70, 24 }; }
R throwBox (R c, int i) { return { c.getX() + 11 + 40 * i, c.getBottom() - 36, 38, 22 }; }
R throwNow (R c) { return { c.getX() + 212, c.getBottom() - 36, 56, 22 }; }
R freezeButton (R c) { return { c.getX() + 10, c.getY() + 32, 100, 62 }; }
R frostLengthBox (R c) { return { c.getX() + 116, c.getY() + 32, 56, 22 }; }
R icingKnob (R c) { return { c.getX() + 114, c.getY() + 54, 60, 50 }; }
R loopKnob (R c) { return { c.getX() + 4, c.getY() + 28, 54, 52 }; }
R loopChannelKnob (R c) { return { c.getX() + 58, c.getY() + 28, 54, 52 }; }
R skolmButton (R c) { return { c.getX() + 6, c.getBottom() - 24, 104, 20 }; }
R dice (R c) { return { c.getRight() - 32, c.getY() + 6, 22, 22 }; }

R bottomBoxCaption (R c) { return { c.getX() + 12, c.getBottom() - 38, 46, 24 }; }
R kastTidCaption (R c) { return { c.getRight() - 80, c.getY() + 40, 70, 14 }; }
R skolmIndicator (R c) { return { c.getX() + 60, c.getY() + 8, 52, 14 }; }
R statusLine (R c) { return { c.getX(), c.getY() - 16, 200, 14 }; }
R slingaBand (R c) { return c.withTop (c.getY() - 18).withBottom (c.getBottom() + 18); }

std::vector<MeterBar> meterBars (R macro)
{
    // For the 280 × 80 macro area: 256 × 42, so slots of 51, bars 45 wide and 28 high, names 14
    // high.
    const R area { macro.getX() + 12, macro.getY() + 30, std::max (macro.getWidth() - 24, 0),
                   std::max (macro.getHeight() - 38, 0) };
    const int slot = area.getWidth() / 5;
    const int barHeight = std::min (area.getHeight(), 28);
    std::vector<MeterBar> bars;
    int x = area.getX(), left = area.getWidth();
    for (int j = 0; j < 5; ++j)
    {
        const int width = std::min (slot, left);
        const R bar { x + 3, area.getY(), std::max (width - 6, 0), barHeight };
        // The name takes the bar's whole slot, gaps included, so it is not cut.
        bars.push_back ({ bar, { x, area.getY() + barHeight, width, std::min (area.getHeight() - barHeight, 14) } });
        x += width;
        left -= width;
    }
    return bars;
}

int meterFill (int barHeight, float weight)
{
    // The product truncates toward zero and the clamp bounds it: a bar 28 high fills 14 at weight
    // 0.5, 28 at 1.3 and 0 at any negative weight.
    return std::clamp ((int) ((float) barHeight * weight), 0, barHeight);
}
} // namespace layout
