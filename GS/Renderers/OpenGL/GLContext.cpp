/*
 * Makes a GL context through WGL on Windows or EGL elsewhere, then lets glad look up the GL
 * functions through that same context.
 */
#include "GLContext.h"

#include "Error.h"
#if defined(_WIN32)
#include "GLContextWGL.h"
#else
#include "GLContextEGL.h"
#endif

#include <glad/gl.h>

namespace {

// The context glad's GL loader asks, set only while it runs.
GLContext* s_loadingContext = nullptr;

GLADapiproc LoadGlProcThroughContext(const char* name)
{
    return reinterpret_cast<GLADapiproc>(s_loadingContext->LoadProcAddress(name));
}

} // namespace

std::unique_ptr<GLContext> CreateGLContextAndLoadGlad(const WindowInfo& wi, Error* error)
{
#if defined(_WIN32)
    std::unique_ptr<GLContext> context = GLContextWGL::Create(wi, kGLContextVersions, error);
#else
    std::unique_ptr<GLContext> context = GLContextEGL::Create(wi, kGLContextVersions, error);
#endif
    if (!context)
        return nullptr;
    // glad's callback receives only a name, so the context is passed through this static, and two
    // threads must not load at once.
    s_loadingContext = context.get();
    const int loaded = gladLoadGL(LoadGlProcThroughContext);
    s_loadingContext = nullptr;
    // glad returns 0 on failure; leaving then destroys the new context.
    if (!loaded) {
        Error::assignText(error, "Failed to load GL functions for GLAD");
        return nullptr;
    }
    return context;
}
