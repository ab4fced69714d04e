// Prepares the private X display for the window's tests. A bare X server
// runs no window manager, so the atoms a window manager creates (its
// protocols, a window's state) do not exist yet. JUCE looks them up without
// creating them and then sets window properties with the missing ones; X
// refuses those requests and Xlib ends the program. The tests create the
// atoms as a window manager would, before JUCE opens the display, and keep
// their connection open: an X server that loses its last client resets and
// forgets them.
#include <X11/Xlib.h>

#include <initializer_list>

bool prepareTestDisplay()
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    return true;
}
