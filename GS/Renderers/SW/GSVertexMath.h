// Arithmetic on the attributes the rasterizer interpolates: x and y (f32), z
// (f64), the texture and colour vectors (f32 x 4). The edge-data part is
// never touched.
#pragma once

#include "GSFloatToInt.h"
#include "GSScanlineData.h"

#include <cmath>
#include <cstring>

namespace gsvertex {

inline GSVertexSW Zero()
{
    GSVertexSW v;
    std::memset(&v, 0, sizeof(v));
    return v;
}

// b - a.
inline GSVertexSW Delta(const GSVertexSW& b, const GSVertexSW& a)
{
    GSVertexSW d = Zero();
    d.p.f[0] = b.p.f[0] - a.p.f[0];
    d.p.f[1] = b.p.f[1] - a.p.f[1];
    d.p.d[1] = b.p.d[1] - a.p.d[1];
    for (int i = 0; i < 4; i++) {
        d.t.f[i] = b.t.f[i] - a.t.f[i];
        d.c.f[i] = b.c.f[i] - a.c.f[i];
    }
    return d;
}

// v += d x k, z in double precision.
inline void AddScaled(GSVertexSW& v, const GSVertexSW& d, double k)
{
    const float kf = static_cast<float>(k);
    v.p.f[0] += d.p.f[0] * kf;
    v.p.f[1] += d.p.f[1] * kf;
    v.p.d[1] += d.p.d[1] * k;
    for (int i = 0; i < 4; i++) {
        v.t.f[i] += d.t.f[i] * kf;
        v.c.f[i] += d.c.f[i] * kf;
    }
}

inline void Add(GSVertexSW& v, const GSVertexSW& d)
{
    v.p.f[0] += d.p.f[0];
    v.p.f[1] += d.p.f[1];
    v.p.d[1] += d.p.d[1];
    for (int i = 0; i < 4; i++) {
        v.t.f[i] += d.t.f[i];
        v.c.f[i] += d.c.f[i];
    }
}

inline int CeilToInt(float v)
{
    return GSPositionToInt(std::ceil(v));
}
inline int FloorToInt(float v)
{
    return GSPositionToInt(std::floor(v));
}

} // namespace gsvertex
