// The WGL context on a real window and on its hidden pbuffer, and every
// failing creation step. Built for Windows and run under Wine: the Win32 and
// WGL calls of the context go through this program's import table, which the
// test points at stand-ins that fail on request and pass through otherwise.
#include "EmuLog.h"
#include "Error.h"
#include "GLContext.h"
#include "GLContextWGL.h"

#include <glad/gl.h>
#include <glad/wgl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- failures on request --------------------------------------------------

enum class Fault {
    GetDC,
    ChoosePixelFormat,
    SetPixelFormat,
    wglCreateContext,
    wglMakeCurrent,            // only calls that make a context current
    RegisterClassExW,
    CreateWindowExW,
    WglExtensionsString,       // wglGetProcAddress has no extension-string function
    wglCreatePbufferARB,
    wglGetPbufferDCARB,
    wglCreateContextAttribsARB,
    GlEntryPoints,             // neither lookup knows any gl* name
    AllWglGetProcAddress,      // wglGetProcAddress knows no name at all
    // Not a fault but the size of g_faults, so it has to stay last. The failure table also uses
    // it, as kNoFault, for rows that arm nothing.
    Count
};

// An armed fault does not wear off: once its passes are used up, each further call fails until
// DisarmAll or a new Arm.
struct FaultState {
    bool armed = false;
    int passes = 0;  // calls that still succeed before the failures start
};
std::array<FaultState, static_cast<size_t>(Fault::Count)> g_faults;

// Replaces whatever state the fault had, including passes left over from an earlier Arm.
void Arm(Fault fault, int passes = 0)
{
    g_faults[static_cast<size_t>(fault)] = {true, passes};
}

void DisarmAll()
{
    g_faults = {};
}

// Asking has a side effect: it uses up one pass. With passes = 1 the first call returns false and
// leaves 0, and later calls return true. A fake must therefore ask once per call, and only for
// calls the fault is meant for, which is why the filters stand to the left of && in the fakes
// below.
bool Fires(Fault fault)
{
    FaultState& state = g_faults[static_cast<size_t>(fault)];
    if (!state.armed)
        return false;
    if (state.passes > 0) {
        state.passes--;
        return false;
    }
    return true;
}

// Extension names wglGetExtensionsString* leaves out.
std::vector<std::string> g_hiddenExtensions;
// 3.3 only: the driver that refuses every newer version.
bool g_onlyCoreThreeThree = false;
// Name and value pairs of the latest wglCreateContextAttribsARB call, without the terminating
// zero.
std::vector<int> g_lastContextAttributes;
// The fixture does not reset these counters. A test either compares against a value it read
// earlier or sets the counter to 0 itself.
int g_contextAttribsCalls = 0;
int g_swapIntervalCalls = 0;
int g_registerClassCalls = 0;
int g_choosePixelFormatCalls = 0;

// ---- the import table -----------------------------------------------------

// Points this program's import of `function` at `replacement`; returns the
// original entry.
void* PatchImport(const char* function, void* replacement)
{
    // A null name gives the executable's own base, so only calls made from this program are
    // redirected. Calls that the system's DLLs make among themselves still reach the real
    // functions.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array has no count; an entry whose Name is 0 ends it.
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
         module++) {
        // Two parallel arrays: the first still holds the imported names after loading, the second
        // holds the resolved addresses that calls go through. They are walked in step, so the
        // index that matches a name is also the slot to change.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            // An import by ordinal carries no name, and its value is not an offset into the image,
            // so it must be skipped before byName is formed.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            // The slots may lie in read-only memory, so the page is made writable for the one
            // store and then gets its old protection back. The last argument of the second call
            // only has to be a valid place to write to.
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), protection, &protection);
            return original;
        }
    }
    // The function is not imported by name; Patch turns this into a failed start of the program.
    return nullptr;
}

// The real functions behind the fakes. The members up to createWindow are filled by PatchImports
// before a test runs. The WGL extension pointers after them stay null until the context looks the
// function up through FakeWglGetProcAddress.
struct RealCalls {
    decltype(&::GetDC) getDC;
    decltype(&::ChoosePixelFormat) choosePixelFormat;
    decltype(&::SetPixelFormat) setPixelFormat;
    decltype(&::wglCreateContext) createContext;
    decltype(&::wglMakeCurrent) makeCurrent;
    decltype(&::wglGetProcAddress) getWglProcAddress;
    decltype(&::GetProcAddress) getProcAddress;
    decltype(&::RegisterClassExW) registerClass;
    decltype(&::CreateWindowExW) createWindow;
    PFNWGLGETEXTENSIONSSTRINGARBPROC extensionsStringARB;
    PFNWGLGETEXTENSIONSSTRINGEXTPROC extensionsStringEXT;
    PFNWGLCREATEPBUFFERARBPROC createPbuffer;
    PFNWGLGETPBUFFERDCARBPROC getPbufferDC;
    PFNWGLCREATECONTEXTATTRIBSARBPROC createContextAttribs;
    PFNWGLSWAPINTERVALEXTPROC swapInterval;
};
RealCalls g_real = {};

// Its value is 2000, which the failure table expects in messages such as "SetPixelFormat() failed:
// Win32 Error 2000: ". Changing it means changing those rows too.
constexpr DWORD kForcedError = ERROR_INVALID_PIXEL_FORMAT;

// Like the other fakes, it sets the last error as well as returning the failure value, because the
// context puts that number in its message: here 1400.
HDC WINAPI FakeGetDC(HWND window)
{
    if (Fires(Fault::GetDC)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return g_real.getDC(window);
}

int WINAPI FakeChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    // Counted before the fault is asked, so refused calls count as well.
    g_choosePixelFormatCalls++;
    if (Fires(Fault::ChoosePixelFormat)) {
        SetLastError(kForcedError);
        return 0;
    }
    return g_real.choosePixelFormat(dc, descriptor);
}

BOOL WINAPI FakeSetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (Fires(Fault::SetPixelFormat)) {
        SetLastError(kForcedError);
        return FALSE;
    }
    return g_real.setPixelFormat(dc, format, descriptor);
}

HGLRC WINAPI FakeWglCreateContext(HDC dc)
{
    if (Fires(Fault::wglCreateContext)) {
        SetLastError(kForcedError);
        return nullptr;
    }
    return g_real.createContext(dc);
}

BOOL WINAPI FakeWglMakeCurrent(HDC dc, HGLRC context)
{
    // Only calls with a context can fail. Releasing with a null context passes through without
    // using up a pass, so cleanup still works while the fault is armed.
    if (context && Fires(Fault::wglMakeCurrent)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return g_real.makeCurrent(dc, context);
}

ATOM WINAPI FakeRegisterClassExW(const WNDCLASSEXW* windowClass)
{
    // Counts failed registrations too; the class registration test relies on seeing 1 after a
    // failure and 2 after the retry.
    g_registerClassCalls++;
    if (Fires(Fault::RegisterClassExW)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return g_real.registerClass(windowClass);
}

HWND WINAPI FakeCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                                int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    // Applies to windows the context creates. The test window is made through g_real and cannot be
    // hit.
    if (Fires(Fault::CreateWindowExW)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return g_real.createWindow(exStyle, className, title, style, x, y, width, height, parent, menu, instance,
                               parameter);
}

// Rebuilds a space-separated list without the hidden names. Whole names are compared, so hiding
// WGL_EXT_swap_control does not also hide WGL_EXT_swap_control_tear. With B hidden, "A B C"
// becomes "A C"; a null list gives an empty string.
std::string WithoutHidden(const char* list)
{
    std::string kept;
    for (const char* at = list ? list : ""; *at;) {
        const char* end = std::strchr(at, ' ');
        const std::string name = end ? std::string(at, end) : std::string(at);
        bool hidden = false;
        for (const std::string& h : g_hiddenExtensions)
            hidden |= h == name;
        if (!hidden && !name.empty())
            kept += (kept.empty() ? "" : " ") + name;
        if (!end)
            break;
        // Steps over the space to the next name. Two spaces in a row give an empty name, which is
        // dropped above.
        at = end + 1;
    }
    return kept;
}

const char* WINAPI FakeExtensionsStringARB(HDC dc)
{
    // Static so that the returned pointer stays valid after the return; the next call overwrites
    // the text.
    static std::string text;
    text = WithoutHidden(g_real.extensionsStringARB(dc));
    return text.c_str();
}

// Filters like the ARB variant, so a hidden extension stays hidden whichever of the two functions
// the loader asks.
const char* WINAPI FakeExtensionsStringEXT()
{
    static std::string text;
    text = WithoutHidden(g_real.extensionsStringEXT());
    return text.c_str();
}

HPBUFFERARB WINAPI FakeCreatePbuffer(HDC dc, int format, int width, int height, const int* attributes)
{
    // The fault is asked first, so a failing case creates no real pbuffer that would need
    // destroying.
    if (Fires(Fault::wglCreatePbufferARB)) {
        SetLastError(kForcedError);
        return nullptr;
    }
    return g_real.createPbuffer(dc, format, width, height, attributes);
}

HDC WINAPI FakeGetPbufferDC(HPBUFFERARB pbuffer)
{
    if (Fires(Fault::wglGetPbufferDCARB)) {
        SetLastError(kForcedError);
        return nullptr;
    }
    return g_real.getPbufferDC(pbuffer);
}

// Records the request, then refuses it if the fault is armed or the version is not the one the
// pretended driver knows. Recording comes first so that refused attempts can be counted and
// inspected as well.
HGLRC WINAPI FakeCreateContextAttribs(HDC dc, HGLRC share, const int* attributes)
{
    g_contextAttribsCalls++;
    g_lastContextAttributes.clear();
    int major = 0, minor = 0;
    // The list is made of name and value pairs and ends at a zero name; a null list counts as
    // empty and leaves the version at 0.0.
    for (const int* at = attributes; at && at[0]; at += 2) {
        g_lastContextAttributes.insert(g_lastContextAttributes.end(), {at[0], at[1]});
        major = at[0] == WGL_CONTEXT_MAJOR_VERSION_ARB ? at[1] : major;
        minor = at[0] == WGL_CONTEXT_MINOR_VERSION_ARB ? at[1] : minor;
    }
    // With g_onlyCoreThreeThree set, 4.3 is refused for its major number and 3.2 for its minor;
    // only 3.3 reaches the driver.
    if (Fires(Fault::wglCreateContextAttribsARB) || (g_onlyCoreThreeThree && (major != 3 || minor != 3))) {
        SetLastError(kForcedError);
        return nullptr;
    }
    return g_real.createContextAttribs(dc, share, attributes);
}

BOOL WINAPI FakeSwapInterval(int interval)
{
    // Lets the tests tell a call that reached WGL from one the context answered by itself.
    g_swapIntervalCalls++;
    return g_real.swapInterval(interval);
}

// WGL names start with 'w' and do not match, so failing the GL entry points leaves the WGL
// functions loadable. An empty name is rejected at its first character.
bool IsGlName(const char* name)
{
    return name[0] == 'g' && name[1] == 'l';
}

// The WGL extension functions the context calls come back as stand-ins; the
// real ones are looked up while the asking context is current.
PROC WINAPI FakeWglGetProcAddress(LPCSTR name)
{
    if (Fires(Fault::AllWglGetProcAddress) || (IsGlName(name) && Fires(Fault::GlEntryPoints)))
        return nullptr;
    // Both variants count as one fault, and each lookup uses a pass. A WGL load that asks for both
    // names therefore takes two passes, which the VersionedWglLoad case depends on.
    const bool extensionsString =
        std::strcmp(name, "wglGetExtensionsStringARB") == 0 || std::strcmp(name, "wglGetExtensionsStringEXT") == 0;
    if (extensionsString && Fires(Fault::WglExtensionsString))
        return nullptr;
    // The real lookup comes before the table, so a function the driver lacks stays missing and is
    // not covered up by a fake.
    PROC real = g_real.getWglProcAddress(name);
    if (!real)
        return nullptr;
    const struct {
        const char* name;
        void** real;
        void* fake;
    } replaced[] = {
        {"wglGetExtensionsStringARB", reinterpret_cast<void**>(&g_real.extensionsStringARB),
         reinterpret_cast<void*>(&FakeExtensionsStringARB)},
        {"wglGetExtensionsStringEXT", reinterpret_cast<void**>(&g_real.extensionsStringEXT),
         reinterpret_cast<void*>(&FakeExtensionsStringEXT)},
        {"wglCreatePbufferARB", reinterpret_cast<void**>(&g_real.createPbuffer),
         reinterpret_cast<void*>(&FakeCreatePbuffer)},
        {"wglGetPbufferDCARB", reinterpret_cast<void**>(&g_real.getPbufferDC),
         reinterpret_cast<void*>(&FakeGetPbufferDC)},
        {"wglCreateContextAttribsARB", reinterpret_cast<void**>(&g_real.createContextAttribs),
         reinterpret_cast<void*>(&FakeCreateContextAttribs)},
        {"wglSwapIntervalEXT", reinterpret_cast<void**>(&g_real.swapInterval),
         reinterpret_cast<void*>(&FakeSwapInterval)},
    };
    // The real pointer is stored again at each lookup, so a fake calls the one found most
    // recently. It is stored before the fake is handed out, so a fake obtained here has something
    // to pass through to.
    for (const auto& r : replaced) {
        if (std::strcmp(name, r.name) == 0) {
            *r.real = reinterpret_cast<void*>(real);
            return reinterpret_cast<PROC>(r.fake);
        }
    }
    return real;
}

// gl* names have to fail here too, or the context's fallback to opengl32.dll would find what
// FakeWglGetProcAddress refused. The range check must come before IsGlName, which reads through
// the pointer.
FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name)
{
    // Names may be ordinals (a pointer value below 64K).
    if (reinterpret_cast<uintptr_t>(name) > 0xFFFF && IsGlName(name) && Fires(Fault::GlEntryPoints))
        return nullptr;
    return g_real.getProcAddress(module, name);
}

// PatchImport changes the slot before *real is stored, and until then the fake would call a null
// pointer. Patching therefore has to finish before anything uses these functions.
template <typename T>
bool Patch(const char* function, T* real, void* fake)
{
    *real = reinterpret_cast<T>(PatchImport(function, fake));
    if (!*real)
        std::fprintf(stderr, "%s is not imported by name\n", function);
    // A null original means the slot was not found, so a test run would go past the fake without
    // noticing.
    return *real != nullptr;
}

// Stops at the first function that cannot be patched; main then exits without running a test,
// since armed faults would have no effect there.
bool PatchImports()
{
    return Patch("GetDC", &g_real.getDC, reinterpret_cast<void*>(&FakeGetDC)) &&
           Patch("ChoosePixelFormat", &g_real.choosePixelFormat, reinterpret_cast<void*>(&FakeChoosePixelFormat)) &&
           Patch("SetPixelFormat", &g_real.setPixelFormat, reinterpret_cast<void*>(&FakeSetPixelFormat)) &&
           Patch("wglCreateContext", &g_real.createContext, reinterpret_cast<void*>(&FakeWglCreateContext)) &&
           Patch("wglMakeCurrent", &g_real.makeCurrent, reinterpret_cast<void*>(&FakeWglMakeCurrent)) &&
           Patch("wglGetProcAddress", &g_real.getWglProcAddress, reinterpret_cast<void*>(&FakeWglGetProcAddress)) &&
           Patch("GetProcAddress", &g_real.getProcAddress, reinterpret_cast<void*>(&FakeGetProcAddress)) &&
           Patch("RegisterClassExW", &g_real.registerClass, reinterpret_cast<void*>(&FakeRegisterClassExW)) &&
           Patch("CreateWindowExW", &g_real.createWindow, reinterpret_cast<void*>(&FakeCreateWindowExW));
}

// ---- the log and the window -----------------------------------------------

std::vector<std::string> g_logLines;

// The text is copied because a view need not outlive the call.
void CaptureLog(int, int, std::string_view text)
{
    g_logLines.emplace_back(text);
}

// Looks for a substring, so prefixes and endings that the log adds do not matter.
bool Logged(const std::string& line)
{
    for (const std::string& l : g_logLines) {
        if (l.find(line) != std::string::npos)
            return true;
    }
    return false;
}

// The size is used in the pixel checks: rows and columns up to 20 and the far corner must lie
// outside the 8 x 8 square.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;
// One window for the whole run, created in main and shared by the tests that draw on a window.
HWND g_window = nullptr;

HWND CreateTestWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // Gives the window a device context of its own, which keeps its state between GetDC calls.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"GLContextWGLTest";
    // Called through g_real so that the test's own class and window neither change the counters
    // nor meet an armed fault. The result is not checked here: without the class the window
    // creation fails, and main checks that.
    g_real.registerClass(&windowClass);
    // A popup: no frame, so the client area is the size asked for.
    return g_real.createWindow(0, L"GLContextWGLTest", L"GLContextWGLTest", WS_POPUP | WS_VISIBLE, 0, 0,
                               kWindowWidth, kWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

WindowInfo WindowSurface()
{
    // The size is left unset; the context takes it from the window.
    WindowInfo wi;
    wi.type = WindowInfo::Win32;
    wi.windowHandle = g_window;
    return wi;
}

WindowInfo NoSurface()
{
    return WindowInfo{};
}

// The cast is unchecked and holds because the contexts in this program are made by the WGL
// implementation.
GLContextWGL& AsWgl(GLContext& context)
{
    return static_cast<GLContextWGL&>(context);
}

std::string ClassName(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    std::string narrow;
    // Narrowing character by character is enough for the ASCII class names compared here.
    for (const wchar_t* c = name; *c; c++)
        narrow += static_cast<char>(*c);
    return narrow;
}

// ---- GL helpers -----------------------------------------------------------

using Rgba = std::array<uint8_t, 4>;
// Channels of only 0 and 255 map to exactly 0.0 and 1.0, so the comparisons need no tolerance.
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};

// Reads from the bound read framebuffer, with y counted from the bottom row. The tests that look
// at the screen through GDI have to turn y around.
Rgba ReadPixel(int x, int y)
{
    Rgba pixel = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // A default surface without alpha reads back opaque.
    return pixel;
}

GLuint Compile(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // An expectation and not an assertion, so a shader that fails to compile marks the test as
    // failed but still gives the caller a name to delete.
    EXPECT_TRUE(ok);
    return shader;
}

// A green triangle over the whole viewport, drawn into the bottom-left
// 8 x 8 pixels of whatever framebuffer is bound.
void DrawSmallGreenSquare()
{
    // The corners (-1,-1), (3,-1) and (-1,3) make one triangle that contains the whole clip
    // square. Its position comes from gl_VertexID, so no vertex buffer is needed.
    const GLuint vs = Compile(GL_VERTEX_SHADER, "#version 330 core\n"
                                                "const vec2 p[3] = vec2[3](vec2(-1,-1), vec2(3,-1), vec2(-1,3));\n"
                                                "void main() { gl_Position = vec4(p[gl_VertexID], 0.0, 1.0); }\n");
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 330 core\n"
                                                  "out vec4 colour;\n"
                                                  "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLuint vao = 0;
    // A core profile refuses to draw without a bound vertex array, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    // The viewport is what limits the square: pixels 0 to 7 turn green and pixel 8 keeps its
    // colour. It is still 8 x 8 on return.
    glViewport(0, 0, 8, 8);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

// Clears the whole bound framebuffer; the viewport does not limit glClear.
void ClearTo(const Rgba& colour)
{
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

class GLContextWGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisarmAll();
        g_hiddenExtensions.clear();
        g_onlyCoreThreeThree = false;
        g_logLines.clear();
        // Starts each test without a current context, even if an earlier one left its own current.
        // The direct call to g_real keeps it out of the fakes.
        g_real.makeCurrent(nullptr, nullptr);
    }
    // A test's local contexts are destroyed when its body ends, before this runs, so their
    // destructors may still meet faults the test left armed.
    void TearDown() override
    {
        DisarmAll();
        g_hiddenExtensions.clear();
        g_onlyCoreThreeThree = false;
    }
};

// ---- opening, drawing, presenting -----------------------------------------

TEST_F(GLContextWGLTest, WindowContextClearsDrawsAndSwaps)
{
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(WindowSurface(), &error);
    ASSERT_TRUE(context) << error.description();
    EXPECT_TRUE(context->IsCurrent());
    // No hidden window may exist when the context has a real one to draw on.
    EXPECT_EQ(AsWgl(*context).GetPBufferWindow(), nullptr);

    // The recorded version is the one the driver made: the newest it has.
    GLint major = 0, minor = 0;
    // The driver is asked directly, so the recorded version is checked against the context that
    // really exists and not against the requested one.
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_EQ(context->GetVersion().major, major);
    EXPECT_EQ(context->GetVersion().minor, minor);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);

    ClearTo(kRed);
    DrawSmallGreenSquare();
    // (7, 7) is the last pixel inside the square and (8, 8) the first outside it, so an offset of
    // one pixel in either direction shows.
    EXPECT_EQ(ReadPixel(2, 2), kGreen);
    EXPECT_EQ(ReadPixel(7, 7), kGreen);
    EXPECT_EQ(ReadPixel(8, 8), kRed);
    EXPECT_EQ(ReadPixel(kWindowWidth - 1, kWindowHeight - 1), kRed);

    ASSERT_TRUE(GLAD_WGL_EXT_swap_control) << "the driver has no WGL_EXT_swap_control";
    for (const int interval : {0, 1, 0}) {
        // Each interval must lead to one WGL call. The sequence 0, 1, 0 also shows that a repeated
        // 0 is passed on again later and that waiting is off for the screen check below.
        const int calls = g_swapIntervalCalls;
        EXPECT_TRUE(context->SetSwapInterval(interval)) << interval;
        EXPECT_EQ(g_swapIntervalCalls, calls + 1);
        EXPECT_TRUE(context->SwapBuffers()) << interval;
    }
    EXPECT_EQ(context->HasAdaptiveSwapInterval(), GLAD_WGL_EXT_swap_control_tear != 0);

    // The swapped frame reaches the window: GDI reads it from the screen,
    // counting rows from the top.
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    ClearTo(kRed);
    DrawSmallGreenSquare();
    ASSERT_TRUE(context->SwapBuffers());
    // Waits for the presented frame to complete before GDI reads it.
    glFinish();
    HDC screen = GetDC(g_window);
    // Row 48 - 3 = 45 from the top is GL row 2, inside the green square. Row 48 - 21 = 27 is GL
    // row 20, in the red around it.
    EXPECT_EQ(GetPixel(screen, 2, kWindowHeight - 3), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(screen, 20, kWindowHeight - 21), RGB(255, 0, 0));
    ReleaseDC(g_window, screen);

    // The arguments are ignored for a window: the context reports the client area, 64 x 48, and
    // not 1 x 1.
    context->ResizeSurface(1, 1);
    EXPECT_EQ(context->GetWindowInfo().surfaceWidth, static_cast<uint32_t>(kWindowWidth));
    EXPECT_EQ(context->GetWindowInfo().surfaceHeight, static_cast<uint32_t>(kWindowHeight));

    EXPECT_TRUE(context->ReleaseCurrent());
    EXPECT_FALSE(context->IsCurrent());
    EXPECT_TRUE(context->MakeCurrent());
    EXPECT_TRUE(context->IsCurrent());
    context.reset();
    // Destroying a context that is current must also release it from the thread.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(GLContextWGLTest, SurfacelessContextDrawsOnAHiddenPBuffer)
{
    Error error;
    std::unique_ptr<GLContext> first = CreateGLContextAndLoadGlad(NoSurface(), &error);
    ASSERT_TRUE(first) << error.description();
    GLContextWGL& wgl = AsWgl(*first);
    ASSERT_NE(wgl.GetPBufferWindow(), nullptr);
    EXPECT_EQ(ClassName(wgl.GetPBufferWindow()), "ContextWGLPBuffer");
    ASSERT_NE(wgl.GetPBuffer(), nullptr);
    // The context has to work on the pbuffer's device context, which is the one current now.
    EXPECT_EQ(wgl.GetDeviceContext(), wglGetCurrentDC());
    int width = 0, height = 0;
    ASSERT_TRUE(wglQueryPbufferARB(wgl.GetPBuffer(), WGL_PBUFFER_WIDTH_ARB, &width));
    ASSERT_TRUE(wglQueryPbufferARB(wgl.GetPBuffer(), WGL_PBUFFER_HEIGHT_ARB, &height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);

    // The 1 x 1 default surface, and a draw into a texture of its own size.
    ClearTo(kRed);
    EXPECT_EQ(ReadPixel(0, 0), kRed);
    // A framebuffer object has its own size, so real rendering works although the default surface
    // is a single pixel. In the 16 x 16 texture, (3, 3) falls in the green square and (12, 12)
    // outside it.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 16, 16);
    ClearTo(kRed);
    DrawSmallGreenSquare();
    EXPECT_EQ(ReadPixel(3, 3), kGreen);
    EXPECT_EQ(ReadPixel(12, 12), kRed);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(first->SwapBuffers());

    // The class stays registered: a second surfaceless context does not
    // register it again, and gets a hidden window of its own.
    const int registrations = g_registerClassCalls;
    std::unique_ptr<GLContext> second = CreateGLContextAndLoadGlad(NoSurface(), &error);
    ASSERT_TRUE(second) << error.description();
    EXPECT_EQ(g_registerClassCalls, registrations);
    // Separate windows let either context be destroyed without taking the surface from the other,
    // while the pixel format is the same for both.
    EXPECT_NE(AsWgl(*second).GetPBufferWindow(), wgl.GetPBufferWindow());
    EXPECT_EQ(AsWgl(*second).GetPixelFormat(), wgl.GetPixelFormat());

    // Saved first because `wgl` refers to the object that reset() destroys.
    const HWND hidden = wgl.GetPBufferWindow();
    first.reset();
    EXPECT_FALSE(IsWindow(hidden));
}

TEST_F(GLContextWGLTest, SharedContextSeesTheOthersTexture)
{
    Error error;
    std::unique_ptr<GLContext> main = CreateGLContextAndLoadGlad(WindowSurface(), &error);
    ASSERT_TRUE(main) << error.description();
    // Four different colours, so swapped rows or columns would show as well as a missing texture.
    const Rgba texels[4] = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {200, 150, 100, 255}};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Completes the upload before another context reads the texture.
    glFinish();

    std::unique_ptr<GLContext> shared = main->CreateSharedContext(NoSurface(), &error);
    ASSERT_TRUE(shared) << error.description();
    EXPECT_EQ(shared->GetVersion().major, main->GetVersion().major);
    EXPECT_EQ(shared->GetVersion().minor, main->GetVersion().minor);
    // Made but not made current.
    EXPECT_TRUE(main->IsCurrent());
    EXPECT_FALSE(shared->IsCurrent());

    ASSERT_TRUE(shared->MakeCurrent());
    ASSERT_TRUE(glIsTexture(texture));
    // Textures are shared between the contexts but framebuffer objects are not, so this one is
    // created and deleted while `shared` is current.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Texel i lies at (i % 2, i / 2): i = 2 is (0, 1), the first texel of the second row.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ReadPixel(i % 2, i / 2), texels[i]) << "texel " << i;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);

    ASSERT_TRUE(main->MakeCurrent());
    glDeleteTextures(1, &texture);
}

TEST_F(GLContextWGLTest, ChangeSurfaceKeepsTheContextAndItsFormat)
{
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(WindowSurface(), &error);
    ASSERT_TRUE(context) << error.description();
    GLContextWGL& wgl = AsWgl(*context);
    // Values from before the change. The render context and its pixel format must survive each
    // surface change, since objects created in the context would be lost with it.
    const HGLRC rc = wgl.GetRenderContext();
    const std::optional<int> format = wgl.GetPixelFormat();
    ASSERT_TRUE(format);
    const int choices = g_choosePixelFormatCalls;

    // From the window to a pbuffer while current: the context has to be current again afterwards,
    // now on the new device context.
    ASSERT_TRUE(context->ChangeSurface(NoSurface()));
    EXPECT_EQ(wgl.GetRenderContext(), rc);
    EXPECT_EQ(wgl.GetPixelFormat(), format);
    EXPECT_NE(wgl.GetPBuffer(), nullptr);
    EXPECT_TRUE(context->IsCurrent());
    EXPECT_EQ(wglGetCurrentDC(), wgl.GetDeviceContext());
    ClearTo(kGreen);
    EXPECT_EQ(ReadPixel(0, 0), kGreen);
    context->ResizeSurface(0, 0);
    EXPECT_EQ(context->GetWindowInfo().surfaceWidth, 0u);

    ASSERT_TRUE(context->ChangeSurface(WindowSurface()));
    EXPECT_EQ(wgl.GetRenderContext(), rc);
    EXPECT_EQ(wgl.GetPixelFormat(), format);
    // Going back to the window must also free the pbuffer and its hidden window.
    EXPECT_EQ(wgl.GetPBuffer(), nullptr);
    EXPECT_EQ(wgl.GetPBufferWindow(), nullptr);
    EXPECT_TRUE(context->IsCurrent());
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    ClearTo(kRed);
    // The far corner shows that drawing reaches the full window and not the 1 x 1 surface used
    // just before.
    EXPECT_EQ(ReadPixel(kWindowWidth - 1, kWindowHeight - 1), kRed);
    // Both new surfaces took the recorded format without choosing again.
    EXPECT_EQ(g_choosePixelFormatCalls, choices);

    // Made current again only when it was.
    ASSERT_TRUE(context->ReleaseCurrent());
    ASSERT_TRUE(context->ChangeSurface(NoSurface()));
    EXPECT_FALSE(context->IsCurrent());
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    WindowInfo unknown = WindowSurface();
    unknown.type = 7;
    // ChangeSurface takes no Error, so the reason is looked for in the log.
    EXPECT_FALSE(context->ChangeSurface(unknown));
    EXPECT_TRUE(Logged("Failed to change surface: Unknown window info type 7"));

    g_logLines.clear();
    // Puts the context back on the window and makes it current, because the step that is to fail
    // runs only for a context that was current.
    ASSERT_TRUE(context->ChangeSurface(WindowSurface()));
    ASSERT_TRUE(context->MakeCurrent());
    // Without passes, both the attempt inside ChangeSurface and the explicit MakeCurrent after it
    // fail. The 6 in both messages is ERROR_INVALID_HANDLE, set by the fake.
    Arm(Fault::wglMakeCurrent);
    EXPECT_FALSE(context->ChangeSurface(NoSurface()));
    EXPECT_TRUE(Logged("Failed to make context current again after surface change: Win32 Error 6"));
    EXPECT_FALSE(context->MakeCurrent());
    EXPECT_TRUE(Logged("wglMakeCurrent() failed: 6"));
}

TEST_F(GLContextWGLTest, LoadProcAddressFallsBackToOpengl32)
{
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(NoSurface(), &error);
    ASSERT_TRUE(context) << error.description();
    // The expected address, taken from the module while no fault is armed.
    void* const fromModule = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"opengl32.dll"), "glClear"));
    ASSERT_NE(fromModule, nullptr);
    // Fails only the driver's lookup and leaves the module's alone, unlike GlEntryPoints, so the
    // fallback is the one way left to find glClear. A name neither knows gives null.
    Arm(Fault::AllWglGetProcAddress);
    EXPECT_EQ(context->LoadProcAddress("glClear"), fromModule);
    EXPECT_EQ(context->LoadProcAddress("glNoSuchFunction"), nullptr);
    DisarmAll();
    // An extension function comes from the driver, not from the module.
    EXPECT_NE(context->LoadProcAddress("glGenFramebuffers"), nullptr);
}

TEST_F(GLContextWGLTest, ADriverWithOnlyCoreThreeThreeGivesThreeThree)
{
    g_onlyCoreThreeThree = true;
    // Set to 0 because the total is checked below and earlier tests have added to it.
    g_contextAttribsCalls = 0;
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(WindowSurface(), &error);
    ASSERT_TRUE(context) << error.description();
    EXPECT_FALSE(error.isValid()) << "a refused version is not an error: " << error.description();
    EXPECT_EQ(context->GetVersion().major, 3);
    EXPECT_EQ(context->GetVersion().minor, 3);
    // Seven refused requests and then the 3.3 that succeeds. The number follows the version list,
    // so a version added ahead of 3.3 changes it.
    EXPECT_EQ(g_contextAttribsCalls, 8);
    // Compared element by element, so the order of the attributes matters as well as their values.
    const std::vector<int> expected = {
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
        WGL_CONTEXT_MINOR_VERSION_ARB, 3,
        WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
    };
    EXPECT_EQ(g_lastContextAttributes, expected);
}

TEST_F(GLContextWGLTest, SwapIntervalWithoutTheExtensionCallsNothing)
{
    // Must be set before the context is created, because the extension list is read while WGL is
    // being loaded.
    g_hiddenExtensions = {"WGL_EXT_swap_control", "WGL_EXT_swap_control_tear"};
    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(WindowSurface(), &error);
    ASSERT_TRUE(context) << error.description();
    const int calls = g_swapIntervalCalls;
    EXPECT_FALSE(context->SetSwapInterval(1));
    EXPECT_FALSE(context->HasAdaptiveSwapInterval());
    // An unchanged counter shows that the context refused by itself, without calling the function.
    EXPECT_EQ(g_swapIntervalCalls, calls);
    EXPECT_TRUE(context->SwapBuffers());
}

// ---- each failing step ------------------------------------------------------

struct FailureCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    Fault fault;
    int passes;                   // calls of the faulty function that still succeed
    const char* hidden;           // an extension left out, or null
    bool surfaceless;
    bool wglNeverLoaded;          // as before any context of the process loaded WGL
    const char* message;          // what the Error starts with
    const char* logLine;          // a line that must be logged, or null
};

// Must not be given to Arm: g_faults has Count elements, so this index lies one past the end.
constexpr Fault kNoFault = Fault::Count;

// GoogleTest finds this overload by argument type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// Passes pick out which call fails when a function is used more than once. A window context is
// first made with a legacy context and then with a versioned one, so one pass on wglMakeCurrent
// fails the versioned step. Two passes on WglExtensionsString cover the ARB and EXT lookups of the
// legacy load and fail the versioned one. Messages ending in ": " are followed by the system's own
// error text, which is not compared.
const FailureCase kFailureCases[] = {
    {"GetDCOfTheWindow", Fault::GetDC, 0, nullptr, false, false, "GetDC() failed: Win32 Error 1400: ", nullptr},
    {"ChoosePixelFormat", Fault::ChoosePixelFormat, 0, nullptr, false, false,
     "ChoosePixelFormat() failed: Win32 Error 2000: ", nullptr},
    {"SetPixelFormat", Fault::SetPixelFormat, 0, nullptr, false, false,
     "SetPixelFormat() failed: Win32 Error 2000: ", nullptr},
    {"LegacyContext", Fault::wglCreateContext, 0, nullptr, false, false,
     "wglCreateContext() failed: Win32 Error 2000: ", nullptr},
    {"LegacyMakeCurrent", Fault::wglMakeCurrent, 0, nullptr, false, false,
     "wglMakeCurrent() failed: Win32 Error 6: ", nullptr},
    {"LegacyWglLoad", Fault::WglExtensionsString, 0, nullptr, false, false, "Loading GLAD WGL functions failed",
     nullptr},
    {"NoCreateContextExtension", kNoFault, 0, "WGL_ARB_create_context", false, false,
     "Failed to create any contexts.", nullptr},
    {"EveryVersionRefused", Fault::wglCreateContextAttribsARB, 0, nullptr, false, false,
     "Failed to create any contexts.", nullptr},
    {"VersionedMakeCurrent", Fault::wglMakeCurrent, 1, nullptr, false, false, "Failed to create any contexts.",
     nullptr},
    {"VersionedWglLoad", Fault::WglExtensionsString, 2, nullptr, false, false, "Failed to create any contexts.",
     "Loading GLAD WGL functions failed"},
    {"GlLoad", Fault::GlEntryPoints, 0, nullptr, false, false, "Failed to load GL functions for GLAD", nullptr},
    {"HiddenWindow", Fault::CreateWindowExW, 0, nullptr, true, false,
     "(ContextWGL::CreatePBuffer) CreateWindowEx() failed", nullptr},
    {"GetDCOfTheHiddenWindow", Fault::GetDC, 0, nullptr, true, false, "GetDC() failed: Win32 Error 1400: ", nullptr},
    {"PixelFormatOfTheHiddenWindow", Fault::SetPixelFormat, 0, nullptr, true, false,
     "SetPixelFormat() failed: Win32 Error 2000: ", nullptr},
    {"TemporaryContext", Fault::wglCreateContext, 0, nullptr, true, true,
     "Failed to create temporary context to load WGL for pbuffer.", nullptr},
    {"TemporaryMakeCurrent", Fault::wglMakeCurrent, 0, nullptr, true, true,
     "Failed to create temporary context to load WGL for pbuffer.", nullptr},
    {"TemporaryWglLoad", Fault::WglExtensionsString, 0, nullptr, true, true, "Missing WGL_ARB_pbuffer",
     "Loading GLAD WGL functions failed"},
    {"NoPBufferExtension", kNoFault, 0, "WGL_ARB_pbuffer", true, true, "Missing WGL_ARB_pbuffer", nullptr},
    {"CreatePBuffer", Fault::wglCreatePbufferARB, 0, nullptr, true, false,
     "(ContextWGL::CreatePBuffer) wglCreatePbufferARB() failed", nullptr},
    {"PBufferDC", Fault::wglGetPbufferDCARB, 0, nullptr, true, false,
     "(ContextWGL::CreatePbuffer) wglGetPbufferDCARB() failed", nullptr},
};

class GLContextWGLFailureTest : public GLContextWGLTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GLContextWGLFailureTest, GivesTheStepsMessageAndLeavesNothingBehind)
{
    const FailureCase& c = GetParam();
    // Loads WGL once so the pbuffer functions' stand-ins are in place.
    {
        // Kept in a block of its own so that this context and its hidden window are gone before
        // the check that no such window exists.
        std::unique_ptr<GLContext> warm = CreateGLContextAndLoadGlad(NoSurface(), nullptr);
        ASSERT_TRUE(warm);
    }
    ASSERT_EQ(FindWindowW(L"ContextWGLPBuffer", nullptr), nullptr);
    // Clears the loader's flag that the warm-up set, so the context again has to make a temporary
    // context to load WGL. The Temporary cases would not reach their step otherwise.
    if (c.wglNeverLoaded)
        GLAD_WGL_ARB_pbuffer = 0;
    // Hidden and armed only after the warm-up, which has to succeed.
    if (c.hidden)
        g_hiddenExtensions = {c.hidden};
    if (c.fault != kNoFault)
        Arm(c.fault, c.passes);
    // Drops lines the warm-up may have logged, so a match below comes from the failing attempt.
    g_logLines.clear();

    Error error;
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(c.surfaceless ? NoSurface() : WindowSurface(),
                                                                    &error);
    EXPECT_FALSE(context);
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 if the
    // description starts with the message, npos otherwise.
    EXPECT_EQ(error.description().rfind(c.message, 0), 0u) << "got: " << error.description();
    if (c.logLine) {
        EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
    }
    // Partial handles are gone: nothing current, no hidden window left.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(FindWindowW(L"ContextWGLPBuffer", nullptr), nullptr);

    // And the step works again once it stops failing.
    DisarmAll();
    g_hiddenExtensions.clear();
    // The same request without the fault shows that the failed attempt left no state that blocks a
    // later one.
    context = CreateGLContextAndLoadGlad(c.surfaceless ? NoSurface() : WindowSurface(), &error);
    EXPECT_TRUE(context) << error.description();
}

// Names each test after its table row, so a failing step can be read from the test's name.
INSTANTIATE_TEST_SUITE_P(EachStep, GLContextWGLFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(GLContextWGLTest, SharedContextFailureDestroysItsHandles)
{
    Error error;
    std::unique_ptr<GLContext> main = CreateGLContextAndLoadGlad(WindowSurface(), &error);
    ASSERT_TRUE(main) << error.description();
    // Armed only after `main` exists, so the failure hits the shared context alone.
    Arm(Fault::wglCreateContextAttribsARB);
    std::unique_ptr<GLContext> shared = main->CreateSharedContext(NoSurface(), &error);
    EXPECT_FALSE(shared);
    EXPECT_EQ(error.description(), "Failed to create a shared context.");
    // The shared context had no surface and got a hidden window before the refused step; that
    // window must be gone while `main` stays current.
    EXPECT_EQ(FindWindowW(L"ContextWGLPBuffer", nullptr), nullptr);
    EXPECT_TRUE(main->IsCurrent());
}

// Run alone, in a process where no pbuffer class was registered yet
// (the test script runs it first, by itself).
TEST(GLContextWGLClassRegistration, AFailedRegistrationIsReportedAndTriedAgain)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // A window class stays registered after the context that needed it is gone, so an earlier
    // surfaceless context in this process would skip the registration tested here.
    ASSERT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"ContextWGLPBuffer", &existing))
        << "run this test in a process of its own";
    g_registerClassCalls = 0;
    Arm(Fault::RegisterClassExW);
    Error error;
    EXPECT_FALSE(CreateGLContextAndLoadGlad(NoSurface(), &error));
    EXPECT_EQ(error.description(), "(ContextWGL::CreatePBuffer) RegisterClassExW() failed");
    // One attempt, counted although it failed.
    EXPECT_EQ(g_registerClassCalls, 1);
    // Done by hand, because this test does not use the fixture and has no TearDown to do it.
    DisarmAll();
    std::unique_ptr<GLContext> context = CreateGLContextAndLoadGlad(NoSurface(), &error);
    ASSERT_TRUE(context) << error.description();
    // The second attempt registers again, so a failed registration must not be remembered as done.
    EXPECT_EQ(g_registerClassCalls, 2);
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"ContextWGLPBuffer", &existing));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Has to come before CreateTestWindow, which calls through g_real and would otherwise use null
    // pointers.
    if (!PatchImports())
        return 1;
    EmuLog::setHostCallback(4, CaptureLog);
    g_window = CreateTestWindow();
    // Without a window most tests could not run, so this ends the program with an error before any
    // of them starts.
    if (!g_window) {
        std::fprintf(stderr, "could not create the test window\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
