/*
 * Gives tests one shared GL context and can reload glad so that the driver's identity, version,
 * extensions and limits come from a record instead. LoadDriverFacts saves the real query pointers,
 * copies the record and loads glad through LoadWithFacts, which hands out the Fact functions for
 * three names and real addresses for the rest. LogCapture routes log lines to the capture made
 * last. All of this state is file-wide, so one record and one capture are in force at a time.
 */
#include "GLTestSupport.h"

#include "EmuLog.h"
#include "Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

// Reads only the leading numbers: "4.5 (Core Profile)" gives 4 and 5. Null or text without a
// number leaves the defaults.
GLContext::Version GLVersion(const GLubyte* text)
{
    GLContext::Version version;
    if (text)
        std::sscanf(reinterpret_cast<const char*>(text), "%d.%d", &version.major, &version.minor);
    return version;
}

GLContext& TestGLContext()
{
    static std::unique_ptr<GLContext> context = [] {
        // Mesa's shader cache (which its program binaries need) would answer
        // sources seen in earlier runs without compiling them, and so without
        // their info logs: each run gets a fresh one.
        static const std::string cache = ::testing::TempDir() + "/lyr_mesa_cache_" + std::to_string(getpid());
        std::filesystem::remove_all(cache);
        // Set before the context is made, because Mesa looks the directory up when it opens its
        // cache.
        setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
        std::atexit([] {
            // The error_code overload does not report failures by throwing; an exception leaving
            // an atexit handler would terminate the process. The handler runs before cache is
            // destroyed, since cache was constructed before the registration.
            std::error_code ignored;
            std::filesystem::remove_all(cache, ignored);
        });
        Error error;
        auto made = CreateGLContextAndLoadGlad(WindowInfo{}, &error);
        if (!made) {
            std::fprintf(stderr, "no GL context: %s\n", error.description().c_str());
            std::abort();
        }
        return made;
    }();
    // A test may have made another context current since the last call, so this is checked on each
    // call and not just at creation.
    if (!context->IsCurrent())
        context->MakeCurrent();
    return *context;
}

namespace {

// A copy: the facts stay in force after the caller's record is gone.
GLDriverFacts s_factsCopy;
const GLDriverFacts* s_facts = &s_factsCopy;
// Kept at file scope because FactGetString returns a pointer into it, which must outlive the load.
std::string s_version;
PFNGLGETSTRINGPROC s_realGetString = nullptr;
PFNGLGETINTEGERVPROC s_realGetIntegerv = nullptr;

const GLubyte* FactGetString(GLenum name)
{
    const char* text = nullptr;
    switch (name) {
    case GL_VENDOR: text = s_facts->vendor.c_str(); break;
    case GL_RENDERER: text = s_facts->renderer.c_str(); break;
    case GL_VERSION: text = s_version.c_str(); break;
    default: return s_realGetString(name);
    }
    return reinterpret_cast<const GLubyte*>(text);
}

// glad refuses a driver without extensions, so the facts' list ends with a
// name that no code tests.
const char kFillerExtension[] = "GL_LYR_driver_facts";

const GLubyte* FactGetStringi(GLenum name, GLuint index)
{
    // An index equal to the list's size is valid and means the filler. With two extensions, 0 and
    // 1 come from the list, 2 is the filler and 3 gives null.
    if (name != GL_EXTENSIONS || index > s_facts->extensions.size())
        return nullptr;
    if (index == s_facts->extensions.size())
        return reinterpret_cast<const GLubyte*>(kFillerExtension);
    return reinterpret_cast<const GLubyte*>(s_facts->extensions[index].c_str());
}

void FactGetIntegerv(GLenum name, GLint* data)
{
    // Checked first, so a name that is also in integers still leaves the output unwritten.
    if (std::find(s_facts->untouched.begin(), s_facts->untouched.end(), name) != s_facts->untouched.end())
        return;
    if (auto it = s_facts->integers.find(name); it != s_facts->integers.end()) {
        // Writes as many values as the record holds for the name; the caller's buffer must have
        // room for them.
        std::copy(it->second.begin(), it->second.end(), data);
        return;
    }
    switch (name) {
    case GL_MAJOR_VERSION: *data = s_facts->major; return;
    case GL_MINOR_VERSION: *data = s_facts->minor; return;
    // One more than the list, to match the filler in FactGetStringi.
    case GL_NUM_EXTENSIONS: *data = static_cast<GLint>(s_facts->extensions.size() + 1); return;
    default: s_realGetIntegerv(name, data);
    }
}

GLADapiproc LoadWithFacts(const char* name)
{
    if (std::strcmp(name, "glGetString") == 0)
        return reinterpret_cast<GLADapiproc>(&FactGetString);
    if (std::strcmp(name, "glGetStringi") == 0)
        return reinterpret_cast<GLADapiproc>(&FactGetStringi);
    if (std::strcmp(name, "glGetIntegerv") == 0)
        return reinterpret_cast<GLADapiproc>(&FactGetIntegerv);
    return reinterpret_cast<GLADapiproc>(TestGLContext().LoadProcAddress(name));
}

GLADapiproc LoadReal(const char* name)
{
    return reinterpret_cast<GLADapiproc>(TestGLContext().LoadProcAddress(name));
}

LogCapture* s_capture = nullptr;

} // namespace

void LoadDriverFacts(const GLDriverFacts& facts)
{
    GLContext& context = TestGLContext();
    // These pointers and the copied facts must be set before the last load, since glad calls the
    // Fact functions while it loads.
    s_realGetString = reinterpret_cast<PFNGLGETSTRINGPROC>(context.LoadProcAddress("glGetString"));
    s_realGetIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(context.LoadProcAddress("glGetIntegerv"));
    s_factsCopy = facts;
    // glad parses the leading numbers, so 4 and 5 become "4.5 (Core Profile) test facts".
    s_version = std::to_string(facts.major) + "." + std::to_string(facts.minor) + " (Core Profile) test facts";
    // The real driver first, so that entry points above the facts' version
    // stay loaded, as on a driver that has them but reports less.
    LoadRealDriver();
    ASSERT_NE(gladLoadGL(LoadWithFacts), 0);
}

void LoadRealDriver()
{
    ASSERT_NE(gladLoadGL(LoadReal), 0);
}

// Captures do not nest: a newer one takes over the callback, and destroying either one ends
// logging for both.
LogCapture::LogCapture(int level)
{
    s_capture = this;
    EmuLog::setHostCallback(level, &Sink);
}

LogCapture::~LogCapture()
{
    EmuLog::setHostCallback(0, nullptr);
    s_capture = nullptr;
}

// The callback has no user pointer, so the object is found through s_capture. The text is copied
// into a string, as the view need not outlive the call.
void LogCapture::Sink(int, int, std::string_view text)
{
    if (s_capture)
        s_capture->m_lines.emplace_back(text);
}

bool LogCapture::contains(std::string_view text) const
{
    return count(text) > 0;
}

int LogCapture::count(std::string_view text) const
{
    // Counts lines, not occurrences: a line holding the text twice counts once, and an empty text
    // matches each line.
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                          [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

std::string LogCapture::text() const
{
    std::string all;
    for (const std::string& line : m_lines)
        all += line + "\n";
    return all;
}
