// The system window behind an SDL window, as the GS renderer takes it. Kept
// apart from the SDL layer: the X11 headers it needs define names (Status,
// None, ...) that clash with ordinary code.
#pragma once

#include <SDL3/SDL.h>
#include <cstdint>
#include <stdexcept>

namespace kelvanegs {

// The X11 display and window; false on other drivers (offscreen, dummy),
// where the window has no system surface.
bool x11WindowOf(SDL_Window* window, void** display, std::uint64_t* x11Window);

// Lets a lost connection to the X11 display end the run instead of the
// process: Xlib's own way out calls exit() while the game thread runs. An
// Xlib call that finds the connection lost on the calling thread throws
// X11ConnectionLost unless one was thrown already (the run is ending, maybe
// in a destructor); x11ConnectionLost answers true from then on.
struct X11ConnectionLost : std::runtime_error {
    X11ConnectionLost();
};
// A main thread that does not come back from a lost display ends the process
// from the watch, after beforeExit (which may be null).
void watchX11Connection(void* display, void (*beforeExit)());
// Before the display closes: its socket is no longer watched.
void unwatchX11Connection();
bool x11ConnectionLost();
// At a point where the run may end (a device about to be made on the
// display): throws X11ConnectionLost when the connection is lost, asking the
// socket itself, since its watch looks only every so often.
void throwIfX11ConnectionLost(void* display);

} // namespace kelvanegs
