// SDL3's window calls on SDL2: windows created by size alone, parent and modal
// windows, and true on success.
#pragma once

#include <SDL.h>

namespace lyr_sdl3 {

// Where a window keeps the parent SDL_SetWindowModal makes it modal for.
inline constexpr const char* kWindowParentKey = "lyr_sdl3.parent";

// SDL3 opens a window where the system likes it; its fullscreen flag is the
// desktop-sized fullscreen of SDL2.
inline SDL_Window* CreateWindow(const char* title, int w, int h, Uint64 flags)
{
    Uint32 sdl2Flags = static_cast<Uint32>(flags);
    if (sdl2Flags & SDL_WINDOW_FULLSCREEN)
        sdl2Flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    return ::SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, sdl2Flags);
}

// SDL2 has no parent windows of its own: the parent is remembered until the
// window is made modal, which SDL2 does for a given parent.
inline bool SetWindowParent(SDL_Window* window, SDL_Window* parent)
{
    if (!window)
        return false;
    ::SDL_SetWindowData(window, kWindowParentKey, parent);
    return true;
}

inline bool SetWindowModal(SDL_Window* window, bool modal)
{
    if (!window)
        return false;
    auto* parent = static_cast<SDL_Window*>(::SDL_GetWindowData(window, kWindowParentKey));
    if (!modal || !parent)
        return !modal;
    return ::SDL_SetWindowModalFor(window, parent) == 0;
}

inline bool RaiseWindow(SDL_Window* window)
{
    if (!window)
        return false;
    ::SDL_RaiseWindow(window);
    return true;
}

inline bool UpdateWindowSurface(SDL_Window* window)
{
    return ::SDL_UpdateWindowSurface(window) == 0;
}

} // namespace lyr_sdl3

#define SDL_CreateWindow lyr_sdl3::CreateWindow
#define SDL_SetWindowParent lyr_sdl3::SetWindowParent
#define SDL_SetWindowModal lyr_sdl3::SetWindowModal
#define SDL_RaiseWindow lyr_sdl3::RaiseWindow
#define SDL_UpdateWindowSurface lyr_sdl3::UpdateWindowSurface
