// The 32 converters from queued GS vertices to software vertices, one per
// primitive class, texture source and Q-divide choice, so that no per-vertex
// branch on the draw's kind remains.
#include "GSRendererSW.h"

#include <algorithm>

GSVertexConverter SoftwareVertexConverterTable[32];

namespace {

enum class TexSource { None, Stq, StqDivide, Uv };

// Depth words above the format's range read as its largest value.
uint32_t DepthLimit(uint32_t zpsm)
{
    const uint32_t cls = GSLocalMemory::Format(zpsm).formatClass;
    return cls == 3 ? 0 : 0xFFFFFFFFu >> (8 * cls);
}

template <TexSource kTex>
void Texcoords(const TEX0Register& tex0, const GSDrawVertex& v, float q, GSVertexVector& t)
{
    // 65536 << TW as a 32-bit unsigned integer (TW 15 still fits).
    const float sw = static_cast<float>(65536u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
    const float sh = static_cast<float>(65536u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
    if constexpr (kTex == TexSource::None) {
        t.f[0] = t.f[1] = t.f[2] = 0.0f;
    } else if constexpr (kTex == TexSource::Stq) {
        t.f[0] = v.S * sw;
        t.f[1] = v.T * sh;
        t.f[2] = v.Q;
    } else if constexpr (kTex == TexSource::StqDivide) {
        t.f[0] = v.S / q * sw;
        t.f[1] = v.T / q * sh;
        t.f[2] = q;
    } else {
        t.f[0] = static_cast<float>(v.UV & 0x3FFF) * 4096.0f;
        t.f[1] = static_cast<float>((v.UV >> 16) & 0x3FFF) * 4096.0f;
        t.f[2] = 1.0f;
    }
}

// Colour x 128 and the position relative to the window offset, both forms.
void ColourAndXY(const GSDrawContext& ctx, const GSDrawVertex& v, GSVertexSW& d)
{
    const XYOFFSETRegister off(ctx.XYOFFSET);
    for (int k = 0; k < 4; k++)
        d.c.f[k] = static_cast<float>(static_cast<int32_t>(v.RGBA[k]) << 7);
    d.p.f[0] = GSPixelCoordinate(v.X, static_cast<int32_t>(off.OFX));
    d.p.f[1] = GSPixelCoordinate(v.Y, static_cast<int32_t>(off.OFY));
}

float Fog(const GSDrawVertex& v) { return static_cast<float>(static_cast<int32_t>(v.FOG & 0xFF) << 7); }

template <TexSource kTex>
void Convert(const GSDrawContext& ctx, GSVertexSW* dst, const GSDrawVertex* src, int count)
{
    const TEX0Register tex0(ctx.TEX0);
    for (int i = 0; i < count; i++) {
        const GSDrawVertex& v = src[i];
        GSVertexSW& d = dst[i];
        ColourAndXY(ctx, v, d);
        d.p.d[1] = static_cast<double>(v.Z);
        Texcoords<kTex>(tex0, v, v.Q, d.t);
        d.t.f[3] = Fog(v);
    }
}

template <TexSource kTex>
void ConvertSprite(const GSDrawContext& ctx, GSVertexSW* dst, const GSDrawVertex* src, int count)
{
    const TEX0Register tex0(ctx.TEX0);
    const uint32_t zmax = DepthLimit(static_cast<uint32_t>(ZBUFRegister(ctx.ZBUF).PSM) | 0x30);
    for (int i = 0; i < count; i++) {
        const GSDrawVertex& v = src[i];
        GSVertexSW& d = dst[i];
        ColourAndXY(ctx, v, d);
        d.p.f[2] = static_cast<float>(static_cast<int32_t>(v.Z));
        d.p.f[3] = Fog(v);
        // Both corners of a sprite take the second one's Q.
        const float q = (i | 1) < count ? src[i | 1].Q : v.Q;
        Texcoords<kTex>(tex0, v, q, d.t);
        d.t.u[3] = std::min(v.Z, zmax);
    }
}

} // namespace

void InitSoftwareVertexConverters()
{
    for (int cls = 0; cls < 4; cls++) {
        const bool sprite = cls == 3;
        GSVertexConverter* row = SoftwareVertexConverterTable + cls * 8;
        for (int i = 0; i < 4; i++)
            row[i] = sprite ? ConvertSprite<TexSource::None> : Convert<TexSource::None>;
        row[4] = sprite ? ConvertSprite<TexSource::Stq> : Convert<TexSource::Stq>;
        row[5] = sprite ? ConvertSprite<TexSource::StqDivide> : Convert<TexSource::StqDivide>;
        row[6] = row[7] = sprite ? ConvertSprite<TexSource::Uv> : Convert<TexSource::Uv>;
    }
}
