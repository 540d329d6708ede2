/*
 * Drives another application's windows from a test through a plain Xlib connection. A search walks
 * the window tree from the root and yields a window id, with 0 for no match; that id is then
 * passed to the size, colour and close operations. All of them share the one connection opened by
 * the constructor and closed by the destructor. Only the search checks that the connection exists,
 * so the others need isOpen() to be true first.
 */
#include "X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unordered_set>

namespace Tolvane::StandaloneTesting
{
namespace
{
Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}

// A window may go away between listing it and asking for its name: that is no reason to end the test run.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

X11Session::X11Session() : display (XOpenDisplay (nullptr))
{
    // The handler holds for the whole process, not just this connection. Xlib's default handler
    // would print the error and exit, whereas with this one the failed call simply reports failure
    // to its caller.
    XSetErrorHandler (ignoreXError);

    // JUCE only looks these atoms up, never creates them; on a bare server a window manager has not yet
    // done so either, and the application would not recognise the close request.
    if (display != nullptr)
        for (const auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW" })
            XInternAtom (asDisplay (display), atom, False);
}

X11Session::~X11Session()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

unsigned long X11Session::findViewableWindow (const std::string& title, long processId) const
{
    // The search begins with the root's children, so the root window itself is never returned.
    return display != nullptr ? findIn (DefaultRootWindow (asDisplay (display)), title, processId) : 0;
}

// Gives 0 when the window has no usable _NET_WM_PID, which never equals the non-zero id that
// findIn compares it with.
long X11Session::processOf (unsigned long window) const
{
    auto* dpy           = asDisplay (display);
    Atom type           = 0;
    int format          = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid            = 0;

    if (XGetWindowProperty (dpy, window, XInternAtom (dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                            &format, &count, &remaining, &data)
            == Success
        && data != nullptr)
    {
        // Xlib hands back format 32 items as an array of long, even where long has 64 bits, so the
        // value is read as a long and not as a 32-bit integer.
        if (count == 1 && format == 32)
            pid = *reinterpret_cast<long*> (data);
        XFree (data);
    }

    return pid;
}

// Depth-first search: each child is tested before its own descendants, and the first match ends
// the loops at every level. Descending matters because a window manager may wrap an application's
// window in a frame, which puts it deeper than the root's children.
unsigned long X11Session::findIn (unsigned long parent, const std::string& title, long processId) const
{
    auto* dpy           = asDisplay (display);
    Window root         = 0;
    Window parentWindow = 0;
    Window* children    = nullptr;
    unsigned int count  = 0;

    if (XQueryTree (dpy, parent, &root, &parentWindow, &children, &count) == 0)
        return 0;

    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // JUCE writes WM_NAME as UTF8_STRING, which XFetchName refuses: compare the property's bytes.
        XTextProperty name {};
        XWindowAttributes attributes {};

        if (XGetWMName (dpy, children[i], &name) != 0 && name.value != nullptr)
        {
            // The length comes from the property's item count, so the comparison doesn't depend on
            // a terminator.
            const std::string windowTitle (reinterpret_cast<const char*> (name.value), name.nitems);
            if (windowTitle == title && XGetWindowAttributes (dpy, children[i], &attributes) != 0
                && attributes.map_state == IsViewable && (processId == 0 || processOf (children[i]) == processId))
                found = children[i];

            XFree (name.value);
        }

        if (found == 0)
            found = findIn (children[i], title, processId);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

void X11Session::getSize (unsigned long window, int& width, int& height) const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (asDisplay (display), window, &attributes);
    width  = attributes.width;
    height = attributes.height;
}

int X11Session::countDistinctColoursInLowerHalf (unsigned long window) const
{
    int width = 0, height = 0;
    getSize (window, width, height);

    // For an odd height the extra row goes to the lower half: a height of 5 gives top = 2 and
    // reads 3 rows.
    const auto top = height / 2;
    auto* image = XGetImage (asDisplay (display), window, 0, top, (unsigned int) width, (unsigned int) (height - top),
                             AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;

    std::unordered_set<unsigned long> colours;
    for (int y = 0; y < height - top; ++y)
        for (int x = 0; x < width; ++x)
            colours.insert (XGetPixel (image, x, y));

    XDestroyImage (image);
    return (int) colours.size();
}

bool X11Session::requestClose (unsigned long window) const
{
    auto* dpy = asDisplay (display);

    XEvent event {};
    event.xclient.type         = ClientMessage;
    event.xclient.window       = window;
    event.xclient.message_type = XInternAtom (dpy, "WM_PROTOCOLS", False);
    event.xclient.format       = 32;
    event.xclient.data.l[0]    = (long) XInternAtom (dpy, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1]    = CurrentTime;

    // With an empty event mask the server delivers the event to the client that created the
    // window. A true result means only that the event was sent, not that the window has closed.
    const auto sent = XSendEvent (dpy, window, False, NoEventMask, &event) != 0;
    // Xlib buffers requests, so without the flush the message could stay in this process while the
    // test waits for the window to close.
    XFlush (dpy);
    return sent;
}
} // namespace Tolvane::StandaloneTesting
