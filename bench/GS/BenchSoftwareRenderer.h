// The one software renderer of a bench program (it owns the one GS local
// memory), made again when the worker count changes. The last one is left
// to the exit: the memory mapping's own statics go before it.
#pragma once

#include "GSActiveConfig.h"
#include "Renderers/SW/GSRendererSW.h"

inline isa_native::GSRendererSW& BenchSoftwareRenderer(int threads)
{
    static isa_native::GSRendererSW* renderer = nullptr;
    static int made = -1;
    if (made != threads) {
        delete renderer;
        ActiveGSConfig.RendererCode = 13;
        InitSoftwareVertexConverters();
        renderer = new isa_native::GSRendererSW(threads);
        made = threads;
    }
    return *renderer;
}
