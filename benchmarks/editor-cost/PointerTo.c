/* Puts the X pointer at a point of the screen, as a user's mouse resting there.
   Usage: PointerTo <x> <y> */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s <x> <y>\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "PointerTo: no X display\n");
        return 1;
    }

    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, atoi (argv[1]), atoi (argv[2]));
    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
