// The GL context on EGL (Mesa): surfaceless (EGL_MESA_platform_surfaceless,
// or a 1x1 pbuffer) for window type 0, an X11 window surface for type 2;
// on a software driver a window-sized pbuffer shown through MIT-SHM.
#pragma once

#include "GLContext.h"
#include "X11ShmWindow.h"

#include <glad/egl.h>

#include <memory>
#include <span>
#include <vector>

class GLContextEGL final : public GLContext {
public:
    ~GLContextEGL() override;

    // sharedMemoryWindow false keeps a software driver on EGL's own window
    // swap too.
    static std::unique_ptr<GLContext> Create(const WindowInfo& wi, std::span<const Version> versions, Error* error,
                                             bool sharedMemoryWindow = true);

    void* LoadProcAddress(const char* name) override;
    bool ChangeSurface(const WindowInfo& wi) override;
    void ResizeSurface(uint32_t width, uint32_t height) override;
    bool SwapBuffers() override;
    bool SwapBuffersLater() override;
    bool ShowSwappedFrame(bool whenDrawn = false) override;
    bool IsCurrent() override;
    bool MakeCurrent() override;
    bool ReleaseCurrent() override;
    bool HasAdaptiveSwapInterval() const override { return false; }
    bool SetSwapInterval(int32_t interval) override;
    std::unique_ptr<GLContext> CreateSharedContext(const WindowInfo& wi, Error* error) override;

    // Whether the context asked for lose-context-on-reset notification and
    // the driver accepted it; the device reads it to notice device loss.
    bool HasResetNotification() const { return m_resetNotification; }
    EGLDisplay GetDisplay() const { return m_display; }
    EGLSurface GetSurface() const { return m_surface; }
    EGLContext GetEGLContext() const { return m_context; }
    // True while the window is shown from the pbuffer through MIT-SHM.
    bool SwapsThroughSharedMemory() const { return m_shmWindow != nullptr; }

private:
    explicit GLContextEGL(const WindowInfo& wi) : GLContext(wi) {}

    bool OpenDisplay(Error* error);
    bool CreateAnyContext(std::span<const Version> versions, Error* error);
    bool CreateVersionedContext(Version version, EGLContext share, Error* error);
    bool CreateSurface(Error* error);
    EGLConfig ChooseReadBackConfig() const;
    bool CreateSharedMemorySurface();
    EGLSurface CreateWindowPbuffer(uint32_t width, uint32_t height);
    void MoveToSharedMemoryWindow();
    bool SwapThroughSharedMemory();
    void DestroySurface();
    void DestroyHandles();

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_resetNotification = false;
    bool m_surfacelessContext = false;  // EGL_KHR_surfaceless_context on m_display
    bool m_sharedMemoryAllowed = true;
    bool m_softwareDriver = false;  // llvmpipe or softpipe, known once a context is current
    std::unique_ptr<X11ShmWindow> m_shmWindow;
    uint32_t m_pbufferWidth = 0;
    uint32_t m_pbufferHeight = 0;
    std::vector<uint8_t> m_rowSwap;
    bool m_readsTopRowFirst = false;  // GL_MESA_pack_invert: the read-back needs no row swap
    bool m_swappedFrameWaiting = false;  // the pbuffer holds a frame not yet shown
    void* m_swappedFrameFence = nullptr;  // GLsync after that frame's passes
    void DropSwappedFrameFence();
};
