// The window description the GS devices receive through the render-window
// hook.
#pragma once

#include <cstdint>

struct WindowInfo {
    enum Type : uint32_t { Surfaceless = 0, Win32 = 1, Other = 2 };

    uint32_t type = Surfaceless;
    void* displayConnection = nullptr;
    void* windowHandle = nullptr;
    void* surfaceHandle = nullptr;
    uint32_t surfaceWidth = 0;
    uint32_t surfaceHeight = 0;
    float surfaceScale = 1.0f;
    float surfaceRefreshRate = 0.0f;
};

static_assert(sizeof(WindowInfo) == 48);
