/*
 * Gives the renderer an OpenGL context through WGL, drawing to a window or, with no window, to a
 * 1x1 pbuffer held by a hidden window. Creation runs in a fixed order: a device context with a
 * pixel format, then a legacy context made current so that glad can load the WGL extensions, then
 * a core context that replaces the legacy one. The device context can be swapped for another while
 * the rendering context lives on, which works because the pixel format chosen first is reused. The
 * glad entry points and flags are shared by the whole process, whereas being current is a
 * per-thread state.
 */
#include "GLContextWGL.h"

#include "EmuLog.h"
#include "Error.h"
#include "GSLog.h"

#include <fmt/format.h>

namespace {

constexpr wchar_t kPBufferWindowClass[] = L"ContextWGLPBuffer";

// Registered once per process and kept: every surfaceless context's hidden
// window is of this class.
bool s_pbufferClassRegistered = false;

// glad's WGL loader callback.
GLADapiproc LoadWglProcAddress(const char* name)
{
    return reinterpret_cast<GLADapiproc>(wglGetProcAddress(name));
}

bool LoadWgl(HDC dc)
{
    return gladLoadWGL(dc, LoadWglProcAddress) != 0;
}

// Call this straight after the Win32 call that failed: the error code is read here, and another
// API call in between could replace it.
void AssignLastWin32Error(Error* error, std::string_view prefix)
{
    Error::assignWin32Prefixed(error, prefix, GetLastError());
}

} // namespace

GLContextWGL::~GLContextWGL()
{
    DestroyHandles();
}

std::unique_ptr<GLContext> GLContextWGL::Create(const WindowInfo& wi, std::span<const Version> versions, Error* error)
{
    std::unique_ptr<GLContextWGL> context(new GLContextWGL(wi));
    if (!context->CreateAnyContext(versions, error))
        return nullptr;  // the destructor releases whatever was made
    return context;
}

// Needs a current context, since wglGetProcAddress looks names up through it. A core GL 1.1 name
// such as glClear typically gets null there and is then found in opengl32.dll; a name neither
// knows comes back as null.
void* GLContextWGL::LoadProcAddress(const char* name)
{
    PROC proc = wglGetProcAddress(name);
    // Some drivers answer 1, 2, 3 or -1 for a name they do not know; GL 1.1
    // entry points come only from opengl32.dll itself.
    const intptr_t value = reinterpret_cast<intptr_t>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1)
        proc = GetProcAddress(GetModuleHandleW(L"opengl32.dll"), name);
    return reinterpret_cast<void*>(proc);
}

// On success the caller owns the returned device context and has to release it against the same
// window. On failure it is released here and null is returned.
HDC GLContextWGL::InitPixelFormat(HWND window, Error* error)
{
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    // 24 is the sum of the three 8-bit colour channels. Alpha, depth and stencil stay at zero from
    // the initialiser, so none of them is requested.
    descriptor.cColorBits = 24;
    descriptor.cRedBits = 8;
    descriptor.cGreenBits = 8;
    descriptor.cBlueBits = 8;
    descriptor.iLayerType = PFD_MAIN_PLANE;

    HDC dc = GetDC(window);
    if (!dc) {
        AssignLastWin32Error(error, "GetDC() failed: ");
        return nullptr;
    }
    // Every later surface of this context takes the format of the first, so
    // the rendering context stays usable on it.
    if (!m_pixelFormat) {
        const int format = ChoosePixelFormat(dc, &descriptor);
        if (format == 0) {
            // The error is recorded before ReleaseDC, which could overwrite the last-error code.
            AssignLastWin32Error(error, "ChoosePixelFormat() failed: ");
            ReleaseDC(window, dc);
            return nullptr;
        }
        m_pixelFormat = format;
    }
    // Windows lets a window's pixel format be set only once; setting the same index again
    // succeeds, but a different one fails. The index selects the format here, not the descriptor.
    if (!SetPixelFormat(dc, *m_pixelFormat, &descriptor)) {
        AssignLastWin32Error(error, "SetPixelFormat() failed: ");
        ReleaseDC(window, dc);
        return nullptr;
    }
    return dc;
}

bool GLContextWGL::CreateSurface(Error* error)
{
    if (m_wi.type == WindowInfo::Win32) {
        m_dc = InitPixelFormat(static_cast<HWND>(m_wi.windowHandle), error);
        return m_dc != nullptr;
    }
    return CreatePBuffer(error);
}

bool GLContextWGL::CreateAnyContext(std::span<const Version> versions, Error* error)
{
    // The legacy context must come first, because CreateVersionedContext depends on the extension
    // flags loaded through it.
    if (!CreateSurface(error) || !CreateLegacyContext(nullptr, true, error))
        return false;
    // The caller's order is the order of preference. With 4.6 then 4.3, a driver that refuses 4.6
    // leaves the legacy context current, 4.3 is tried from there, and the first success ends the
    // loop. An empty list fails even though the legacy context works.
    for (const Version& version : versions) {
        if (CreateVersionedContext(version, nullptr, true, error)) {
            m_version = version;
            return true;
        }
    }
    Error::assignText(error, "Failed to create any contexts.");
    return false;
}

bool GLContextWGL::CreateLegacyContext(HGLRC share, bool makeCurrent, Error* error)
{
    // Stored in the member at once, so that if a later step fails the destructor still deletes it.
    m_rc = wglCreateContext(m_dc);
    if (!m_rc) {
        AssignLastWin32Error(error, "wglCreateContext() failed: ");
        return false;
    }
    if (makeCurrent) {
        if (!wglMakeCurrent(m_dc, m_rc)) {
            AssignLastWin32Error(error, "wglMakeCurrent() failed: ");
            return false;
        }
        // wglCreateContextAttribsARB is an extension: only a current
        // context can look it up.
        if (!LoadWgl(m_dc)) {
            Error::assignText(error, "Loading GLAD WGL functions failed");
            return false;
        }
    }
    if (share && !wglShareLists(share, m_rc)) {
        AssignLastWin32Error(error, "wglShareLists() failed: ");
        return false;
    }
    return true;
}

// Replaces m_rc with a core context on m_dc. It can return false without filling in the error,
// when the driver merely refuses the version, so callers supply their own text.
bool GLContextWGL::CreateVersionedContext(Version version, HGLRC share, bool makeCurrent, Error* error)
{
    if (!GLAD_WGL_ARB_create_context) {
        Error::assignText(error, "Missing GLAD_WGL_ARB_create_context.");
        return false;
    }
    // Name and value pairs, ended by a zero name.
    const int attributes[] = {
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        WGL_CONTEXT_MAJOR_VERSION_ARB, version.major,
        WGL_CONTEXT_MINOR_VERSION_ARB, version.minor,
        WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
        0, 0,
    };
    // A version the driver refuses is not an error: the next one is tried.
    HGLRC context = wglCreateContextAttribsARB(m_dc, share, attributes);
    if (!context)
        return false;

    // Only a context that already holds a legacy one enters this block. A new shared context has
    // no m_rc, so the calling thread's current context is left alone.
    if (m_rc) {
        if (!wglMakeCurrent(m_dc, makeCurrent ? context : nullptr)) {
            AssignLastWin32Error(error, "wglMakeCurrent() failed: ");
            wglDeleteContext(context);
            return false;
        }
        // The WGL entry points may belong to the context they were looked
        // up through.
        if (makeCurrent && !LoadWgl(m_dc)) {
            GSErrorPrintf("Loading GLAD WGL functions failed");
            // Back on the legacy context, so the next version starts from
            // where this one did and the new context does not outlive it.
            wglMakeCurrent(m_dc, m_rc);
            wglDeleteContext(context);
            return false;
        }
        // The old context goes last, once the new one is current and its functions are loaded;
        // until then it is what a failure falls back on.
        wglDeleteContext(m_rc);
    }
    m_rc = context;
    return true;
}

// Fills in m_dc and the three pbuffer members only at the very end. Each earlier failure frees its
// own locals, so ReleaseSurface never meets a half-built pbuffer.
bool GLContextWGL::CreatePBuffer(Error* error)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!s_pbufferClassRegistered) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kPBufferWindowClass;
        if (!RegisterClassExW(&windowClass)) {
            Error::assignText(error, "(ContextWGL::CreatePBuffer) RegisterClassExW() failed");
            return false;
        }
        s_pbufferClassRegistered = true;
    }

    // Zero-sized and never shown: the window exists to supply a device context on which the pixel
    // format can be set.
    HWND window = CreateWindowExW(0, kPBufferWindowClass, kPBufferWindowClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window) {
        Error::assignText(error, "(ContextWGL::CreatePBuffer) CreateWindowEx() failed");
        return false;
    }
    HDC windowDC = InitPixelFormat(window, error);
    if (!windowDC) {
        DestroyWindow(window);
        return false;
    }

    // The pbuffer functions are WGL extensions: before any context of this
    // process loaded them, a throwaway one on the hidden window does.
    HGLRC temporary = nullptr;
    // Captures by reference, so it sees the throwaway context if one is created further down. That
    // context is detached before deletion, and the device context is released before its window is
    // destroyed.
    const auto cleanUp = [&] {
        if (temporary) {
            wglMakeCurrent(windowDC, nullptr);
            wglDeleteContext(temporary);
        }
        ReleaseDC(window, windowDC);
        DestroyWindow(window);
    };
    if (!GLAD_WGL_ARB_pbuffer) {
        temporary = wglCreateContext(windowDC);
        if (!temporary || !wglMakeCurrent(windowDC, temporary)) {
            Error::assignText(error, "Failed to create temporary context to load WGL for pbuffer.");
            cleanUp();
            return false;
        }
        const bool loaded = LoadWgl(windowDC);
        if (!loaded)
            GSErrorPrintf("Loading GLAD WGL functions failed");
        if (!loaded || !GLAD_WGL_ARB_pbuffer) {
            Error::assignText(error, "Missing WGL_ARB_pbuffer");
            cleanUp();
            return false;
        }
    }

    // InitPixelFormat above records one whenever it succeeds.
    if (!m_pixelFormat) {
        Error::assignText(error, "Has pixel format for pbuffer");
        cleanUp();
        return false;
    }
    const int attributes[] = {0, 0};
    HPBUFFERARB pbuffer = wglCreatePbufferARB(windowDC, *m_pixelFormat, 1, 1, attributes);
    if (!pbuffer) {
        Error::assignText(error, "(ContextWGL::CreatePBuffer) wglCreatePbufferARB() failed");
        cleanUp();
        return false;
    }
    HDC pbufferDC = wglGetPbufferDCARB(pbuffer);
    if (!pbufferDC) {
        Error::assignText(error, "(ContextWGL::CreatePbuffer) wglGetPbufferDCARB() failed");
        wglDestroyPbufferARB(pbuffer);
        cleanUp();
        return false;
    }

    // Only the throwaway context goes on success. The window and its device context are kept with
    // the pbuffer and pass to the members below, so cleanUp must not run here.
    if (temporary) {
        wglMakeCurrent(windowDC, nullptr);
        wglDeleteContext(temporary);
    }
    m_pbufferWindow = window;
    m_pbufferWindowDC = windowDC;
    m_pbuffer = pbuffer;
    m_dc = pbufferDC;
    return true;
}

void GLContextWGL::ReleaseSurface()
{
    // The pbuffer's device context is given back before the pbuffer is destroyed, and the hidden
    // window goes last. A plain window is not owned, so only its device context is released.
    if (m_pbuffer) {
        wglReleasePbufferDCARB(m_pbuffer, m_dc);
        wglDestroyPbufferARB(m_pbuffer);
        ReleaseDC(m_pbufferWindow, m_pbufferWindowDC);
        DestroyWindow(m_pbufferWindow);
        m_pbuffer = nullptr;
        m_pbufferWindowDC = nullptr;
        m_pbufferWindow = nullptr;
    } else if (m_dc) {
        ReleaseDC(static_cast<HWND>(m_wi.windowHandle), m_dc);
    }
    // Cleared so that a second call, such as the destructor's after a failed ChangeSurface, finds
    // nothing to release.
    m_dc = nullptr;
}

void GLContextWGL::DestroyHandles()
{
    if (m_rc) {
        // The context is detached while m_dc is still valid, hence before ReleaseSurface. The test
        // covers the calling thread only, so the context must not be current on another thread
        // when it is destroyed.
        if (wglGetCurrentContext() == m_rc)
            wglMakeCurrent(m_dc, nullptr);
        wglDeleteContext(m_rc);
        m_rc = nullptr;
    }
    ReleaseSurface();
}

bool GLContextWGL::ChangeSurface(const WindowInfo& wi)
{
    const bool wasCurrent = IsCurrent();
    // Must run before m_wi is replaced, because it releases the device context against the old
    // window handle.
    ReleaseSurface();
    m_wi = wi;

    Error error;
    bool created = false;
    if (m_wi.type == WindowInfo::Surfaceless) {
        created = CreatePBuffer(&error);
    } else if (m_wi.type == WindowInfo::Win32) {
        m_dc = InitPixelFormat(static_cast<HWND>(m_wi.windowHandle), &error);
        created = m_dc != nullptr;
    } else {
        Error::assignString(&error, fmt::format("Unknown window info type {}", m_wi.type));
    }
    if (!created) {
        GSErrorPrintf("%s", fmt::format("Failed to change surface: {}", error.description()).c_str());
        // m_rc survives this failure but m_dc is null, so the context has no surface until a later
        // call succeeds.
        return false;
    }
    // The rendering context is still bound to the released device context, so it has to be bound
    // again to the new one.
    if (wasCurrent && !wglMakeCurrent(m_dc, m_rc)) {
        Error::assignWin32(&error, GetLastError());
        GSErrorPrintf("%s",
                      fmt::format("Failed to make context current again after surface change: {}", error.description())
                          .c_str());
        return false;
    }
    return true;
}

// The requested size is ignored in favour of the window's real client area. If that cannot be
// read, as with a window already destroyed, both dimensions become 0.
void GLContextWGL::ResizeSurface(uint32_t, uint32_t)
{
    RECT client = {};
    if (GetClientRect(static_cast<HWND>(m_wi.windowHandle), &client)) {
        m_wi.surfaceWidth = static_cast<uint32_t>(client.right - client.left);
        m_wi.surfaceHeight = static_cast<uint32_t>(client.bottom - client.top);
    } else {
        m_wi.surfaceWidth = 0;
        m_wi.surfaceHeight = 0;
    }
}

bool GLContextWGL::SwapBuffers()
{
    // The leading :: picks the Win32 function; without it the name would resolve to this method.
    return ::SwapBuffers(m_dc) != FALSE;
}

bool GLContextWGL::IsCurrent()
{
    // Without the null test, an object with no context would count as current on a thread that has
    // none, since both handles would be null.
    return m_rc && wglGetCurrentContext() == m_rc;
}

bool GLContextWGL::MakeCurrent()
{
    if (wglMakeCurrent(m_dc, m_rc))
        return true;
    EmuLog::writeFmt(1, kLogColourError, "wglMakeCurrent() failed: {}", GetLastError());
    return false;
}

bool GLContextWGL::ReleaseCurrent()
{
    return wglMakeCurrent(m_dc, nullptr) != FALSE;
}

bool GLContextWGL::HasAdaptiveSwapInterval() const
{
    // The tear extension is what permits negative intervals: -1 syncs to the display but lets a
    // late frame swap immediately. It extends swap_control, so both are required.
    return GLAD_WGL_EXT_swap_control && GLAD_WGL_EXT_swap_control_tear;
}

bool GLContextWGL::SetSwapInterval(int32_t interval)
{
    // The flag guards the call, as the function pointer is loaded only when the extension is
    // present. The interval applies to the calling thread's current context, so make this one
    // current first.
    if (!GLAD_WGL_EXT_swap_control)
        return false;
    return wglSwapIntervalEXT(interval) != FALSE;
}

std::unique_ptr<GLContext> GLContextWGL::CreateSharedContext(const WindowInfo& wi, Error* error)
{
    // The new object gets its own surface and picks its own pixel format, and shares objects with
    // m_rc at the version CreateAnyContext settled on.
    std::unique_ptr<GLContextWGL> context(new GLContextWGL(wi));
    if (!context->CreateSurface(error))
        return nullptr;
    // Not made current: the caller decides on which thread it is used.
    if (!context->CreateVersionedContext(m_version, m_rc, false, error)) {
        // Fills in a message only when the driver refused the version silently; a more specific
        // error is kept.
        if (error && !error->isValid())
            Error::assignText(error, "Failed to create a shared context.");
        return nullptr;
    }
    context->m_version = m_version;
    return context;
}
