/*
 * Creates OpenGL 4.5 core contexts through EGL, either without a window or drawing to an X11
 * window, and saves and restores whichever context is current. Both factories load EGL, pick a
 * display, then let CreateContext initialise it and choose a config before any surface is made. A
 * factory that fails part-way returns null, and the destructor releases what had been built by
 * then. The surfaceless factory leaves its context current, while the window one leaves that to
 * its caller.
 */
#include "LayerEgl.h"

#include <cstring>
#include <vector>

namespace {

bool HasExtension(const char* list, const char* name)
{
    // EGL implementations without client extensions return null when queried with no display.
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    // Only a whole space-separated word counts: searching for "A_b" in "A_b_c A_b" rejects the
    // first hit, which is followed by '_', and accepts the second.
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

EGLDisplay PlatformDisplay(EGLenum platform, void* native)
{
    if (auto core = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay")))
        return core(platform, native, nullptr);
    if (auto ext = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT")))
        return ext(platform, native, nullptr);
    return EGL_NO_DISPLAY;
}

} // namespace

bool LayerLoadEgl()
{
    // The static runs the load once, so a failure is remembered too and later calls do not retry.
    static const bool loaded = gladLoaderLoadEGL(EGL_NO_DISPLAY) != 0;
    return loaded;
}

std::unique_ptr<LayerOwnContext> LayerOwnContext::CreateSurfaceless()
{
    if (!LayerLoadEgl())
        return nullptr;
    std::unique_ptr<LayerOwnContext> made(new LayerOwnContext());
    if (HasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
        made->m_display = PlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (made->m_display == EGL_NO_DISPLAY)
        made->m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (made->m_display == EGL_NO_DISPLAY || !made->CreateContext(EGL_PBUFFER_BIT))
        return nullptr;
    // The flag is meaningful only after CreateContext has reloaded glad for this display. Without
    // the extension a context needs some surface to become current, hence the 1x1 pbuffer.
    if (!GLAD_EGL_KHR_surfaceless_context) {
        const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        made->m_surface = eglCreatePbufferSurface(made->m_display, made->m_config, pbuffer);
        if (made->m_surface == EGL_NO_SURFACE)
            return nullptr;
    }
    return made->MakeCurrent() ? std::move(made) : nullptr;
}

std::unique_ptr<LayerOwnContext> LayerOwnContext::CreateForX11Window(void* display, unsigned long window)
{
    if (!LayerLoadEgl() || !display)
        return nullptr;
    std::unique_ptr<LayerOwnContext> made(new LayerOwnContext());
    made->m_display = PlatformDisplay(EGL_PLATFORM_X11_KHR, display);
    if (made->m_display == EGL_NO_DISPLAY || !made->CreateContext(EGL_WINDOW_BIT))
        return nullptr;
    // On the X11 platform EGL expects a pointer to the window ID, not the ID itself.
    made->m_surface = eglCreatePlatformWindowSurface(made->m_display, made->m_config, &window, nullptr);
    if (made->m_surface == EGL_NO_SURFACE)
        return nullptr;
    return made;
}

bool LayerOwnContext::CreateContext(EGLint surfaceType)
{
    if (!eglInitialize(m_display, nullptr, nullptr)) {
        // Clearing the display makes the destructor return early, as nothing exists on it yet.
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    // The second load, now with an initialised display, picks up that display's version and
    // extensions.
    gladLoaderLoadEGL(m_display);
    const EGLint attributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                                 EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig can succeed with zero matches, so count is checked too. The API must be
    // bound before eglCreateContext, which otherwise creates an OpenGL ES context.
    if (!eglChooseConfig(m_display, attributes, &m_config, 1, &count) || count == 0 || !eglBindAPI(EGL_OPENGL_API))
        return false;
    const EGLint version[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, version);
    return m_context != EGL_NO_CONTEXT;
}

LayerOwnContext::~LayerOwnContext()
{
    if (m_display == EGL_NO_DISPLAY)
        return;
    // EGL defers destroying a context that is still current, so it is released first.
    if (eglGetCurrentContext() == m_context && m_context != EGL_NO_CONTEXT)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
    if (m_context != EGL_NO_CONTEXT)
        eglDestroyContext(m_display, m_context);
    // The display stays initialised: other contexts of the process (the
    // OpenGL device's) may share it, and eglTerminate would end theirs.
}

LayerCurrentEgl LayerCurrentEgl::Save()
{
    if (!LayerLoadEgl())
        return {};
    // Before any display is initialised glad has loaded EGL 1.0 only, and
    // eglGetCurrentContext is 1.4's.
    auto currentContext = eglGetCurrentContext ? eglGetCurrentContext
                                               : reinterpret_cast<PFNEGLGETCURRENTCONTEXTPROC>(
                                                     eglGetProcAddress("eglGetCurrentContext"));
    return {eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentSurface(EGL_READ),
            currentContext ? currentContext() : EGL_NO_CONTEXT};
}

bool LayerCurrentEgl::Restore() const
{
    // With nothing saved, the current binding is left as it is.
    if (context == EGL_NO_CONTEXT)
        return false;
    return eglMakeCurrent(display, draw, read, context) == EGL_TRUE;
}
