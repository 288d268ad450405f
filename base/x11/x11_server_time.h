// The X server's own clock, for requests that must carry a real time (focus,
// activation): window managers refuse or distrust CurrentTime (0) there.
#pragma once

#include <X11/Xlib.h>

// The server's time now: the time of a PropertyNotify that a zero-length
// change of a private window's property makes (one round trip). Other events
// that arrive meanwhile stay queued for the loop.
Time x11ServerTime(Display* display);
