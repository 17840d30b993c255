/*
 * Runs an OpenGL context on EGL, either for an X11 window or with no window at all. Creation opens
 * the display, makes a surface, tries the versions in order and makes the first context current;
 * only then can the driver be asked whether it renders in software. If it does, the window surface
 * gives way to a pbuffer, and each swap reads its pixels into an X shared-memory image. Such a
 * swap can be split: SwapBuffersLater leaves the frame in the pbuffer behind a fence, and
 * ShowSwappedFrame sends it. Contexts on the same display share it through a user count.
 */
#include "GLContextEGL.h"

#include "EmuLog.h"
#include "Error.h"
#include "GSLog.h"
#include "SoftwareGLDriver.h"

#include <fmt/format.h>
#include <glad/gl.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// EGL keeps one display per platform and native display, and eglTerminate ends
// it for every context on it: a second context reuses the display, and the
// last one to go terminates it.
struct DisplayUse {
    EGLDisplay display;
    // Counts the contexts holding the display; the entry is erased when it reaches 0.
    int users;
};
// No lock guards this list, so contexts have to be created and destroyed one at a time.
std::vector<DisplayUse> s_displayUses;

// Called once for each successful eglInitialize. EGL does not count repeated initialisations
// itself, so the count has to be kept here.
void AddDisplayUser(EGLDisplay display)
{
    for (DisplayUse& use : s_displayUses) {
        if (use.display == display) {
            use.users++;
            return;
        }
    }
    s_displayUses.push_back({display, 1});
}

// With two contexts on a display the count goes from 2 to 1 and nothing ends; the second call
// reaches 0 and terminates it. A display not in the list is ignored.
void RemoveDisplayUser(EGLDisplay display)
{
    for (size_t i = 0; i < s_displayUses.size(); i++) {
        if (s_displayUses[i].display != display)
            continue;
        if (--s_displayUses[i].users == 0) {
            eglTerminate(display);
            s_displayUses.erase(s_displayUses.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// Finds a whole name in a space-separated list. A plain substring search would find
// "EGL_EXT_platform" inside "EGL_EXT_platform_base"; the checks on both neighbouring characters
// rule that out.
bool HasExtension(const char* list, const char* name)
{
    // eglQueryString gives null for EGL_NO_DISPLAY where client extensions are not supported,
    // which counts as an empty list.
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    }
    return false;
}

// glad's EGL loader needs a display to see EGL 1.5; before there is one it
// loads the 1.0 functions, which are enough to reach eglGetPlatformDisplay.
bool LoadEglClient(Error* error)
{
    // Only success is remembered, so a failed load is tried again by the next context.
    static bool loaded = false;
    if (!loaded && gladLoaderLoadEGL(EGL_NO_DISPLAY) == 0) {
        Error::assignText(error, "Failed to load libEGL");
        return false;
    }
    loaded = true;
    return true;
}

// Prefers the EGL 1.5 function and falls back to the extension's. EGL_NO_DISPLAY comes back if
// neither can be reached or if the one called finds no display.
EGLDisplay GetPlatformDisplay(EGLenum platform, void* nativeDisplay)
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (auto core = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay")))
        return core(platform, nativeDisplay, nullptr);
    if (HasExtension(client, "EGL_EXT_platform_base")) {
        if (auto ext = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT")))
            return ext(platform, nativeDisplay, nullptr);
    }
    return EGL_NO_DISPLAY;
}

// The GL calls of the read-back into the shared image, through EGL: the
// context may be used before glad has loaded anything.
struct ReadBackCalls {
    PFNGLGETSTRINGPROC getString = nullptr;
    // The one optional entry: without it HasGLExtension answers false, and the rows are turned by
    // hand after the read-back.
    PFNGLGETSTRINGIPROC getStringi = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    PFNGLREADPIXELSPROC readPixels = nullptr;
    PFNGLFLUSHPROC flush = nullptr;
    // The three sync calls serve the deferred swap: a fence marks the end of the frame, is polled,
    // and is then deleted.
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
};

// Filled once, on the first call, and shared by all contexts: pointers from eglGetProcAddress do
// not depend on which context is current.
const ReadBackCalls& ReadBack()
{
    static const ReadBackCalls calls = [] {
        ReadBackCalls c;
        c.getString = reinterpret_cast<PFNGLGETSTRINGPROC>(eglGetProcAddress("glGetString"));
        c.getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(eglGetProcAddress("glGetStringi"));
        c.getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(eglGetProcAddress("glGetIntegerv"));
        c.bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        c.bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(eglGetProcAddress("glBindBuffer"));
        c.pixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(eglGetProcAddress("glPixelStorei"));
        c.readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(eglGetProcAddress("glReadPixels"));
        c.flush = reinterpret_cast<PFNGLFLUSHPROC>(eglGetProcAddress("glFlush"));
        c.fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(eglGetProcAddress("glFenceSync"));
        c.clientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(eglGetProcAddress("glClientWaitSync"));
        c.deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(eglGetProcAddress("glDeleteSync"));
        return c;
    }();
    return calls;
}

bool HasReadBackCalls(const ReadBackCalls& c)
{
    return c.getString && c.getIntegerv && c.bindFramebuffer && c.bindBuffer && c.pixelStorei && c.readPixels &&
           c.flush && c.fenceSync && c.clientWaitSync && c.deleteSync;
}

// GL_MESA_pack_invert's pack state (not in our loader's headers).
constexpr GLenum kPackInvertMesa = 0x8758;

// A core context lists its extensions one by one.
bool HasGLExtension(const ReadBackCalls& c, const char* name)
{
    GLint count = 0;
    if (!c.getStringi)
        return false;
    // Needs a current context, as the calls in MoveToSharedMemoryWindow have. The count starts at
    // 0, so a failed query finds nothing.
    c.getIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const GLubyte* e = c.getStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0)
            return true;
    }
    return false;
}

// eglGetError also clears the error, so call this once, straight after the failing call.
// EGL_BAD_MATCH reads "EGL error 0x3009".
std::string EglErrorText()
{
    return fmt::format("EGL error 0x{:X}", static_cast<unsigned>(eglGetError()));
}

} // namespace

GLContextEGL::~GLContextEGL()
{
    DestroyHandles();
}

// On failure the half-made context is destroyed with the unique_ptr, and DestroyHandles releases
// just what had been made by then.
std::unique_ptr<GLContext> GLContextEGL::Create(const WindowInfo& wi, std::span<const Version> versions, Error* error,
                                                bool sharedMemoryWindow)
{
    std::unique_ptr<GLContextEGL> context(new GLContextEGL(wi));
    // Set before the context is made, because MoveToSharedMemoryWindow reads it during creation.
    context->m_sharedMemoryAllowed = sharedMemoryWindow;
    if (!context->CreateAnyContext(versions, error))
        return nullptr;
    return context;
}

// Loads EGL, finds the display for the window type, initialises it and loads EGL again for that
// display. The second load matters: extension flags and later entry points depend on the display.
bool GLContextEGL::OpenDisplay(Error* error)
{
    if (!LoadEglClient(error))
        return false;

    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (m_wi.type == WindowInfo::Surfaceless) {
        if (HasExtension(client, "EGL_MESA_platform_surfaceless"))
            m_display = GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        // Without the surfaceless platform, or when it gives no display, the default display is
        // used.
        if (m_display == EGL_NO_DISPLAY)
            m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    } else if (m_wi.type == WindowInfo::Other) {
        if (!m_wi.displayConnection || !m_wi.windowHandle) {
            Error::assignText(error, "The window info has no X11 display or window");
            return false;
        }
        m_display = GetPlatformDisplay(EGL_PLATFORM_X11_KHR, m_wi.displayConnection);
    } else {
        Error::assignString(error, fmt::format("Unknown window info type {}", m_wi.type));
        return false;
    }
    if (m_display == EGL_NO_DISPLAY) {
        Error::assignString(error, fmt::format("eglGetPlatformDisplay() failed: {}", EglErrorText()));
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(m_display, &major, &minor)) {
        Error::assignString(error, fmt::format("eglInitialize() failed: {}", EglErrorText()));
        // Cleared because no user has been added yet; otherwise DestroyHandles would take one away
        // that belongs to another context.
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    // From here on a failure leaves the display set, and the destructor takes this user off again.
    AddDisplayUser(m_display);
    // The display's own extensions and the EGL 1.5 entry points.
    if (gladLoaderLoadEGL(m_display) == 0) {
        Error::assignText(error, "Loading GLAD EGL functions failed");
        return false;
    }
    // Decides whether a windowless context needs a pbuffer, and whether it can stay current after
    // losing its surface.
    m_surfacelessContext = GLAD_EGL_KHR_surfaceless_context != 0;
    return true;
}

// Makes the surface for m_wi and, on first use, picks m_config, which the context is then created
// with. That is why it runs before context creation. Returning true does not promise a surface: a
// windowless context that can do without one leaves m_surface at EGL_NO_SURFACE.
bool GLContextEGL::CreateSurface(Error* error)
{
    if (m_wi.type == WindowInfo::Other) {
        // The driver is known only once a context is current, so this path serves later surfaces
        // and shared contexts. If it fails, the ordinary window surface is tried.
        if (m_softwareDriver && m_sharedMemoryAllowed && CreateSharedMemorySurface())
            return true;
        // The window's visual decides which configs can draw to it: take the
        // first that makes a surface, and keep it for every later surface.
        EGLint count = 0;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        std::vector<EGLConfig> configs(64);
        // Once a config is chosen it is the only candidate, since the existing context could not
        // be made current on a surface of another.
        if (m_config) {
            configs.assign(1, m_config);
        } else if (!eglChooseConfig(m_display, attributes, configs.data(), static_cast<EGLint>(configs.size()), &count)) {
            count = 0;
        } else {
            configs.resize(static_cast<size_t>(count));
        }
        // For X11, eglCreatePlatformWindowSurface takes a pointer to the window's id, not the id
        // itself, so the id needs a variable of its own.
        unsigned long window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_wi.windowHandle));
        for (EGLConfig config : configs) {
            m_surface = eglCreatePlatformWindowSurface(m_display, config, &window, nullptr);
            if (m_surface != EGL_NO_SURFACE) {
                m_config = config;
                return true;
            }
        }
        Error::assignString(error, fmt::format("eglCreatePlatformWindowSurface() failed: {}", EglErrorText()));
        return false;
    }
    if (!m_config) {
        EGLint count = 0;
        // EGL's default surface type is a window, which the surfaceless
        // platform has none of.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        if (!eglChooseConfig(m_display, attributes, &m_config, 1, &count) || count == 0) {
            // Left null so that a later call chooses again.
            m_config = nullptr;
            Error::assignString(error, fmt::format("eglChooseConfig() found no config: {}", EglErrorText()));
            return false;
        }
    }
    if (m_surfacelessContext)
        return true;
    // The driver insists on a surface, so a 1x1 pbuffer stands in; nothing is presented from it.
    const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, m_config, pbuffer);
    if (m_surface == EGL_NO_SURFACE) {
        Error::assignString(error, fmt::format("eglCreatePbufferSurface() failed: {}", EglErrorText()));
        return false;
    }
    return true;
}

// Makes a pbuffer of m_config, owned by the caller. EGL_NO_SURFACE comes back for a zero size,
// which a window may report, or when the config cannot draw to pbuffers.
EGLSurface GLContextEGL::CreateWindowPbuffer(uint32_t width, uint32_t height)
{
    EGLint types = 0;
    if (width == 0 || height == 0 || !eglGetConfigAttrib(m_display, m_config, EGL_SURFACE_TYPE, &types) ||
        !(types & EGL_PBUFFER_BIT))
        return EGL_NO_SURFACE;
    const EGLint size[] = {EGL_WIDTH, static_cast<EGLint>(width), EGL_HEIGHT, static_cast<EGLint>(height), EGL_NONE};
    return eglCreatePbufferSurface(m_display, m_config, size);
}

// Sets up the pbuffer and the shared-memory window as a pair. Members change only after both
// exist, so on failure the object is as it was and the caller can try another way.
bool GLContextEGL::CreateSharedMemorySurface()
{
    unsigned long window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_wi.windowHandle));
    std::unique_ptr<X11ShmWindow> shm = X11ShmWindow::Create(m_wi.displayConnection, window, [] {
        GSWarningPrintf("GL: the X server refused a shared-memory image; the window is swapped through EGL");
    });
    uint32_t width = 0, height = 0;
    if (!shm || !shm->QueryWindowSize(width, height))
        return false;
    const EGLSurface pbuffer = CreateWindowPbuffer(width, height);
    if (pbuffer == EGL_NO_SURFACE)
        return false;
    m_surface = pbuffer;
    m_shmWindow = std::move(shm);
    m_pbufferWidth = width;
    m_pbufferHeight = height;
    return true;
}

EGLConfig GLContextEGL::ChooseReadBackConfig() const
{
    // Alpha storage: glReadPixels copies a BGRA8 buffer row by row but
    // converts a BGRX8 one pixel by pixel, several times slower.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Null is no failure of the context: the caller goes on with the window's config.
    if (!eglChooseConfig(m_display, attributes, &config, 1, &count) || count == 0)
        return nullptr;
    return config;
}

void GLContextEGL::MoveToSharedMemoryWindow()
{
    // Mesa's own swap is the faster one on a real GPU; a software driver's
    // sends the whole window through the X socket.
    const ReadBackCalls& calls = ReadBack();
    // Must run with the context current, because the renderer's name is read through GL.
    if (m_wi.type != WindowInfo::Other || !m_sharedMemoryAllowed || !HasReadBackCalls(calls))
        return;
    const char* renderer = reinterpret_cast<const char*>(calls.getString(GL_RENDERER));
    m_softwareDriver = SoftwareGLDriver::IsSoftwareRenderer(renderer);
    if (!m_softwareDriver)
        return;
    // EGL makes a context current only on surfaces of its own config: a
    // pbuffer of another config needs a new context, made before anything
    // lives in this one.
    const EGLConfig windowConfig = m_config;
    const EGLContext windowContext = m_context;
    const EGLSurface windowSurface = m_surface;
    const Version version = m_version;
    const bool resetNotification = m_resetNotification;
    const EGLConfig readBackConfig = ChooseReadBackConfig();
    if (readBackConfig && readBackConfig != windowConfig) {
        m_config = readBackConfig;
        m_context = EGL_NO_CONTEXT;
        // Asks for exactly the version the driver has already granted. On success it stores the
        // new context in m_context; on failure m_context stays empty and the window's is put back
        // below.
        if (!CreateVersionedContext(version, EGL_NO_CONTEXT, nullptr))
            m_config = windowConfig;
    }
    if (m_context == EGL_NO_CONTEXT)
        m_context = windowContext;
    // Only detached here, not destroyed: windowSurface still holds it for the way back.
    m_surface = EGL_NO_SURFACE;
    if (CreateSharedMemorySurface() && eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        m_readsTopRowFirst = HasGLExtension(calls, "GL_MESA_pack_invert");
        // The old surface and context go last, when they are no longer current. Destroying a
        // current one would only mark it for deletion.
        eglDestroySurface(m_display, windowSurface);
        if (m_context != windowContext)
            eglDestroyContext(m_display, windowContext);
        return;
    }
    // Back to EGL's own window swap.
    if (m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
    m_shmWindow.reset();
    // The read-back context is dropped only if one was made; otherwise m_context is the window's
    // own and has to live.
    if (m_context != windowContext)
        eglDestroyContext(m_display, m_context);
    m_config = windowConfig;
    m_context = windowContext;
    m_surface = windowSurface;
    m_version = version;
    m_resetNotification = resetNotification;
    // Keeps CreateSurface from trying shared memory again for later surfaces.
    m_softwareDriver = false;
    eglMakeCurrent(m_display, m_surface, m_surface, m_context);
}

// Reads the pbuffer into the shared image and shows it. The context must be current. The bindings
// and pack settings it touches are saved first and put back after, so the renderer's own GL state
// is undisturbed.
bool GLContextEGL::SwapThroughSharedMemory()
{
    const uint32_t width = m_pbufferWidth, height = m_pbufferHeight;
    uint8_t* pixels = m_shmWindow->BeginFrame(width, height);
    // Nothing has been changed in GL yet, so this exit has nothing to restore.
    if (!pixels)
        return false;
    const ReadBackCalls& gl = ReadBack();
    GLint readFramebuffer = 0, packBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, invert = 0;
    gl.getIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    gl.getIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    gl.getIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.getIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    gl.getIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    gl.getIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    if (m_readsTopRowFirst)
        gl.getIntegerv(kPackInvertMesa, &invert);
    // Framebuffer 0 is the default one, here the pbuffer, whatever the renderer had bound for
    // reading.
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // With a pack buffer bound, `pixels` would be taken as an offset into that buffer instead of
    // an address.
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Pixels are 4 bytes, so alignment 4 with row length 0 packs rows without gaps, which the row
    // pitch of width * 4 below relies on.
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.pixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.pixelStorei(GL_PACK_SKIP_ROWS, 0);
    gl.pixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // GL counts rows from the bottom, the X image from the top: Mesa's
    // inverted pack writes them top-down as it copies, a pass over the
    // frame fewer than turning them after.
    if (m_readsTopRowFirst)
        gl.pixelStorei(kPackInvertMesa, GL_TRUE);
    gl.readPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    gl.pixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl.pixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    gl.pixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    gl.pixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    if (m_readsTopRowFirst) {
        gl.pixelStorei(kPackInvertMesa, invert);
    } else {
        const size_t pitch = static_cast<size_t>(width) * 4;
        m_rowSwap.resize(pitch);
        // Swaps rows from both ends inward: with 5 rows, 0 and 4 then 1 and 3 change places and
        // row 2 stays. Height is at least 1, as CreateWindowPbuffer refuses 0, so height - 1 does
        // not wrap.
        for (uint32_t top = 0, bottom = height - 1; top < bottom; top++, bottom--) {
            uint8_t* a = pixels + pitch * top;
            uint8_t* b = pixels + pitch * bottom;
            std::memcpy(m_rowSwap.data(), a, pitch);
            std::memcpy(a, b, pitch);
            std::memcpy(b, m_rowSwap.data(), pitch);
        }
    }
    m_shmWindow->ShowFrame();
    return true;
}

void GLContextEGL::DestroySurface()
{
    // A fence is the context's: it goes with it when this one is not current.
    if (IsCurrent())
        DropSwappedFrameFence();
    m_swappedFrameFence = nullptr;
    // A frame still waiting is dropped here, not shown. A caller who wants it on screen has to
    // call ShowSwappedFrame first, as ResizeSurface does.
    m_swappedFrameWaiting = false;
    m_shmWindow.reset();
    m_pbufferWidth = m_pbufferHeight = 0;
    if (m_surface != EGL_NO_SURFACE) {
        eglDestroySurface(m_display, m_surface);
        m_surface = EGL_NO_SURFACE;
    }
}

bool GLContextEGL::CreateVersionedContext(Version version, EGLContext share, Error* error)
{
    (void)error;  // a refused version is not an error: the next one is tried
    // The bound API is a per-thread setting that starts as OpenGL ES, so without this
    // eglCreateContext would not make a desktop GL context.
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;
    // Lose-context-on-reset first; drivers that refuse it get the same
    // request without it.
    for (const bool reset : {true, false}) {
        std::vector<EGLint> attributes = {
            EGL_CONTEXT_MAJOR_VERSION, version.major,
            EGL_CONTEXT_MINOR_VERSION, version.minor,
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
            EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR,
        };
        if (reset) {
            attributes.push_back(EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY);
            attributes.push_back(EGL_LOSE_CONTEXT_ON_RESET);
        }
        attributes.push_back(EGL_NONE);
        EGLContext context = eglCreateContext(m_display, m_config, share, attributes.data());
        // Members are written only on success. MoveToSharedMemoryWindow depends on that when its
        // second context is refused.
        if (context != EGL_NO_CONTEXT) {
            m_context = context;
            m_version = version;
            // Records which of the two requests the driver accepted.
            m_resetNotification = reset;
            return true;
        }
    }
    return false;
}

bool GLContextEGL::CreateAnyContext(std::span<const Version> versions, Error* error)
{
    if (!OpenDisplay(error) || !CreateSurface(error))
        return false;
    for (const Version& version : versions) {
        if (!CreateVersionedContext(version, EGL_NO_CONTEXT, error))
            continue;
        // A context that exists but cannot be made current ends the search; older versions are not
        // tried. The destructor cleans up.
        if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
            Error::assignString(error, fmt::format("eglMakeCurrent() failed: {}", EglErrorText()));
            return false;
        }
        MoveToSharedMemoryWindow();
        return true;
    }
    Error::assignText(error, "Failed to create any contexts.");
    return false;
}

void GLContextEGL::DestroyHandles()
{
    // No display means that nothing was made, or that this has already run, so a second call is
    // harmless.
    if (m_display == EGL_NO_DISPLAY)
        return;
    // Released first, because EGL only marks a current context for deletion and would keep it
    // alive.
    if (IsCurrent())
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) {
        eglDestroyContext(m_display, m_context);
        m_context = EGL_NO_CONTEXT;
    }
    // The context is gone by now, so DestroySurface does not try to delete the fence, which went
    // with it.
    DestroySurface();
    // Comes last: this may terminate the display, and the calls above still need it.
    RemoveDisplayUser(m_display);
    m_display = EGL_NO_DISPLAY;
}

void* GLContextEGL::LoadProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Moves the context to another window, or to none, keeping its GL objects. The description is
// checked before anything is touched. After that point the old surface is gone, so a later failure
// returns false with m_wi already describing the new window.
bool GLContextEGL::ChangeSurface(const WindowInfo& wi)
{
    // A description this context cannot take leaves the old surface as it
    // was. A context stays on the display it was made on: a window needs the
    // X11 display, which a surfaceless-platform context does not have.
    Error error;
    if (wi.type != WindowInfo::Surfaceless && wi.type != WindowInfo::Other) {
        Error::assignString(&error, fmt::format("Unknown window info type {}", wi.type));
    } else if (wi.type == WindowInfo::Other &&
               (!wi.displayConnection || !wi.windowHandle ||
                GetPlatformDisplay(EGL_PLATFORM_X11_KHR, wi.displayConnection) != m_display)) {
        Error::assignText(&error, "The window is not on the context's display");
    }
    if (error.isValid()) {
        GSErrorPrintf("%s", fmt::format("Failed to change surface: {}", error.description()).c_str());
        return false;
    }

    // Remembered because the context is released next. A context that was not current is left that
    // way.
    const bool wasCurrent = IsCurrent();
    if (wasCurrent)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    DestroySurface();
    // CreateSurface reads m_wi, so this has to come first.
    m_wi = wi;
    if (!CreateSurface(&error)) {
        GSErrorPrintf("%s", fmt::format("Failed to change surface: {}", error.description()).c_str());
        // Still current without a surface where the driver allows it, so
        // the device can release its objects or try another surface.
        if (wasCurrent && m_surfacelessContext)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        return false;
    }
    if (wasCurrent && !eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        GSErrorPrintf("%s",
                      fmt::format("Failed to make context current again after surface change: {}", EglErrorText())
                          .c_str());
        return false;
    }
    return true;
}

void GLContextEGL::ResizeSurface(uint32_t, uint32_t)
{
    if (m_shmWindow) {
        // The new pbuffer starts empty: the frame left in the old one goes
        // out first.
        if (IsCurrent())
            ShowSwappedFrame();
        // A pbuffer keeps its size: a new one for the window's.
        uint32_t width = 0, height = 0;
        // If the window's size cannot be read or has not changed, the present pbuffer stays.
        if (m_shmWindow->QueryWindowSize(width, height) && (width != m_pbufferWidth || height != m_pbufferHeight)) {
            const EGLSurface fresh = CreateWindowPbuffer(width, height);
            // The new pbuffer is made current before the old one is destroyed. If that fails, the
            // new one is thrown away and drawing goes on at the old size.
            if (fresh != EGL_NO_SURFACE && (!IsCurrent() || eglMakeCurrent(m_display, fresh, fresh, m_context))) {
                eglDestroySurface(m_display, m_surface);
                m_surface = fresh;
                m_pbufferWidth = width;
                m_pbufferHeight = height;
            } else if (fresh != EGL_NO_SURFACE) {
                eglDestroySurface(m_display, fresh);
            }
        }
        // Reports the pbuffer's size, which is what gets drawn, even if the window has since
        // become larger or smaller.
        m_wi.surfaceWidth = m_pbufferWidth;
        m_wi.surfaceHeight = m_pbufferHeight;
        return;
    }
    EGLint width = 0;
    EGLint height = 0;
    if (m_wi.type != WindowInfo::Other || m_surface == EGL_NO_SURFACE ||
        !eglQuerySurface(m_display, m_surface, EGL_WIDTH, &width) ||
        !eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &height)) {
        // A size of 0 by 0 stands for no window surface or a failed query; both are reset in case
        // only the first query succeeded.
        width = 0;
        height = 0;
    }
    m_wi.surfaceWidth = static_cast<uint32_t>(width);
    m_wi.surfaceHeight = static_cast<uint32_t>(height);
}

bool GLContextEGL::SwapBuffers()
{
    // This swap takes the place of a deferred one, so a later ShowSwappedFrame has nothing left to
    // show.
    m_swappedFrameWaiting = false;
    DropSwappedFrameFence();
    if (m_shmWindow)
        return SwapThroughSharedMemory();
    // Without a surface there is nothing to present.
    return m_surface == EGL_NO_SURFACE || eglSwapBuffers(m_display, m_surface) == EGL_TRUE;
}

bool GLContextEGL::SwapBuffersLater()
{
    if (!m_shmWindow)
        return SwapBuffers();
    // A frame left waiting is drawn over by now: this one replaces it.
    const ReadBackCalls& gl = ReadBack();
    DropSwappedFrameFence();
    m_swappedFrameWaiting = true;
    // Signals when the commands issued so far are done. If the driver returns no fence,
    // ShowSwappedFrame does not poll and shows the frame at once.
    m_swappedFrameFence = gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sends the fence to the driver. ShowSwappedFrame polls without asking for a flush, so an
    // unsent fence might keep timing out.
    gl.flush();
    return true;
}

bool GLContextEGL::ShowSwappedFrame(bool whenDrawn)
{
    if (!m_swappedFrameWaiting)
        return true;
    // A timeout of 0 only polls. While the frame is unfinished the result is true and the frame
    // stays waiting, so the caller has to ask again. A failed wait falls through and shows it.
    if (whenDrawn && m_swappedFrameFence &&
        ReadBack().clientWaitSync(static_cast<GLsync>(m_swappedFrameFence), 0, 0) == GL_TIMEOUT_EXPIRED)
        return true;
    // Cleared before the swap, so a frame whose swap fails is not tried again.
    m_swappedFrameWaiting = false;
    DropSwappedFrameFence();
    return !m_shmWindow || SwapThroughSharedMemory();
}

// Deleting a sync object is a GL call, so the context must be current whenever a fence is held.
void GLContextEGL::DropSwappedFrameFence()
{
    if (m_swappedFrameFence)
        ReadBack().deleteSync(static_cast<GLsync>(m_swappedFrameFence));
    m_swappedFrameFence = nullptr;
}

// True only for the calling thread; a context current on another thread counts as not current
// here.
bool GLContextEGL::IsCurrent()
{
    return m_context != EGL_NO_CONTEXT && eglGetCurrentContext() == m_context;
}

bool GLContextEGL::MakeCurrent()
{
    // m_surface may be EGL_NO_SURFACE, which works where the driver allows contexts without a
    // surface.
    if (eglMakeCurrent(m_display, m_surface, m_surface, m_context))
        return true;
    const unsigned code = static_cast<unsigned>(eglGetError());
    EmuLog::writeFmt(1, kLogColourError, "eglMakeCurrent() failed: 0x{:X}", code);
    return false;
}

bool GLContextEGL::ReleaseCurrent()
{
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool GLContextEGL::SetSwapInterval(int32_t interval)
{
    // EGL applies the interval to the surface current on the calling thread, so make the context
    // current first and set it again after a surface change.
    return eglSwapInterval(m_display, interval) == EGL_TRUE;
}

// Makes a context on its own surface that shares GL objects with this one. It asks for this
// context's exact version, since the driver has granted that already. The result is not made
// current; that is left to the caller.
std::unique_ptr<GLContext> GLContextEGL::CreateSharedContext(const WindowInfo& wi, Error* error)
{
    std::unique_ptr<GLContextEGL> context(new GLContextEGL(wi));
    // The driver is the same, so what was learned about it is handed over instead of asked again.
    // It has to happen before CreateSurface, which uses the first two to choose between shared
    // memory and a window surface.
    context->m_sharedMemoryAllowed = m_sharedMemoryAllowed;
    context->m_softwareDriver = m_softwareDriver;
    context->m_readsTopRowFirst = m_readsTopRowFirst;
    if (!context->OpenDisplay(error) || !context->CreateSurface(error))
        return nullptr;
    if (!context->CreateVersionedContext(m_version, m_context, error)) {
        Error::assignText(error, "Failed to create a shared context.");
        return nullptr;
    }
    return context;
}
