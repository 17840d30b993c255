// A recording drawer for the rasterizer tests: routines that note every
// set-up, span and edge call, and draw records built from plain vertices.
#pragma once

#include "Renderers/SW/GSRasterizer.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace rastertest {

// Captures the calls a rasterizer makes so that a test can compare them by value. The three
// callback routines append to one shared Recording, which keeps growing across draws until a test
// empties it. RecordedDraw owns its vertices and installs the callbacks by pointer, while
// MakeRecord builds a ring-heap record over vertices the caller has to keep alive, with the
// scanline parameters it is given.
struct Call {
    char kind;  // 'p' set-up, 's' span, 'e' edge pixel
    int pixels, left, top;
    GSVertexSW scan;
    bool operator==(const Call& o) const
    {
        // Bytes are compared, not float values: 0.0f and -0.0f differ here, so two runs must agree
        // to the last bit.
        return kind == o.kind && pixels == o.pixels && left == o.left && top == o.top &&
               std::memcmp(&scan, &o.scan, sizeof(scan)) == 0;
    }
};

struct Recording {
    std::mutex lock;
    std::vector<Call> calls;
    void Add(const Call& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(c);
    }
    // Takes no lock, so threads that draw must have finished before this is called.
    std::vector<Call> Of(char kind)
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
};

// One instance serves all translation units that include this header.
inline Recording& Recorder()
{
    static Recording r;
    return r;
}

inline void LYR_MS_ABI RecordSetup(const GSVertexSW*, const uint16_t*, const GSVertexSW& dscan, GSScanlineLocalData&)
{
    Recorder().Add({'p', 0, 0, 0, dscan});
}
inline void LYR_MS_ABI RecordSpan(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                  GSScanlineLocalData&)
{
    Recorder().Add({'s', pixels, left, top, scan});
}
inline void LYR_MS_ABI RecordEdge(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                  GSScanlineLocalData&)
{
    Recorder().Add({'e', pixels, left, top, scan});
}

inline GSVertexSW V(float x, float y)
{
    GSVertexSW v;
    // Zeroing first gives the fields a test does not set a fixed value, which the byte comparison
    // of recorded scans depends on.
    std::memset(&v, 0, sizeof(v));
    v.p.f[0] = x;
    v.p.f[1] = y;
    return v;
}

// A draw of `prim` over the vertices (not owned), recorded, scissor 2048.
struct RecordedDraw {
    std::vector<GSVertexSW> vertices;
    std::vector<uint16_t> indices;
    isa_native::GSRasterizerData data;

    RecordedDraw(uint32_t prim, std::vector<GSVertexSW> v, bool edges = false) : vertices(std::move(v))
    {
        data.primClass = prim;
        // A raw pointer into the member vector: growing the vector can leave it dangling, and a
        // copy of this struct would still point at the first one's buffer.
        data.vertices = vertices.data();
        data.vertexCount = static_cast<int32_t>(vertices.size());
        const int32_t full[4] = {0, 0, 2048, 2048};
        std::memcpy(data.scissor, full, sizeof(full));
        std::memcpy(data.bbox, full, sizeof(full));
        data.setupPrim = RecordSetup;
        data.drawScanline = RecordSpan;
        data.drawEdge = edges ? RecordEdge : nullptr;
    }
    void Scissor(int l, int t, int r, int b)
    {
        const int32_t s[4] = {l, t, r, b};
        std::memcpy(data.scissor, s, sizeof(s));
    }
};

// A draw record in a ring heap drawing through the given parameters.
inline isa_native::GSRasterizerDataPtr MakeRecord(GSRingHeap& heap, const GSScanlineDrawParams& params,
                                                  GSScanlineKey key, uint32_t prim, std::vector<GSVertexSW>& vertices,
                                                  const int32_t (&box)[4])
{
    isa_native::GSRasterizerDataPtr d = heap.MakeShared<isa_native::GSRasterizerData>();
    d->scanlineParams = params;
    // Set after the copy, which would otherwise overwrite the key.
    d->scanlineParams.key = key;
    d->primClass = prim;
    d->vertices = vertices.data();
    d->vertexCount = static_cast<int32_t>(vertices.size());
    const int32_t scissor[4] = {0, 0, 640, 448};
    std::memcpy(d->scissor, scissor, sizeof(scissor));
    std::memcpy(d->bbox, box, sizeof(box));
    return d;
}

} // namespace rastertest
