// The surfaceless llvmpipe context of a bench program, made current once (a
// bench without one cannot measure and ends), and an OpenGL device on it, the
// shader cache off. Device is GSDeviceOGL's bench subclass that makes
// OpenOnCurrentContext reachable; before runs once the context is current
// (a shader source override).
#pragma once

#include "Error.h"
#include "GLContext.h"
#include "GSActiveConfig.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

inline GLContext& BenchGLContext()
{
    static std::unique_ptr<GLContext> context = [] {
        Error error;
        auto made = CreateGLContextAndLoadGlad(WindowInfo{}, &error);
        if (!made) {
            std::fprintf(stderr, "no GL context: %s\n", error.description().c_str());
            std::exit(1);
        }
        return made;
    }();
    return *context;
}

template <class Device>
Device& BenchGLDevice(void (*before)() = nullptr)
{
    static Device* device = [before] {
        BenchGLContext();
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        if (before)
            before();
        auto* d = new Device;
        if (!d->OpenOnCurrentContext()) {
            std::fprintf(stderr, "device did not open\n");
            std::exit(1);
        }
        return d;
    }();
    return *device;
}
