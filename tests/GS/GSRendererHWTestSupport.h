// The hardware renderer made directly over the recording device, with the
// draw context and vertex queue its helpers read.
#pragma once

#include "GSTextureCacheTestSupport.h"
#include "Renderers/HW/GSRendererHW.h"

#include <algorithm>
#include <memory>
#include <vector>

// Makes a recording device current, builds the renderer on it and points the renderer's context
// and queues at its own first entries, so draw helpers can run without any register stream. Tests
// fill that context, queue sprites and call the renderer directly. The device is owned by the
// global slot and the rig keeps a plain pointer to it, so teardown drops the renderer first and
// the device after it.
struct HWRendererRig {
    HWRendererRig()
    {
        auto owned = std::make_unique<RecordingDevice>();
        device = owned.get();
        GSSetCurrentDevice(std::move(owned));
        renderer = std::make_unique<GSRendererHW>();
        GSRendererHW& r = *renderer;
        r.context = &r.drawnEnv.ctxt[0];
        r.vertexQueue = &r.vertexQueues[0];
        r.indexQueue = &r.indexQueues[0];
    }
    ~HWRendererRig()
    {
        renderer.reset();
        GSSetCurrentDevice(nullptr);
    }
    // Valid only while the renderer lives, since the renderer creates and clears the global cache.
    GSTextureCache& cache() { return *g_texture_cache; }

    // One queued sprite in pixels: position and texel corners (UV, FST).
    struct Sprite {
        int32_t x0, y0, x1, y1, u0, v0, u1, v1;
    };
    // Queues sprites as a sprite draw, with the vertex trace's bounds.
    void QueueSprites(const std::vector<Sprite>& sprites, uint64_t primBits)
    {
        GSRendererHW& r = *renderer;
        while (r.vertexCapacity < sprites.size() * 2)
            r.GrowBuffer();
        r.drawnEnv.PRIM = 6 | primBits;
        r.vertexTrace.primClass = 3;
        VertexTrace::Bounds& lo = r.vertexTrace.min;
        VertexTrace::Bounds& hi = r.vertexTrace.max;
        // The bounds start inside out so that the first vertex replaces them; an empty sprite list
        // leaves them that way.
        lo.xyzf[0] = lo.xyzf[1] = lo.uvq[0] = lo.uvq[1] = 1e9f;
        hi.xyzf[0] = hi.xyzf[1] = hi.uvq[0] = hi.uvq[1] = -1e9f;
        uint32_t n = 0;
        for (const Sprite& s : sprites) {
            for (int c = 0; c < 2; c++) {
                GSDrawVertex v{};
                const int32_t x = c ? s.x1 : s.x0, y = c ? s.y1 : s.y0, u = c ? s.u1 : s.u0, t = c ? s.v1 : s.v0;
                // Positions have four fraction bits: 64 becomes 1024. From 4096 on the 16-bit cast
                // would wrap.
                v.X = static_cast<uint16_t>(x * 16);
                v.Y = static_cast<uint16_t>(y * 16);
                v.UV = static_cast<uint32_t>(u * 16) | (static_cast<uint32_t>(t * 16) << 16);
                v.S = static_cast<float>(u);
                v.T = static_cast<float>(t);
                v.Q = 1.0f;
                // Numbers the vertices in red, wrapping after 255.
                v.RGBA[0] = static_cast<uint8_t>(n);
                r.vertexQueue->buffer[n] = v;
                r.indexQueue->buffer[n] = static_cast<uint16_t>(n);
                n++;
                lo.xyzf[0] = std::min(lo.xyzf[0], float(x));
                lo.xyzf[1] = std::min(lo.xyzf[1], float(y));
                hi.xyzf[0] = std::max(hi.xyzf[0], float(x));
                hi.xyzf[1] = std::max(hi.xyzf[1], float(y));
                lo.uvq[0] = std::min(lo.uvq[0], float(u));
                lo.uvq[1] = std::min(lo.uvq[1], float(t));
                hi.uvq[0] = std::max(hi.uvq[0], float(u));
                hi.uvq[1] = std::max(hi.uvq[1], float(t));
            }
        }
        r.SetQueueCounts(n, n);
    }

    RecordingDevice* device = nullptr;
    std::unique_ptr<GSRendererHW> renderer;
};

