// The GL context on Windows (WGL): on a window's device context for window
// type 1, or on a hidden 1x1 pbuffer for a context without a window.
#pragma once

#include "GLContext.h"

#include <glad/wgl.h>

#include <memory>
#include <optional>
#include <span>

// The constructor is private, so objects come only from the class's own code, and both creating
// methods hand them out as a GLContext pointer.
class GLContextWGL final : public GLContext {
public:
    ~GLContextWGL() override;

    static std::unique_ptr<GLContext> Create(const WindowInfo& wi, std::span<const Version> versions, Error* error);

    void* LoadProcAddress(const char* name) override;
    bool ChangeSurface(const WindowInfo& wi) override;
    void ResizeSurface(uint32_t width, uint32_t height) override;
    bool SwapBuffers() override;
    bool IsCurrent() override;
    bool MakeCurrent() override;
    bool ReleaseCurrent() override;
    bool HasAdaptiveSwapInterval() const override;
    bool SetSwapInterval(int32_t interval) override;
    std::unique_ptr<GLContext> CreateSharedContext(const WindowInfo& wi, Error* error) override;

    HDC GetDeviceContext() const { return m_dc; }
    HGLRC GetRenderContext() const { return m_rc; }
    std::optional<int> GetPixelFormat() const { return m_pixelFormat; }
    // Null for a context on a window.
    HWND GetPBufferWindow() const { return m_pbufferWindow; }
    HPBUFFERARB GetPBuffer() const { return m_pbuffer; }

private:
    // Passes the window info to the base and does nothing more. Every handle still has its null
    // initializer afterwards, so a fresh object cannot be made current until a surface and a
    // context have been created for it.
    explicit GLContextWGL(const WindowInfo& wi) : GLContext(wi) {}

    bool CreateAnyContext(std::span<const Version> versions, Error* error);
    bool CreateSurface(Error* error);
    bool CreatePBuffer(Error* error);
    bool CreateLegacyContext(HGLRC share, bool makeCurrent, Error* error);
    // WGL gives out extension entry points only while some context is current on the thread, and
    // creating a context of a chosen version is itself an extension.
    bool CreateVersionedContext(Version version, HGLRC share, bool makeCurrent, Error* error);
    HDC InitPixelFormat(HWND window, Error* error);
    void ReleaseSurface();
    void DestroyHandles();

    HDC m_dc = nullptr;
    HGLRC m_rc = nullptr;
    // Windows lets a window's pixel format be set only once.
    std::optional<int> m_pixelFormat;
    HWND m_pbufferWindow = nullptr;
    // A pbuffer is created from an existing device context.
    HDC m_pbufferWindowDC = nullptr;
    HPBUFFERARB m_pbuffer = nullptr;
};
