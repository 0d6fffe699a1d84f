// The GULD timeline as DRAVEL's main content sets it up: the selection that
// follows the present or the mouse, its layout and painting, the status line,
// the export buttons and the bookmark hooks.

#include "core/PluginProcessor.h"
#include "editor/DravelContent.h"
#include "guld/GuldFiles.h"
#include "guld/GuldBookmarks.h"
#include "timeline/GuldTimeline.h"
#include "platform/MusicFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
trb::GuldPalette dravelPalette()
{
    return { juce::Colour (0xFF171C1F), juce::Colour (0xFF283035), juce::Colour (0xFF6FD3E8).withAlpha ((juce::uint8) 0xCC),
             juce::Colour (0xFFE07A3C), juce::Colour (0xFFE8F6FA), juce::Colour (0xFFD9DCD8),
             juce::Colour (0xFF8A959A), juce::Colour (0xFF6FD3E8) };
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at, juce::Point<int> downAt, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             now, downAt.toFloat(), now, clicks, at != downAt };
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

class GuldTimelineTest : public ::testing::Test
{
protected:
    trb::GuldRecorder recorder;
    std::unique_ptr<trb::GuldTimeline> timeline;
    juce::Array<juce::File> revealed;

    void SetUp() override
    {
        // The Music folder is looked up under the test run's own home.
        unsetenv ("XDG_CONFIG_HOME");
        ASSERT_TRUE (platform::userMusicFolder().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
    }

    // As DRAVEL's main content builds it: product name, no MIDI, no bookmark hooks, 876 × 100.
    void build (bool midi = false)
    {
        timeline = std::make_unique<trb::GuldTimeline> (recorder, dravelPalette());
        timeline->productName = "DRAVEL";
        timeline->midiEnabled = midi;
        timeline->reveal = [this] (const juce::File& f) { revealed.add (f); };
        timeline->setBounds (12, 574, 876, 100);
    }

    void press (juce::Point<int> at) { timeline->mouseDown (mouseAt (*timeline, at, at)); }
    void dragTo (juce::Point<int> at, juce::Point<int> from) { timeline->mouseDrag (mouseAt (*timeline, at, from)); }
};

TEST_F (GuldTimelineTest, FollowsTheLast32BarsWithSlowTempiCountedAs40)
{
    struct Case
    {
        double bpm;
        uint64_t capacity, written, selStart;
    };
    const uint64_t fiveMinutes = 5 * 60 * 48000;
    const Case cases[] {
        { 120.0, fiveMinutes, 5000000, 5000000 - 3072000 },      // 64 s
        { 30.0, fiveMinutes, 10000000, 10000000 - 9216000 },     // as at 40 BPM: 192 s
        { 10.0, fiveMinutes, 10000000, 10000000 - 9216000 },
        { 120.0, fiveMinutes, 1000000, 0 },                      // fewer frames than 32 bars
        { 40.0, 1024 * 1024, 5000000, 5000000 - 1024 * 1024 },   // limited by the oldest kept frame
        { 120.0, 0, 0, 0 },                                      // not prepared: empty
    };
    for (const auto& c : cases)
    {
        recorder.capacity = c.capacity;
        recorder.sampleRate = 48000.0;
        recorder.written = c.written;
        recorder.bpm = c.bpm;
        build();
        timeline->timerCallback();
        EXPECT_TRUE (timeline->isFollowing());
        EXPECT_EQ (timeline->selection().first, c.selStart) << c.bpm << " " << c.written;
        EXPECT_EQ (timeline->selection().end, c.written);
    }

    recorder.capacity = fiveMinutes;
    recorder.written = 5000000;
    recorder.bpm = 120.0;
    build();
    timeline->timerCallback();
    EXPECT_EQ (timeline->selectionLabel(), utf8 ("64,0 s  ·  32,0 takter"));
    recorder.written = 6000000; // the present moves on, and the selection with it
    timeline->timerCallback();
    EXPECT_EQ (timeline->selection().first, 6000000u - 3072000u);
}

TEST_F (GuldTimelineTest, RepaintsOnlyWhenWhatItShowsChanges)
{
    recorder.capacity = 5 * 60 * 48000;
    recorder.sampleRate = 48000.0;
    recorder.written = 5000000;
    recorder.bpm = 120.0;
    build();
    const uint32_t t0 = 1000000;
    EXPECT_TRUE (timeline->timerTick (t0));
    EXPECT_FALSE (timeline->timerTick (t0 + 66)); // at rest: nothing to redraw

    recorder.written = 5000512; // audio arrived
    EXPECT_TRUE (timeline->timerTick (t0 + 132));
    EXPECT_FALSE (timeline->timerTick (t0 + 198));

    recorder.bpm = 90.0; // the label's bar count and the followed stretch change
    EXPECT_TRUE (timeline->timerTick (t0 + 264));

    timeline->flash ("Sparad: x.wav", t0 + 300);
    EXPECT_TRUE (timeline->timerTick (t0 + 330));
    EXPECT_FALSE (timeline->timerTick (t0 + 3000));
    EXPECT_TRUE (timeline->timerTick (t0 + 300 + trb::GuldTimeline::flashMs)); // the flash ends
    EXPECT_FALSE (timeline->timerTick (t0 + 300 + trb::GuldTimeline::flashMs + 66));
}

TEST_F (GuldTimelineTest, LaysOutTheButtonsAndLanes)
{
    for (const bool midi : { false, true })
    {
        build (midi);
        EXPECT_EQ (timeline->getLanesArea(), juce::Rectangle<int> (10, 36, 856, 56));
        EXPECT_EQ (timeline->getMidiButton().isVisible(), midi);
        const int strip = midi ? 360 : 280;
        const int left = 866 - strip + 2;
        EXPECT_EQ (timeline->getBookmarkButton().getBounds(), juce::Rectangle<int> (left, 8, 86, 22)) << midi;
        EXPECT_EQ (timeline->getRecallButton().getBounds(), juce::Rectangle<int> (left + 90, 8, 86, 22));
        EXPECT_EQ (timeline->getWavButton().getBounds(), juce::Rectangle<int> (left + 180, 8, 86, 22));
        if (midi)
        {
            EXPECT_EQ (timeline->getMidiButton().getBounds(), juce::Rectangle<int> (left + 270, 8, 86, 22));
        }
    }
    EXPECT_EQ (timeline->getBookmarkButton().getBounds().getX(), 588 - 80); // with MIDI the strip starts 80 further left
    build();
    EXPECT_EQ (timeline->getWavButton().getX(), 768);

    // Narrower than the strip: cells take what is left; nothing goes negative.
    timeline->setSize (150, 20);
    EXPECT_EQ (timeline->getLanesArea(), juce::Rectangle<int> (10, 18, 130, 0));
    EXPECT_EQ (timeline->getBookmarkButton().getBounds(), juce::Rectangle<int> (12, 8, 86, 4));
    EXPECT_EQ (timeline->getRecallButton().getWidth(), 36);
    EXPECT_EQ (timeline->getWavButton().getWidth(), 0);

    EXPECT_EQ (timeline->getWavButton().getButtonText(), "DRA UT WAV");
    EXPECT_EQ (timeline->getRecallButton().getButtonText(), utf8 ("ÅTERKALLA"));
    EXPECT_EQ (timeline->getBookmarkButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0x406FD3E8));
    EXPECT_EQ (timeline->getWavButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF282C2F));
    EXPECT_TRUE (timeline->getWavButton().getTooltip().startsWith ("Dra ut markeringen"));
}

TEST_F (GuldTimelineTest, TheMouseMarksAStretchClampedToTheRecording)
{
    // One pixel of the lanes per 1024 frames; frames 5000 … written − 1 are kept.
    recorder.capacity = 856 * 1024;
    recorder.sampleRate = 48000.0;
    recorder.bpm = 120.0;
    const uint64_t oldest = 5000, written = recorder.capacity + oldest;
    recorder.written = written;
    build();
    timeline->timerCallback();
    const auto following = timeline->selection();

    press ({ 5, 60 });  // left of the lanes
    press ({ 300, 20 }); // in the button row
    EXPECT_TRUE (timeline->isFollowing());

    press ({ 110, 60 });
    EXPECT_FALSE (timeline->isFollowing());
    EXPECT_EQ (timeline->selection().first, oldest + 100 * 1024);
    EXPECT_EQ (timeline->selection().size(), 0u); // a click alone marks nothing

    dragTo ({ 60, 90 }, { 110, 60 });
    EXPECT_EQ (timeline->selection().first, oldest + 50 * 1024);
    EXPECT_EQ (timeline->selection().end, oldest + 100 * 1024);
    dragTo ({ -40, 200 }, { 110, 60 }); // out of the lanes to the left
    EXPECT_EQ (timeline->selection().first, oldest);
    dragTo ({ 2000, 60 }, { 110, 60 }); // and to the right
    EXPECT_EQ (timeline->selection().first, oldest + 100 * 1024);
    EXPECT_EQ (timeline->selection().end, written);

    // A manual selection stays on its frames while the recording moves on.
    recorder.written = written + 48000;
    timeline->timerCallback();
    EXPECT_EQ (timeline->selection().end, written);

    timeline->mouseDoubleClick (mouseAt (*timeline, { 110, 60 }, { 110, 60 }, 2));
    EXPECT_TRUE (timeline->isFollowing());
    EXPECT_EQ (timeline->selection().end, written + 48000);
    EXPECT_EQ (timeline->selection().size(), following.size());

    // Before the ring has filled, the right part of the lanes is not yet recorded.
    recorder.written = 1000;
    press ({ 500, 60 });
    EXPECT_EQ (timeline->selection().first, 1000u);
}

TEST_F (GuldTimelineTest, AFlashReplacesTheStatusLineForFourSeconds)
{
    recorder.capacity = 5 * 60 * 48000;
    recorder.sampleRate = 48000.0;
    build();
    const auto standard = utf8 ("alltid på · senaste 5 min · markera och dra ut");
    EXPECT_EQ (timeline->statusText (0), standard);

    struct Case
    {
        uint32_t setAt, now;
        bool shown;
    };
    const Case cases[] {
        { 1000, 1000 + 3900, true },
        { 1000, 1000 + 3999, true },
        { 1000, 1000 + 4000, false },
        { 0xFFFFFF00u, 0x00000100u, true },  // across the counter's wrap: 512 ms
        { 0xFFFFFF00u, 0x00000F00u, false }, // 4096 ms
    };
    for (const auto& c : cases)
    {
        timeline->flash ("Sparad: x.wav", c.setAt);
        EXPECT_EQ (timeline->statusText (c.now), c.shown ? juce::String ("Sparad: x.wav") : standard) << c.now;
    }

    // Nothing to record into yet (no audio has run): not "last 0 min".
    recorder.capacity = 0;
    EXPECT_EQ (timeline->statusText (0x7FFFFFFF), utf8 ("alltid på · spelar in så fort ljud kommer"));
    recorder.capacity = 13229056; // 44.1 kHz, five minutes less part of a block
    recorder.sampleRate = 44100.0;
    EXPECT_EQ (timeline->statusText (0x7FFFFFFF), standard);
}

juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

TEST_F (GuldTimelineTest, PaintsTheRecordedPartTheSelectionAndTheNowLine)
{
    // Half a ring of steady level 0.5: peak bytes of 127.
    guldtest::makeRing (recorder, 856 * 1024, 48000.0);
    recorder.bpm = 120.0;
    for (uint64_t f = 0; f < 428 * 1024; ++f)
        recorder.capture (0.5f, -0.5f, true);
    build();
    press ({ 410, 60 });
    dragTo ({ 310, 60 }, { 410, 60 }); // frames of columns 300 … 400

    const auto image = snapshot (*timeline);
    const auto lanesFill = juce::Colour (0xFF171C1F).darker (0.3f);
    const int mid = 36 + 56 / 2, top = 37;
    auto at = [&image] (int x, int y) { return image.getPixelAt (x, y); };

    EXPECT_NE (at (10 + 50, mid), lanesFill);   // recorded: a peak bar
    EXPECT_EQ (at (10 + 427, mid - 13), at (10 + 50, mid - 13)); // 0.5 · 56 · 0.45 = 12.6 above the middle
    EXPECT_NE (at (10 + 428, mid), at (10 + 427, mid));
    EXPECT_EQ (at (10 + 50, mid - 14), lanesFill);
    EXPECT_EQ (at (10 + 600, mid), lanesFill);  // not recorded yet
    EXPECT_NE (at (10 + 855, mid), lanesFill);  // the now line at the right end
    EXPECT_NE (at (10 + 350, top), lanesFill);  // selection fill above the bars
    EXPECT_EQ (at (10 + 200, top), lanesFill);
    EXPECT_EQ (at (10 + 300, top), at (10 + 400, top)); // its edge lines
    EXPECT_NE (at (10 + 300, top), at (10 + 350, top));
    EXPECT_EQ (at (10 + 401, top), lanesFill);

    // Not prepared: only the panel and the empty lanes.
    trb::GuldRecorder empty;
    trb::GuldTimeline bare (empty, dravelPalette());
    bare.setBounds (0, 0, 876, 100);
    bare.timerCallback();
    const auto blank = snapshot (bare);
    for (const int x : { 60, 400, 865 })
        EXPECT_EQ (blank.getPixelAt (x, mid), lanesFill) << x;
}

// A recording at 120 BPM with more than 64 s in it, following the present.
class GuldTimelineExport : public GuldTimelineTest
{
protected:
    juce::File folder;

    void SetUp() override
    {
        GuldTimelineTest::SetUp();
        guldtest::makeRing (recorder, 5 * 60 * 48000, 48000.0);
        recorder.bpm = 120.0;
        guldtest::captureFrames (recorder, 0, 3500000);
        build();
        timeline->timerCallback();
        folder = platform::userMusicFolder().getChildFile ("Zandrek").getChildFile ("DRAVEL GULD");
    }
    void TearDown() override { platform::userMusicFolder().getChildFile ("Zandrek").deleteRecursively(); }

    void clickWav (juce::Point<int> down, juce::Point<int> up)
    {
        juce::Component& b = timeline->getWavButton();
        b.mouseDown (mouseAt (b, down, down));
        if (up != down)
            b.mouseDrag (mouseAt (b, up, down));
        b.mouseUp (mouseAt (b, up, down));
    }
};

TEST_F (GuldTimelineExport, AClickSavesTheSelectionIntoTheMusicFolderAndSaysSo)
{
    clickWav ({ 20, 10 }, { 24, 13 }); // 5 pixels still count as a click
    // Read before the slow checks below: the message shows for a few seconds only.
    const auto status = timeline->statusText (juce::Time::getMillisecondCounter());
    const auto files = guldtest::filesIn (folder);
    ASSERT_EQ (files.size(), 1);
    const auto file = files[0];
    EXPECT_TRUE (file.getFileName().matchesWildcard ("DRAVEL GULD 20*.wav", false)) << file.getFileName();
    EXPECT_EQ (file.getFileName().length(), juce::String ("DRAVEL GULD 2025-01-31 21.05.09.wav").length());
    guldtest::expectWavOf (file, recorder, 3500000 - 3072000, 3072000);
    EXPECT_EQ (status, "Sparad: " + file.getFileName());
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], file);

    // Released outside the button: no click, no file.
    file.deleteFile();
    clickWav ({ 20, 20 }, { 20, 24 });
    EXPECT_TRUE (guldtest::filesIn (folder).isEmpty());

    // A click without a drag in the lanes leaves an empty selection: no file, no message.
    timeline->flash ({}, 0);
    press ({ 300, 60 });
    clickWav ({ 20, 10 }, { 20, 10 });
    EXPECT_TRUE (guldtest::filesIn (folder).isEmpty());
    EXPECT_EQ (revealed.size(), 1);
    EXPECT_TRUE (timeline->statusText (juce::Time::getMillisecondCounter()).startsWith (utf8 ("alltid på")));
}

TEST_F (GuldTimelineExport, ADragWritesTheFileAndHandsItToTheDragWithoutAMessage)
{
    juce::Array<juce::File> dragged;
    std::function<void()> finish;
    auto& b = timeline->getWavButton();
    b.startDrag = [&] (const juce::File& f, std::function<void()> finished) {
        dragged.add (f);
        finish = std::move (finished);
        return true;
    };

    const juce::Point<int> down { 20, 10 };
    juce::Component& pressed = b;
    pressed.mouseDown (mouseAt (b, down, down));
    b.mouseDrag (mouseAt (b, { 25, 10 }, down)); // 5: not yet a drag
    EXPECT_TRUE (dragged.isEmpty());
    b.mouseDrag (mouseAt (b, { 26, 10 }, down));
    b.mouseDrag (mouseAt (b, { 40, 10 }, down)); // further moves belong to the same drag
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_TRUE (b.isDragging());
    EXPECT_TRUE (dragged[0].isAChildOf (folder));
    guldtest::expectWavOf (dragged[0], recorder, 3500000 - 3072000, 3072000);

    finish();
    EXPECT_FALSE (b.isDragging());
    b.mouseUp (mouseAt (b, { 40, 10 }, down));
    EXPECT_TRUE (revealed.isEmpty());
    EXPECT_TRUE (timeline->statusText (juce::Time::getMillisecondCounter()).startsWith (utf8 ("alltid på")));

    // Nothing to write: no drag starts.
    press ({ 300, 60 });
    pressed.mouseDown (mouseAt (b, down, down));
    b.mouseDrag (mouseAt (b, { 60, 10 }, down));
    EXPECT_EQ (dragged.size(), 1);
    EXPECT_FALSE (b.isDragging());
}

TEST_F (GuldTimelineExport, AFolderThatCannotBeMadeGivesAShortReasonAndNoFile)
{
    const auto zandrek = platform::userMusicFolder().getChildFile ("Zandrek");
    zandrek.deleteRecursively();
    ASSERT_TRUE (zandrek.create()); // a plain file where the folder belongs
    clickWav ({ 20, 10 }, { 20, 10 });
    EXPECT_TRUE (revealed.isEmpty());
    const auto status = timeline->statusText (juce::Time::getMillisecondCounter());
    EXPECT_FALSE (status.startsWith (utf8 ("alltid på")));
    EXPECT_FALSE (status.startsWith ("Sparad"));
    EXPECT_TRUE (zandrek.existsAsFile());

    // The recording is still whole: once the folder can be made the export succeeds.
    zandrek.deleteFile();
    clickWav ({ 20, 10 }, { 20, 10 });
    EXPECT_EQ (revealed.size(), 1);
}

// Recall selects from the chosen bookmark to the present.
TEST_F (GuldTimelineTest, RecallPicksTheLatestBookmarkInTheSelection)
{
    recorder.capacity = 856 * 1024;
    recorder.written = 500000;
    build();

    // Selections by lane pixel: one pixel is 1024 frames.
    constexpr uint64_t px = 1024;
    struct Case
    {
        std::vector<std::optional<uint64_t>> marks;
        int from, to;
        int chosen; // −1: no call
    };
    const std::vector<Case> cases {
        { { 100 * px, 300 * px, 200 * px }, 0, 400, 1 },
        { { 300 * px, 100 * px, 300 * px }, 0, 400, 0 },      // a tie: the lower index
        { { 100 * px, 300 * px, 120 * px }, 0, 150, 2 },      // 300 lies outside
        { { 150 * px, 100 * px }, 0, 150, 0 },                // both ends belong to the selection
        { { 100 * px, 300 * px, std::nullopt }, 200, 250, 1 }, // none inside: the latest of all
        { { std::nullopt, std::nullopt }, 0, 400, -1 },
        { {}, 0, 400, -1 },
    };
    for (const auto& c : cases)
    {
        int called = -1;
        timeline->bookmarkCount = static_cast<int> (c.marks.size());
        timeline->bookmarkAt = [&c] (int i) { return c.marks[static_cast<size_t> (i)]; };
        timeline->onRecall = [&called] (int i) { called = i; };
        timeline->flash ({}, 0);
        press ({ 10 + c.from, 60 });
        dragTo ({ 10 + c.to, 60 }, { 10 + c.from, 60 });
        ASSERT_EQ (timeline->selection().end, static_cast<uint64_t> (c.to) * px);
        timeline->getRecallButton().onClick();
        EXPECT_EQ (called, c.chosen) << c.from << " " << c.to;
        const auto shown = timeline->statusText (juce::Time::getMillisecondCounter());
        if (c.chosen >= 0)
        {
            EXPECT_EQ (timeline->selection().first, *c.marks[static_cast<size_t> (c.chosen)]);
            EXPECT_EQ (timeline->selection().end, 500000u);
            EXPECT_FALSE (timeline->isFollowing());
            EXPECT_EQ (shown, utf8 ("Markerat från bokmärket till nu"));
        }
        else
            EXPECT_EQ (timeline->selection().end, static_cast<uint64_t> (c.to) * px);
    }

    // With no bookmarks at all the button says how to set one.
    build();
    timeline->getRecallButton().onClick();
    EXPECT_TRUE (timeline->statusText (juce::Time::getMillisecondCounter()).startsWith (utf8 ("Inga bokmärken än")));
}
TEST_F (GuldTimelineTest, DravelsMainContentShowsItAtTheBottomWithWavOnly)
{
    DravelProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.3f * std::sin (0.05f * static_cast<float> (block * 512 + i + 7 * c)));
        p.processBlock (buffer, midi);
    }

    DravelContent content (p);
    content.setBounds (0, 0, 900, 680);
    trb::GuldTimeline* shown = nullptr;
    for (auto* child : content.getChildren())
        if (auto* t = dynamic_cast<trb::GuldTimeline*> (child))
            shown = t;
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (12, 574, 876, 100));
    EXPECT_EQ (shown->productName, "DRAVEL");
    EXPECT_FALSE (shown->getMidiButton().isVisible());
    EXPECT_EQ (shown->getWavButton().getX(), 768);
    EXPECT_EQ (shown->getBookmarkButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0x406FD3E8));

    // It exports the processor's own recording.
    shown->timerCallback();
    const auto file = shown->getWavButton().makeFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("DRAVEL GULD "));
    guldtest::expectWavOf (file, p.recorder(), 0, 40 * 512);
    platform::userMusicFolder().getChildFile ("Zandrek").deleteRecursively();
}
} // namespace

// A mark lives while the recording holds its frame: lapped or cleared, it goes.
TEST (GuldBookmarks, KeepOnlyWhatTheRecordingHolds)
{
    trb::GuldBookmarks marks;
    for (uint64_t at : { 100u, 5000u, 9000u })
        marks.add (at);
    struct Case
    {
        uint64_t oldest, written;
        int left;
        bool dropped;
    };
    for (const auto& c : { Case { 0, 9000, 3, false }, Case { 100, 9500, 3, false }, Case { 101, 9500, 2, true },
                           Case { 101, 8999, 1, true }, Case { 0, 0, 0, true } })
    {
        EXPECT_EQ (marks.keepWithin (c.oldest, c.written), c.dropped) << c.oldest << " " << c.written;
        EXPECT_EQ (marks.count(), c.left);
    }
    EXPECT_EQ (marks.at (0), std::nullopt);

    for (uint64_t i = 0; i < trb::GuldBookmarks::maxMarks + 3; ++i)
        marks.add (i);
    EXPECT_EQ (marks.count(), static_cast<int> (trb::GuldBookmarks::maxMarks));
    EXPECT_EQ (marks.at (0), std::optional<uint64_t> (3)); // the oldest went first
}
