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

// SDL3's window sizes: pixel size with true on success, and the display
// scale as the ratio of pixel width to window width (1 when unknown).
inline bool GetWindowSizeInPixels(SDL_Window* window, int* w, int* h)
{
    if (!window)
        return false;
    ::SDL_GetWindowSizeInPixels(window, w, h);
    return true;
}

inline float GetWindowDisplayScale(SDL_Window* window)
{
    if (!window)
        return 0.0f;
    int w = 0, h = 0, pw = 0, ph = 0;
    ::SDL_GetWindowSize(window, &w, &h);
    ::SDL_GetWindowSizeInPixels(window, &pw, &ph);
    return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

// SDL2 applies window changes at once: nothing to wait for.
inline bool SyncWindow(SDL_Window* window) { return window != nullptr; }

// SDL3's fullscreen is the desktop-sized one.
inline bool SetWindowFullscreen(SDL_Window* window, bool fullscreen)
{
    return ::SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

// SDL3 display ids start at 1; 0 means none.
inline Uint32 GetDisplayForWindow(SDL_Window* window)
{
    const int index = ::SDL_GetWindowDisplayIndex(window);
    return index < 0 ? 0u : static_cast<Uint32>(index) + 1u;
}

// The display a window opened at an undefined position lands on: the first.
inline Uint32 GetPrimaryDisplay()
{
    return ::SDL_GetNumVideoDisplays() > 0 ? 1u : 0u;
}

// The display's area less the system's panels and docks.
inline bool GetDisplayUsableBounds(Uint32 displayID, SDL_Rect* rect)
{
    return displayID != 0 && ::SDL_GetDisplayUsableBounds(static_cast<int>(displayID - 1), rect) == 0;
}

// The window frame's sizes; false where the system does not tell (or not yet).
inline bool GetWindowBordersSize(SDL_Window* window, int* top, int* left, int* bottom, int* right)
{
    return window && ::SDL_GetWindowBordersSize(window, top, left, bottom, right) == 0;
}

inline bool SetWindowSize(SDL_Window* window, int w, int h)
{
    if (!window)
        return false;
    ::SDL_SetWindowSize(window, w, h);
    return true;
}

// SDL3's display mode record; SDL2 knows only a whole refresh rate (0 unknown).
struct DisplayMode {
    Uint32 displayID;
    Uint32 format;
    int w;
    int h;
    float pixel_density;
    float refresh_rate;
    int refresh_rate_numerator;
    int refresh_rate_denominator;
};

// The record lives until the next call on this thread, as SDL3's does until
// the modes change.
inline const DisplayMode* GetCurrentDisplayMode(Uint32 displayID)
{
    static thread_local DisplayMode mode;
    ::SDL_DisplayMode sdl2{};
    if (displayID == 0 || ::SDL_GetCurrentDisplayMode(static_cast<int>(displayID - 1), &sdl2) != 0)
        return nullptr;
    mode = {displayID, sdl2.format, sdl2.w, sdl2.h, 1.0f, static_cast<float>(sdl2.refresh_rate),
            sdl2.refresh_rate, sdl2.refresh_rate ? 1 : 0};
    return &mode;
}

inline int GetNumLogicalCPUCores() { return ::SDL_GetCPUCount(); }

} // namespace lyr_sdl3

#define SDL_CreateWindow lyr_sdl3::CreateWindow
#define SDL_SetWindowParent lyr_sdl3::SetWindowParent
#define SDL_SetWindowModal lyr_sdl3::SetWindowModal
#define SDL_RaiseWindow lyr_sdl3::RaiseWindow
#define SDL_UpdateWindowSurface lyr_sdl3::UpdateWindowSurface
#define SDL_GetWindowSizeInPixels lyr_sdl3::GetWindowSizeInPixels
#define SDL_GetWindowDisplayScale lyr_sdl3::GetWindowDisplayScale
#define SDL_SyncWindow lyr_sdl3::SyncWindow
#define SDL_SetWindowFullscreen lyr_sdl3::SetWindowFullscreen
#define SDL_GetDisplayForWindow lyr_sdl3::GetDisplayForWindow
#define SDL_GetCurrentDisplayMode lyr_sdl3::GetCurrentDisplayMode
#define SDL_GetPrimaryDisplay lyr_sdl3::GetPrimaryDisplay
#define SDL_GetDisplayUsableBounds lyr_sdl3::GetDisplayUsableBounds
#define SDL_GetWindowBordersSize lyr_sdl3::GetWindowBordersSize
#define SDL_SetWindowSize lyr_sdl3::SetWindowSize
#define SDL_GetNumLogicalCPUCores lyr_sdl3::GetNumLogicalCPUCores
