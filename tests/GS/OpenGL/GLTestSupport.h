// Shared by the OpenGL tests: one surfaceless context per test program, a
// driver-facts seam that makes the loaded GL answer for another driver, a
// call-counting spy over glad pointers, and a capture of the log.
#pragma once

#include "GLContext.h"

#include <glad/gl.h>

#include <map>
#include <string>
#include <vector>

// The "M.m" at the start of a GL_VERSION string.
GLContext::Version GLVersion(const GLubyte* text);

// Made on first use, current, with the real driver loaded.
GLContext& TestGLContext();

// What a driver answers through glGetString, glGetStringi and glGetIntegerv.
struct GLDriverFacts {
    std::string vendor = "Mesa";
    std::string renderer = "llvmpipe";
    int major = 4;
    int minor = 5;
    std::vector<std::string> extensions;
    // Integer queries answered with these values; the rest reach the driver.
    std::map<GLenum, std::vector<GLint>> integers;
    // Integer queries that leave their output untouched.
    std::vector<GLenum> untouched;
};

// Reloads every entry point and loader flag through the test context with
// the facts standing in for the driver's answers; they stay until the next
// load. LoadRealDriver brings the driver's own answers back.
void LoadDriverFacts(const GLDriverFacts& facts);
void LoadRealDriver();

// Counts the calls through one glad pointer while it lives.
template <auto* Slot, typename Fn = std::remove_pointer_t<decltype(Slot)>>
class GLCallSpy;
template <auto* Slot, typename R, typename... A>
class GLCallSpy<Slot, R (*)(A...)> {
public:
    GLCallSpy()
    {
        real = *Slot;
        calls = 0;
        *Slot = &Counted;
    }
    ~GLCallSpy() { *Slot = real; }
    int count() const { return calls; }

private:
    static R Counted(A... args)
    {
        ++calls;
        return real(args...);
    }
    static inline R (*real)(A...) = nullptr;
    static inline int calls = 0;
};

// Every log line while it lives, up to the level given.
class LogCapture {
public:
    explicit LogCapture(int level = 4);
    ~LogCapture();
    bool contains(std::string_view text) const;
    int count(std::string_view text) const;
    std::string text() const;
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    static void Sink(int level, int colour, std::string_view text);
    std::vector<std::string> m_lines;
};
