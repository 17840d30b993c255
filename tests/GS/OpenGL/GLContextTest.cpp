/*
 * Creates EGL contexts without a window and checks which version comes out, how failures are
 * reported and what two contexts share. The first test goes through CreateGLContextAndLoadGlad,
 * because it calls GL functions itself; the others call GLContextEGL::Create and stay with the
 * context's own methods. Creation failures arrive in an Error, while a failed surface change has
 * no Error to fill and is looked for in the captured log.
 */
#include "GLContextEGL.h"

#include "EmuLog.h"
#include "Error.h"
#include "GLTestSupport.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

TEST(GLContext, SurfacelessContextIsTheNewestTheDriverMakes)
{
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(WindowInfo{}, &error);
    ASSERT_TRUE(context) << error.description();
    EXPECT_TRUE(context->IsCurrent());
    // llvmpipe refuses 4.6 and makes 4.5 with the reset notification.
    EXPECT_EQ(context->GetVersion().major, GLVersion(glGetString(GL_VERSION)).major);
    EXPECT_EQ(context->GetVersion().minor, GLVersion(glGetString(GL_VERSION)).minor);
    EXPECT_TRUE(GLAD_GL_VERSION_3_3);
    // The cast is unchecked and relies on the factory having made an EGL context here.
    EXPECT_TRUE(static_cast<GLContextEGL*>(context.get())->HasResetNotification());
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_CORE_PROFILE_BIT);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_NE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT, 0);
}

TEST(GLContext, VersionListIsWalkedInOrder)
{
    struct Case {
        std::vector<GLContext::Version> versions;
        GLContext::Version expected;  // {0, 0}: none made
    };
    // 9.9 and 8.0 are versions the driver is expected to refuse. The first row shows that order
    // decides and not the highest number: 9.9 fails, 3.3 is made, and 4.5 behind it is not tried.
    // The last row runs out of versions, which is the error case.
    const Case cases[] = {
        {{{9, 9}, {3, 3}, {4, 5}}, {3, 3}},
        {{{9, 9}, {4, 5}}, {4, 5}},
        {{{9, 9}, {8, 0}}, {0, 0}},
    };
    for (const Case& c : cases) {
        Error error;
        std::unique_ptr<GLContext> context = GLContextEGL::Create(WindowInfo{}, c.versions, &error);
        // An expected major of 0 marks a list from which no context can come, so there is no
        // version to compare.
        if (c.expected.major == 0) {
            EXPECT_FALSE(context);
            EXPECT_EQ(error.description(), "Failed to create any contexts.");
            continue;
        }
        ASSERT_TRUE(context) << error.description();
        EXPECT_EQ(context->GetVersion().major, c.expected.major);
        EXPECT_EQ(context->GetVersion().minor, c.expected.minor);
    }
}

TEST(GLContext, SecondSurfacelessContextSharesTheDisplay)
{
    Error error;
    auto first = GLContextEGL::Create(WindowInfo{}, kGLContextVersions, &error);
    auto second = GLContextEGL::Create(WindowInfo{}, kGLContextVersions, &error);
    ASSERT_TRUE(first && second) << error.description();
    auto* a = static_cast<GLContextEGL*>(first.get());
    auto* b = static_cast<GLContextEGL*>(second.get());
    EXPECT_EQ(a->GetDisplay(), b->GetDisplay());
    EXPECT_NE(a->GetEGLContext(), b->GetEGLContext());
    // The first one going must not end the display under the second.
    first.reset();
    // Making the second context current needs a live display, so this fails if the first context's
    // destructor terminated the display they share.
    EXPECT_TRUE(second->MakeCurrent());
    EXPECT_TRUE(second->IsCurrent());
    auto shared = second->CreateSharedContext(WindowInfo{}, &error);
    ASSERT_TRUE(shared) << error.description();
    // Creating a shared context must leave the calling thread's current context alone.
    EXPECT_FALSE(shared->IsCurrent());
    EXPECT_EQ(shared->GetVersion().major, second->GetVersion().major);
}

TEST(GLContext, UnknownWindowTypeIsRefused)
{
    WindowInfo wi;
    wi.type = 7;
    Error error;
    EXPECT_FALSE(GLContextEGL::Create(wi, kGLContextVersions, &error));
    EXPECT_EQ(error.description(), "Unknown window info type 7");

    // The same unknown type is now given to a working context, where the refusal shows as a false
    // return and a log line.
    auto context = GLContextEGL::Create(WindowInfo{}, kGLContextVersions, &error);
    ASSERT_TRUE(context);
    LogCapture log;
    EXPECT_FALSE(context->ChangeSurface(wi));
    EXPECT_TRUE(log.contains("Failed to change surface: Unknown window info type 7")) << log.text();
}

TEST(GLContext, SurfacelessSizeAndSwap)
{
    auto context = GLContextEGL::Create(WindowInfo{}, kGLContextVersions, nullptr);
    ASSERT_TRUE(context);
    // Without a surface there is nothing to resize: the requested 640 x 480 is dropped and the
    // recorded size stays 0 x 0.
    context->ResizeSurface(640, 480);
    EXPECT_EQ(context->GetWindowInfo().surfaceWidth, 0u);
    EXPECT_EQ(context->GetWindowInfo().surfaceHeight, 0u);
    EXPECT_TRUE(context->SwapBuffers());
    EXPECT_FALSE(context->HasAdaptiveSwapInterval());
    EXPECT_TRUE(context->ReleaseCurrent());
    EXPECT_FALSE(context->IsCurrent());
}

} // namespace
