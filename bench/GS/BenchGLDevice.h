// An OpenGL device of a bench program on a surfaceless llvmpipe context, the
// shader cache off. Device is GSDeviceOGL's bench subclass that makes
// OpenOnCurrentContext reachable; before runs once the context is current
// (a shader source override).
#pragma once

#include "Error.h"
#include "GLContext.h"
#include "GSActiveConfig.h"

#include <cstdio>
#include <cstdlib>

template <class Device>
Device& BenchGLDevice(void (*before)() = nullptr)
{
    static Device* device = [before] {
        Error error;
        static auto context = CreateGLContextAndLoadGlad(WindowInfo{}, &error);
        if (!context) {
            std::fprintf(stderr, "no GL context: %s\n", error.description().c_str());
            std::exit(1);
        }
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
