// Under a private Xvfb (GLWindowUnderXvfb.sh): the GL context on a real SDL
// window, reached through x11WindowOf as the bridge reaches it.
#include "GLContextEGL.h"

#include "Error.h"
#include "GLSdlWindowFixture.h"
#include "GLTestSupport.h"
#include "HostNativeWindow.h"

#include <SDL3/SDL.h>
#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

using GLWindowTest = GLSdlWindowFixture;

uint32_t ClearAndRead(float red, float green, float blue)
{
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint32_t pixel = 0;
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

TEST_F(GLWindowTest, ClearSwapAndReadBack)
{
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(wi, &error);
    ASSERT_TRUE(context) << error.description();
    EXPECT_GE(context->GetVersion().major, 3);
    EXPECT_EQ(ClearAndRead(1.0f, 0.0f, 0.0f), 0xFF0000FFu);
    EXPECT_TRUE(context->SwapBuffers());
    EXPECT_EQ(ClearAndRead(0.0f, 0.0f, 1.0f), 0xFFFF0000u);
    EXPECT_TRUE(context->SwapBuffers());

    EXPECT_TRUE(context->SetSwapInterval(0));
    EXPECT_TRUE(context->SetSwapInterval(1));
    EXPECT_FALSE(context->HasAdaptiveSwapInterval());
}

// A software driver's frames reach the window through a shared-memory image,
// EGL's own swap otherwise: the window shows the same rows either way.
TEST_F(GLWindowTest, SwapShowsTheFrameTopRowFirst)
{
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "EGL swap");
        auto made = GLContextEGL::Create(wi, kGLContextVersions, nullptr, sharedMemory);
        ASSERT_TRUE(made);
        auto* context = static_cast<GLContextEGL*>(made.get());
        EXPECT_EQ(context->SwapsThroughSharedMemory(), sharedMemory);  // llvmpipe
        for (int frame = 0; frame < 2; frame++) {
            const float green = frame == 0 ? 0.0f : 1.0f;
            glClearColor(1.0f, green, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // GL's lower rows: the window's bottom quarter.
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 320, 60);
            glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            ASSERT_TRUE(context->SwapBuffers());
            const std::vector<uint32_t> shown = WindowPixels(wi);
            ASSERT_EQ(shown.size(), 320u * 240u);
            const uint32_t top = frame == 0 ? 0xFF0000u : 0xFFFF00u;
            EXPECT_EQ(shown[10 * 320 + 10], top);
            EXPECT_EQ(shown[179 * 320 + 319], top);
            EXPECT_EQ(shown[180 * 320 + 0], 0x0000FFu);
            EXPECT_EQ(shown[239 * 320 + 300], 0x0000FFu);
            // The swap leaves the pack state as it was: GL's rows bottom-up.
            uint32_t rows[2] = {};
            glReadPixels(10, 59, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, rows);
            EXPECT_EQ(rows[0], 0xFFFF0000u);
            EXPECT_EQ(rows[1], frame == 0 ? 0xFF0000FFu : 0xFF00FFFFu);
        }
    }
}

// A late swap leaves the window as it was until the frame is asked for; EGL's
// own swap shows it at once. A frame drawn over before it was shown is lost:
// the window gets the newer one.
TEST_F(GLWindowTest, LateSwapShowsTheFrameWhenAskedFor)
{
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "EGL swap");
        auto context = GLContextEGL::Create(wi, kGLContextVersions, nullptr, sharedMemory);
        ASSERT_TRUE(context);
        const auto show = [&](float red, float green, float blue) {
            glClearColor(red, green, blue, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            return context->SwapBuffersLater();
        };
        const auto shown = [&] { return WindowPixels(wi).at(120 * 320 + 160); };
        ASSERT_TRUE(show(1.0f, 0.0f, 0.0f));
        ASSERT_TRUE(context->ShowSwappedFrame());
        EXPECT_EQ(shown(), 0xFF0000u);
        ASSERT_TRUE(show(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(shown(), sharedMemory ? 0xFF0000u : 0x00FF00u);
        // Once drawn, an idle moment's show takes it too.
        glFinish();
        ASSERT_TRUE(context->ShowSwappedFrame(true));
        EXPECT_EQ(shown(), 0x00FF00u);
        // Shown once: asking again shows nothing new.
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context->ShowSwappedFrame());
        EXPECT_EQ(shown(), 0x00FF00u);
        ASSERT_TRUE(show(1.0f, 1.0f, 0.0f));
        ASSERT_TRUE(context->SwapBuffers());
        EXPECT_EQ(shown(), 0xFFFF00u);
        ASSERT_TRUE(context->ShowSwappedFrame());
        EXPECT_EQ(shown(), 0xFFFF00u);
    }
}

TEST_F(GLWindowTest, ResizeReadsTheSurface)
{
    auto context = GLContextEGL::Create(wi, kGLContextVersions, nullptr);
    ASSERT_TRUE(context);
    context->ResizeSurface(0, 0);
    EXPECT_EQ(context->GetWindowInfo().surfaceWidth, 320u);
    EXPECT_EQ(context->GetWindowInfo().surfaceHeight, 240u);

    SDL_SetWindowSize(window, 400, 300);
    SDL_PumpEvents();
    // The surface learns the new size of its window at the next swap.
    for (int i = 0; i < 50 && context->GetWindowInfo().surfaceWidth != 400; i++) {
        SDL_Delay(10);
        SDL_PumpEvents();
        context->SwapBuffers();
        context->ResizeSurface(0, 0);
    }
    EXPECT_EQ(context->GetWindowInfo().surfaceWidth, 400u);
    EXPECT_EQ(context->GetWindowInfo().surfaceHeight, 300u);
}

TEST_F(GLWindowTest, WindowToSurfacelessAndBackKeepsTheContext)
{
    auto made = GLContextEGL::Create(wi, kGLContextVersions, nullptr);
    ASSERT_TRUE(made);
    auto* context = static_cast<GLContextEGL*>(made.get());
    const EGLContext handle = context->GetEGLContext();

    ASSERT_TRUE(context->ChangeSurface(WindowInfo{}));
    EXPECT_TRUE(context->IsCurrent());
    EXPECT_EQ(context->GetEGLContext(), handle);
    context->ResizeSurface(0, 0);
    EXPECT_EQ(context->GetWindowInfo().surfaceWidth, 0u);

    ASSERT_TRUE(context->ChangeSurface(wi));
    EXPECT_TRUE(context->IsCurrent());
    EXPECT_EQ(context->GetEGLContext(), handle);
    EXPECT_NE(context->GetSurface(), EGL_NO_SURFACE);
    // Not current before the change: not made current by it.
    ASSERT_TRUE(context->ReleaseCurrent());
    ASSERT_TRUE(context->ChangeSurface(wi));
    EXPECT_FALSE(context->IsCurrent());
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_EQ(ClearAndRead(0.0f, 1.0f, 0.0f), 0xFF00FF00u);
    EXPECT_TRUE(context->SwapBuffers());
}

// A context made surfaceless lives on EGL's surfaceless platform, which has
// no windows: the change is refused and logged before anything is released.
TEST_F(GLWindowTest, SurfacelessPlatformContextRefusesAWindow)
{
    auto context = GLContextEGL::Create(WindowInfo{}, kGLContextVersions, nullptr);
    ASSERT_TRUE(context);
    LogCapture log;
    EXPECT_FALSE(context->ChangeSurface(wi));
    EXPECT_TRUE(log.contains("Failed to change surface: The window is not on the context's display")) << log.text();
    EXPECT_TRUE(context->IsCurrent());
    EXPECT_EQ(context->GetWindowInfo().type, WindowInfo::Surfaceless);
    EXPECT_TRUE(context->ChangeSurface(WindowInfo{}));
    EXPECT_TRUE(context->IsCurrent());
}

} // namespace
