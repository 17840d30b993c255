// The one GL context the OpenGL device owns: its surface, presentation, swap
// interval and the entry points of its driver, and the function that makes it
// and loads every GL entry point through glad.
#pragma once

#include "WindowInfo.h"

#include <cstdint>
#include <memory>

class Error;

class GLContext {
public:
    struct Version {
        int32_t major = 0;
        int32_t minor = 0;
    };

    explicit GLContext(const WindowInfo& wi) : m_wi(wi) {}
    virtual ~GLContext() = default;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    const WindowInfo& GetWindowInfo() const { return m_wi; }
    // {0, 0} until a context exists.
    Version GetVersion() const { return m_version; }

    virtual void* LoadProcAddress(const char* name) = 0;
    virtual bool ChangeSurface(const WindowInfo& wi) = 0;
    // The size arguments are not used: the surface reports its own size.
    virtual void ResizeSurface(uint32_t width, uint32_t height) = 0;
    virtual bool SwapBuffers() = 0;
    // A swap whose frame may reach the window only at ShowSwappedFrame, the
    // default surface left as drawn until then: a software driver's read-back
    // of the window waits for the frame's last passes, which can instead run
    // while the next frame is built.
    virtual bool SwapBuffersLater() { return SwapBuffers(); }
    // Shows the frame SwapBuffersLater left; call it before anything draws
    // into the default surface again. With whenDrawn, only once the frame's
    // passes are done. False when the swap fails.
    virtual bool ShowSwappedFrame(bool /*whenDrawn*/ = false) { return true; }
    virtual bool IsCurrent() = 0;
    virtual bool MakeCurrent() = 0;
    virtual bool ReleaseCurrent() = 0;
    virtual bool HasAdaptiveSwapInterval() const = 0;
    virtual bool SetSwapInterval(int32_t interval) = 0;
    virtual std::unique_ptr<GLContext> CreateSharedContext(const WindowInfo& wi, Error* error) = 0;

protected:
    WindowInfo m_wi;
    Version m_version;
};

// Newest first; the first the driver makes is kept.
inline constexpr GLContext::Version kGLContextVersions[] = {
    {4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3},
};

// A core-profile context of the newest version in kGLContextVersions, current
// on the calling thread, with every GL entry point and extension flag loaded.
std::unique_ptr<GLContext> CreateGLContextAndLoadGlad(const WindowInfo& wi, Error* error);
