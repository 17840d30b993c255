// The one software renderer of a bench program (it owns the one GS local
// memory), made again when the worker count or the span path changes: a new
// renderer's drawers generate their routines afresh. The last one is left
// to the exit: the memory mapping's own statics go before it.
#pragma once

#include "GSActiveConfig.h"
#include "Renderers/SW/GSDrawScanlineChoiceFile.h"
#include "Renderers/SW/GSRendererSW.h"

// The slot of the one renderer; nulled (and the renderer deleted) by a bench
// that makes another renderer in its place.
inline isa_native::GSRendererSW*& BenchSoftwareRendererSlot()
{
    static isa_native::GSRendererSW* renderer = nullptr;
    return renderer;
}

inline isa_native::GSRendererSW& BenchSoftwareRenderer(int threads, bool cxxPath = false)
{
    isa_native::GSRendererSW*& renderer = BenchSoftwareRendererSlot();
    static int made = -1;
    static bool madeCxx = false;
    if (!renderer || made != threads || madeCxx != cxxPath) {
        delete renderer;
        ActiveGSConfig.RendererCode = 13;
        InitSoftwareVertexConverters();
        SetReferenceDrawScanlineForAll(cxxPath);
        renderer = new isa_native::GSRendererSW(threads);
        made = threads;
        madeCxx = cxxPath;
    }
    return *renderer;
}
