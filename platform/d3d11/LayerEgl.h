// The EGL side of the layer: the device's own surfaceless context when the
// caller has none current, and the window context of a swap chain, which
// lives on the X11 display of its window.
#pragma once

#include <glad/egl.h>

#include <memory>

// Loads the EGL client entry points once; false without libEGL.
bool LayerLoadEgl();

// A core-profile context of GL 4.5 or newer with its surface (none on the
// surfaceless platform, else a 1x1 pbuffer), made current by Create.
class LayerOwnContext {
public:
    static std::unique_ptr<LayerOwnContext> CreateSurfaceless();
    // On the X11 display of a window, drawing to that window.
    static std::unique_ptr<LayerOwnContext> CreateForX11Window(void* display, unsigned long window);
    ~LayerOwnContext();

    bool MakeCurrent() const { return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE; }
    EGLDisplay Display() const { return m_display; }
    EGLSurface Surface() const { return m_surface; }
    EGLContext Context() const { return m_context; }

private:
    LayerOwnContext() = default;
    bool CreateContext(EGLint surfaceType);

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// The EGL context current on this thread and back.
struct LayerCurrentEgl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    static LayerCurrentEgl Save();
    bool Restore() const;
};
