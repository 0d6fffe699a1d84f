// Painting the GULD timeline: panel, title and status line, then in the lanes
// the selection, the peak overview, bookmarks, the now line and the label.
// The overview reads one peak byte per 1024 frames and never the audio ring,
// so a whole repaint every 66 ms stays cheap.

#include "timeline/GuldTimeline.h"
#include "lang/Sprak.h"

#include <algorithm>

namespace trb
{
using sprak::tr;

float GuldTimeline::xOf (uint64_t frame, const Span& s) const
{
    const double offset = frame > s.oldest ? static_cast<double> (frame - s.oldest) : 0.0;
    return static_cast<float> (lanesArea.getX() + offset / static_cast<double> (s.capacity) * lanesArea.getWidth());
}

void GuldTimeline::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (palette.background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (palette.border);
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (w - 1), static_cast<float> (h - 1), 6.0f, 1.0f);

    const int textWidth = std::max (w - 24, 0);
    const int rowHeight = std::min (std::max (h - 16, 0), 22);
    const int titleWidth = std::min (textWidth, 48);
    g.setColour (palette.accent);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (tr ("GULD"), 12, 8, titleWidth, rowHeight, juce::Justification::centredLeft, true);
    g.setColour (palette.caption);
    g.setFont (juce::Font (10.5f));
    g.drawText (statusText (juce::Time::getMillisecondCounter()), 12 + titleWidth, 8, textWidth - titleWidth, rowHeight,
                juce::Justification::centredLeft, true);

    g.setColour (palette.background.darker (0.3f));
    g.fillRoundedRectangle (lanesArea.toFloat(), 4.0f);

    const auto s = span();
    if (s.capacity == 0)
        return;

    const auto lx = static_cast<float> (lanesArea.getX()), ly = static_cast<float> (lanesArea.getY());
    const auto lh = static_cast<float> (lanesArea.getHeight());
    const bool marked = selEnd > selStart;
    if (marked)
    {
        const float x0 = xOf (selStart, s), x1 = xOf (selEnd, s);
        g.setColour (palette.selection.withAlpha (static_cast<juce::uint8> (0x38)));
        g.fillRect (x0, ly, std::max (x1 - x0, 1.0f), lh);
        if (lanesArea.getHeight() > 0)
        {
            g.setColour (palette.selection);
            g.fillRect (static_cast<float> (static_cast<int> (x0)), ly, 1.0f, lh);
            g.fillRect (static_cast<float> (static_cast<int> (x1)), ly, 1.0f, lh);
        }
    }

    paintPeaks (g, s);
    paintBookmarks (g, s);

    if (lanesArea.getHeight() > 0)
    {
        g.setColour (palette.nowLine.withAlpha (static_cast<juce::uint8> (0x99)));
        g.fillRect (lx + static_cast<float> (lanesArea.getWidth() - 1), ly, 1.0f, lh);
    }

    if (marked)
    {
        g.setColour (palette.caption);
        g.setFont (juce::Font (10.5f));
        g.drawText (selectionLabel(), lanesArea.getX() + 6, lanesArea.getY() + 3, std::max (lanesArea.getWidth() - 12, 0),
                    std::max (lanesArea.getHeight() - 6, 0), juce::Justification::topLeft, true);
    }
}

void GuldTimeline::paintPeaks (juce::Graphics& g, const Span& s) const
{
    const int lw = lanesArea.getWidth(), lh = lanesArea.getHeight();
    const uint64_t blocks = s.capacity / GuldRecorder::blockFrames;
    if (lw <= 0 || blocks == 0 || recorder.peaks.size() != blocks)
        return;

    // Only whole blocks are read: a block's peak is stored with its last frame,
    // before the written count passes it, and not again until the writer laps
    // it. So the block being filled, the oldest one (whose slot the writer is
    // filling) and what left the ring since the span was read are skipped.
    constexpr uint64_t bf = GuldRecorder::blockFrames;
    const uint64_t written = recorder.written.load (std::memory_order_acquire);
    const uint64_t wholeEnd = written / bf * bf;
    const uint64_t oldestNow = written >= s.capacity ? ((written - s.capacity) / bf + 1) * bf : 0;
    const int mid = lanesArea.getY() + lh / 2;
    g.setColour (palette.wave);
    for (int i = 0; i < lw; ++i)
    {
        const auto a = s.oldest + static_cast<uint64_t> (static_cast<double> (i) / lw * static_cast<double> (s.capacity));
        const auto b = s.oldest + static_cast<uint64_t> (static_cast<double> (i + 1) / lw * static_cast<double> (s.capacity));
        int peak = 0;
        for (uint64_t f = a; f < b; f += bf)
            if (f >= oldestNow && f < wholeEnd)
                peak = std::max<int> (peak, recorder.peaks[static_cast<size_t> ((f / bf) % blocks)]);
        if (peak == 0)
            continue;
        const float half = static_cast<float> (peak) / 255.0f * static_cast<float> (lh) * 0.45f;
        g.fillRect (static_cast<float> (lanesArea.getX() + i), static_cast<float> (mid) - half, 1.0f, 2.0f * half);
    }
}

void GuldTimeline::paintBookmarks (juce::Graphics& g, const Span& s) const
{
    if (! bookmarkAt)
        return;
    const auto ly = static_cast<float> (lanesArea.getY());
    g.setColour (palette.bookmark);
    for (int i = 0; i < bookmarkCount; ++i)
    {
        const auto pos = bookmarkAt (i);
        if (! pos || *pos < s.oldest)
            continue;
        const float x = xOf (*pos, s);
        juce::Path mark;
        mark.addTriangle (x - 5.0f, ly, x + 5.0f, ly, x, ly + 8.0f);
        g.fillPath (mark);
        g.fillRect (static_cast<float> (static_cast<int> (x)), ly, 1.0f, static_cast<float> (lanesArea.getHeight()));
    }
}
} // namespace trb
