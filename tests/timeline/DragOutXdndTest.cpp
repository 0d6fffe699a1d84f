// The WAV button's external drag on X11, end to end: a second client plays
// the receiving application (an XDND-aware window), the pointer is driven
// through the XTEST extension as a user's hand would move it, and the drop
// must deliver the written file's URI. It moves the one pointer of its X
// server, so it runs on a server of its own (the guld_xdnd test starts one
// and sets DRAVEL_OWN_DISPLAY); anywhere else it is skipped.

#include "guld/GuldFiles.h"
#include "timeline/GuldTimeline.h"
#include "platform/MusicFolder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// An XDND target that accepts a copy of text/uri-list and reads the drop.
struct DropTarget
{
    Display* display = XOpenDisplay (nullptr);
    Window window = 0;
    Atom aware = 0, enter = 0, position = 0, status = 0, drop = 0, finished = 0, selection = 0, copy = 0, uriList = 0,
         property = 0;
    bool entered = false, offeredUris = false, dropped = false;
    juce::String received;
    Window source = 0;

    DropTarget (int x, int y)
    {
        if (display == nullptr)
            return;
        auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        aware = atom ("XdndAware");
        enter = atom ("XdndEnter");
        position = atom ("XdndPosition");
        status = atom ("XdndStatus");
        drop = atom ("XdndDrop");
        finished = atom ("XdndFinished");
        selection = atom ("XdndSelection");
        copy = atom ("XdndActionCopy");
        uriList = atom ("text/uri-list");
        property = atom ("DRAVEL_TEST_DROP");

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, 200, 200, 0, 0, 0);
        const long version = 5;
        XChangeProperty (display, window, aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&version), 1);
        XSelectInput (display, window, PropertyChangeMask);
        XMapRaised (display, window);
        XSync (display, False);
    }
    ~DropTarget()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void reply (Atom type, long accept)
    {
        XClientMessageEvent m {};
        m.type = ClientMessage;
        m.display = display;
        m.window = source;
        m.message_type = type;
        m.format = 32;
        m.data.l[0] = static_cast<long> (window);
        m.data.l[1] = accept;
        m.data.l[4] = type == status ? static_cast<long> (copy) : 0;
        if (type == finished)
            m.data.l[2] = static_cast<long> (copy);
        XSendEvent (display, source, False, NoEventMask, reinterpret_cast<XEvent*> (&m));
        XFlush (display);
    }

    void handlePending()
    {
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
            if (e.type == ClientMessage && e.xclient.message_type == enter)
            {
                entered = true;
                source = static_cast<Window> (e.xclient.data.l[0]);
                for (int i = 2; i < 5; ++i)
                    offeredUris = offeredUris || static_cast<Atom> (e.xclient.data.l[i]) == uriList;
            }
            else if (e.type == ClientMessage && e.xclient.message_type == position)
                reply (status, 1);
            else if (e.type == ClientMessage && e.xclient.message_type == drop)
            {
                dropped = true;
                XConvertSelection (display, selection, uriList, property, window, CurrentTime);
                XFlush (display);
            }
            else if (e.type == SelectionNotify && e.xselection.property == property)
            {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty (display, window, property, 0, 65536, True, AnyPropertyType, &type, &format, &items, &after, &data);
                if (data != nullptr)
                {
                    received = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (items));
                    XFree (data);
                }
                reply (finished, 1);
            }
        }
    }
};

// Without a window manager the framework's connection asks for atoms that do
// not exist, which Xlib's default handler would make fatal; those errors are
// harmless and ignored. Errors on the target's own connection are counted.
struct ErrorCount
{
    static inline Display* target = nullptr;
    static inline int count = 0;
    XErrorHandler previous = XSetErrorHandler ([] (Display* d, XErrorEvent*) {
        count += d == target ? 1 : 0;
        return 0;
    });
    ~ErrorCount()
    {
        XSetErrorHandler (previous);
        target = nullptr;
    }
};

TEST (DragOutXdnd, DraggingTheWavButtonDropsTheWrittenFileOnAnotherApplication)
{
    if (std::getenv ("DISPLAY") == nullptr || std::getenv ("DRAVEL_OWN_DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server of its own: run by the guld_xdnd test";
    // The framework's X connection first: it sets up Xlib's thread support,
    // which must come before any other connection is opened.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    const ErrorCount errors;
    DropTarget target (400, 0);
    ErrorCount::target = target.display;
    ASSERT_NE (target.display, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (target.display, &event, &error, &major, &minor))
        GTEST_SKIP() << "the X server has no XTEST";
    unsetenv ("XDG_CONFIG_HOME");

    trb::GuldRecorder recorder;
    guldtest::makeRing (recorder, 256 * 1024, 48000.0);
    recorder.bpm = 120.0;
    guldtest::captureFrames (recorder, 0, 200000);

    trb::GuldTimeline timeline (recorder, trb::GuldPalette {});
    timeline.productName = "DRAVEL";
    timeline.midiEnabled = false;
    timeline.setBounds (0, 0, 376, 100); // the WAV button at (268, 8), 86 × 22
    timeline.timerCallback();
    timeline.addToDesktop (0);
    timeline.setVisible (true);

    auto pump = [&] (int ms) {
        for (int i = 0; i < ms / 10; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            target.handlePending();
        }
    };
    auto moveTo = [&] (int x, int y) {
        XTestFakeMotionEvent (target.display, -1, x, y, CurrentTime);
        XFlush (target.display);
        pump (40);
    };
    pump (300);
    const auto button = timeline.getWavButton().getScreenBounds().getCentre();
    ASSERT_TRUE (timeline.isShowing());

    moveTo (button.x, button.y);
    XTestFakeButtonEvent (target.display, 1, True, CurrentTime);
    pump (60);
    for (int x = button.x + 4; x < 500; x += 12)
        moveTo (x, button.y);
    moveTo (500, 100);
    EXPECT_TRUE (timeline.getWavButton().isDragging());
    XTestFakeButtonEvent (target.display, 1, False, CurrentTime);
    XFlush (target.display);
    for (int i = 0; i < 100 && timeline.getWavButton().isDragging(); ++i)
        pump (20);

    const auto folder = platform::userMusicFolder().getChildFile ("Zandrek").getChildFile ("DRAVEL GULD");
    const auto files = guldtest::filesIn (folder);
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (target.entered);
    EXPECT_TRUE (target.offeredUris);
    EXPECT_TRUE (target.dropped);
    EXPECT_EQ (target.received.trim(), "file://" + files[0].getFullPathName());
    EXPECT_FALSE (timeline.getWavButton().isDragging());
    EXPECT_EQ (ErrorCount::count, 0);
    guldtest::expectWavOf (files[0], recorder, 0, 200000); // less than 32 bars recorded: all of it
    EXPECT_TRUE (timeline.statusText (juce::Time::getMillisecondCounter()).startsWith (juce::String::fromUTF8 ("alltid på")));
    platform::userMusicFolder().getChildFile ("Zandrek").deleteRecursively();
}
} // namespace
