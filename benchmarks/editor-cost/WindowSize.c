/* Finds a top-level X window by name and prints or sets its size; a new size also moves it to the screen's
   top left corner, so that all of it is on screen.
   Usage: WindowSize <name> [width height]; prints "<id> <width> <height>" of the window afterwards. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Window findNamed (Display* display, Window parent, const char* name)
{
    // The window's name may be a UTF8_STRING, which XFetchName refuses: compare the property's bytes.
    XTextProperty title;

    if (XGetWMName (display, parent, &title) != 0 && title.value != NULL)
    {
        const int matches = strlen (name) == title.nitems && memcmp (title.value, name, title.nitems) == 0;
        XFree (title.value);

        XWindowAttributes attributes;
        if (matches && XGetWindowAttributes (display, parent, &attributes) && attributes.map_state == IsViewable)
            return parent;
    }

    Window root, parentOfParent, *children = NULL;
    unsigned int numChildren = 0;
    Window found = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren && found == 0; ++i)
            found = findNamed (display, children[i], name);

        if (children != NULL)
            XFree (children);
    }

    return found;
}

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        fprintf (stderr, "usage: %s <name> [width height]\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "WindowSize: no X display\n");
        return 1;
    }

    const Window window = findNamed (display, DefaultRootWindow (display), argv[1]);

    if (window == 0)
    {
        XCloseDisplay (display);
        return 1;
    }

    if (argc == 4)
    {
        XMoveResizeWindow (display, window, 0, 0, (unsigned) atoi (argv[2]), (unsigned) atoi (argv[3]));
        XSync (display, False);
        usleep (300000);
    }

    XWindowAttributes attributes;
    XGetWindowAttributes (display, window, &attributes);
    printf ("0x%lx %d %d\n", (unsigned long) window, attributes.width, attributes.height);
    XCloseDisplay (display);
    return 0;
}
