#pragma once
// Where everything sits in the main panel's 900 × 680 design space. The cards
// are fixed; the controls on a card are placed relative to it, so moving a
// card moves its controls along.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace layout
{
using R = juce::Rectangle<int>;

// Header: the strip and its controls, in the panel's space.
inline const R header { 0, 0, 900, 68 };
inline const R logo { 16, 10, 190, 54 };
inline const R presetBox { 214, 18, 220, 26 };
inline const R dnaBox { 442, 18, 132, 26 };
inline const R customButton { 578, 18, 58, 26 };
inline const R grooveMidi { 578, 48, 58, 20 }; // under EGEN: the groove out as MIDI
inline const R tonartBox { 642, 18, 56, 26 };
inline const R mixKnob { 770, 6, 52, 58 };
inline const R utKnob { 828, 6, 52, 58 };
inline const R randomiseAll { 214, 48, 104, 20 };
inline const R undo { 322, 48, 64, 20 };
// Under the groove box, beside "EGEN…" and "MIDI": what became of a groove file.
inline const R grooveStatus { 390, 48, 184, 18 };

// Cards and the centre.
inline const R svang { 12, 72, 280, 150 };
inline const R andning { 12, 228, 280, 160 };
inline const R kast { 608, 72, 280, 150 };
inline const R rum { 608, 228, 280, 160 };
inline const R dial { 300, 68, 300, 300 };
inline const R avfrost { 300, 372, 180, 104 };
inline const R slinga { 484, 372, 116, 104 };
inline const R matning { 12, 482, 876, 86 };

// Feed section.
inline const R loadFolder { 24, 512, 112, 24 };
inline const R clearFeed { 24, 540, 112, 22 };
inline const R next { 486, 512, 64, 24 };
inline const R feedArea { 146, 506, 330, 56 };
inline const R byteTag { 560, 498, 90, 14 };
inline const R byteBox { 560, 512, 90, 20 };
inline const R overgangTag { 560, 534, 90, 14 };
inline const R overgangBox { 560, 548, 90, 18 };
inline const R matningKnob { 666, 498, 62, 66 };
inline const R variationKnob { 734, 498, 62, 66 };
inline const R guld { 12, 574, 876, 100 };

// Painted areas.
inline const R macroArea { 12, 394, 280, 80 };
inline const R infoArea { 608, 394, 280, 80 };

// n knobs 64 high in a row across a card; on the KAST card the right 72
// units stay free for the delay-time box.
std::vector<R> knobRow (R card, int n, bool leaveRoomForTimeBox);

// The choice box at the bottom of ANDNING (`fras`) and RUM (`ackord`).
R bottomBox (R card);
R kastTidBox (R kast);
R throwBox (R kast, int i); // i = 0 … 4
R throwNow (R kast);
R freezeButton (R avfrost);
R frostLengthBox (R avfrost);
R icingKnob (R avfrost);
R loopKnob (R slinga);
R loopChannelKnob (R slinga);
R skolmButton (R slinga);
R dice (R card);

// Captions drawn over the children.
R bottomBoxCaption (R card);
R kastTidCaption (R kast);
R skolmIndicator (R slinga);
R statusLine (R slinga);
// What the timer repaints of the SLINGA card: its bounds grown by 18 above and below.
R slingaBand (R slinga);

// The macro meter's five bars, and the rectangle under each for its name (the
// bar's whole slot wide).
struct MeterBar
{
    R bar;
    R caption;
};
std::vector<MeterBar> meterBars (R macro);
// Height of a bar's filled part for a weight.
int meterFill (int barHeight, float weight);
} // namespace layout
