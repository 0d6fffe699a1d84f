#pragma once
// Without a window manager the framework's window code asks for atoms that do
// not exist (its window-border query, for one); the requests fail harmlessly,
// but Xlib's default handler would end the test program. Hosts install a
// handler of their own; so does a test that puts a window on a bare X server.

#if defined(__linux__)
 #include <X11/Xlib.h>

struct QuietXErrors
{
    XErrorHandler previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    QuietXErrors() = default;
    ~QuietXErrors() { XSetErrorHandler (previous); }
    QuietXErrors (const QuietXErrors&) = delete;
    QuietXErrors& operator= (const QuietXErrors&) = delete;
};
#else
struct QuietXErrors
{
};
#endif
