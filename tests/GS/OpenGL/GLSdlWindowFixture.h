// A 320 x 240 SDL window under the private Xvfb, with the WindowInfo the
// bridge would hand the GL code for it.
#pragma once

#include "HostNativeWindow.h"
#include "WindowInfo.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <cstdint>

// The window's pixels as the X server holds them, 0x00RRGGBB, top row first
// (GLSdlWindowPixels.cpp: X11's macros stay out of the tests' headers).
std::vector<uint32_t> WindowPixels(const WindowInfo& wi, int width = 320, int height = 240);

class GLSdlWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL's probe of the display (a fresh X connection per test) has been
        // seen to fail on a loaded machine right after the previous test's
        // SDL_Quit: a few tries a moment apart.
        bool initialised = false;
        for (int attempt = 0; attempt < 5 && !initialised; ++attempt) {
            initialised = SDL_Init(SDL_INIT_VIDEO);
            if (!initialised)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(initialised) << SDL_GetError();
        window = SDL_CreateWindow("gl window test", 320, 240, 0);
        ASSERT_TRUE(window) << SDL_GetError();
        void* display = nullptr;
        std::uint64_t x11Window = 0;
        ASSERT_TRUE(kelvanegs::x11WindowOf(window, &display, &x11Window));
        wi.type = WindowInfo::Other;
        wi.displayConnection = display;
        wi.windowHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(x11Window));
        wi.surfaceWidth = 320;
        wi.surfaceHeight = 240;
    }
    void TearDown() override
    {
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    SDL_Window* window = nullptr;
    WindowInfo wi;
};
