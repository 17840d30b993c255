// The system window behind an SDL window, as the GS renderer takes it. Kept
// apart from the SDL layer: the X11 headers it needs define names (Status,
// None, ...) that clash with ordinary code.
#pragma once

#include <SDL3/SDL.h>
#include <cstdint>

namespace kelvanegs {

// The X11 display and window; false on other drivers (offscreen, dummy),
// where the window has no system surface.
bool x11WindowOf(SDL_Window* window, void** display, std::uint64_t* x11Window);

} // namespace kelvanegs
