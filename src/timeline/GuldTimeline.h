#pragma once
// trb::GuldTimeline: the strip that shows the GULD recording and turns a
// marked stretch of it into a file.
//
// It shows the recorder's minutes as a peak overview and marks a selection:
// by default the last 32 bars, following the present; after a mouse-down in the
// lanes a fixed stretch of absolute frames, until a double-click returns to
// following. Its buttons export the selection as WAV (and, where the owner
// enables it, MIDI) by drag or click, set a bookmark through a hook the owner
// connects, and recall one: the selection then runs from that bookmark to the
// present.
//
// Threads: everything here runs on the message thread. The recorder is read
// without a lock while the audio thread writes it: the written count first,
// then peaks and frames below it; the timeline never writes to the recorder.
// Exports run synchronously in the mouse handlers.

#include "timeline/DragOutButton.h"
#include "guld/GuldExport.h"
#include "dsp/GuldRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

namespace trb
{
struct GuldPalette
{
    juce::Colour background; // panel; lanes darkened, buttons brightened
    juce::Colour border;
    juce::Colour wave;       // peak overview
    juce::Colour selection;  // fill at alpha 0x38 and its edge lines
    juce::Colour bookmark;
    juce::Colour nowLine;    // at alpha 0x99
    juce::Colour caption;    // status line and selection label
    juce::Colour accent;     // title; bookmark button tint at alpha 0x40
};

class GuldTimeline : public juce::Component, public juce::Timer
{
public:
    GuldTimeline (GuldRecorder& recorder, GuldPalette palette);
    ~GuldTimeline() override;

    // Configuration: set by the owner after construction, before it is shown.
    std::function<void()> onBookmark;
    std::function<void (int index)> onRecall;
    std::function<std::optional<uint64_t> (int index)> bookmarkAt;
    int bookmarkCount = 0;
    juce::String productName { "TRAMBORG" };
    std::function<juce::String (int lane)> laneName = defaultLaneName;
    int laneCount = 1;
    bool midiEnabled = true;
    // Shows a saved file in the system's file browser.
    std::function<void (const juce::File&)> reveal = [] (const juce::File& f) { f.revealToUser(); };

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Follows the present and repaints when anything painted has changed.
    void timerCallback() override;
    // One timer step at millisecond counter nowMs; true when it asked for a repaint.
    bool timerTick (uint32_t nowMs);

    // The marked stretch, absolute frames start … end − 1.
    FrameRange selection() const { return { selStart, selEnd }; }
    bool isFollowing() const { return ! manualSelection; }
    juce::Rectangle<int> getLanesArea() const { return lanesArea; }

    // A short message in place of the status line for the next four seconds.
    void flash (const juce::String& text, uint32_t nowMs = juce::Time::getMillisecondCounter());
    // The status line as painted at millisecond counter nowMs.
    juce::String statusText (uint32_t nowMs) const;
    // "64.0 s  ·  32.0 bars" ("64,0 s  ·  32,0 takter"): the selection's length.
    juce::String selectionLabel() const;
    // A fixed selection of frames first … end − 1, as a drag would mark it.
    void selectRange (uint64_t first, uint64_t end);

    juce::TextButton& getBookmarkButton() { return bookmarkButton; }
    juce::TextButton& getRecallButton() { return recallButton; }
    DragOutButton& getWavButton() { return wavButton; }
    DragOutButton& getMidiButton() { return midiButton; }

    static constexpr double followBeats = 128.0; // 32 bars of 4/4
    static constexpr double slowestTempo = 40.0;
    static constexpr uint32_t flashMs = 4000;

private:
    struct Span
    {
        uint64_t oldest = 0, written = 0, capacity = 0;
    };
    Span span() const;
    uint64_t frameAtX (int x) const;
    void follow();
    void recall();
    juce::File exportWav();
    juce::File exportMidi();
    juce::File reportFailure (const GuldExport& result);
    void saved (const juce::File& file);

    void paintPeaks (juce::Graphics& g, const Span& s) const;
    void paintBookmarks (juce::Graphics& g, const Span& s) const;
    float xOf (uint64_t frame, const Span& s) const;

    GuldRecorder& recorder;
    GuldPalette palette;
    juce::TextButton bookmarkButton;
    juce::TextButton recallButton;
    DragOutButton wavButton;
    DragOutButton midiButton { "DRA UT MIDI" };
    juce::Rectangle<int> lanesArea;
    uint64_t selStart = 0, selEnd = 0;
    uint64_t anchor = 0;
    bool manualSelection = false;
    juce::String flashText;
    uint32_t flashTime = 0;

    // What the last paint showed that the timer can change: at rest, with no
    // audio arriving, the strip is not redrawn at all.
    struct Shown
    {
        uint64_t written = 0, selStart = 0, selEnd = 0;
        double bpm = 0.0;
        juce::String status;
        bool operator== (const Shown& o) const
        {
            return written == o.written && selStart == o.selStart && selEnd == o.selEnd
                   && (bpm == o.bpm || (std::isnan (bpm) && std::isnan (o.bpm))) && status == o.status;
        }
    };
    Shown shown;
    Shown nowShown (uint32_t nowMs) const;
};
} // namespace trb
