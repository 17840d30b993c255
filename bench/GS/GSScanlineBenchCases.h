// The draws of the scanline benchmarks, one per pixel class, shared by every
// implementation of the span routine measured against the C++ reference:
// a key, its parameters and gradients on the test rig, and the span widths.
#pragma once

#include "GSScanlineTestSupport.h"

namespace scanlinebench {

using gstest::ScanlineRig;

// Each draw is measured at these widths in pixels, from a 4-pixel span up to a full 640-pixel
// line.
inline constexpr int kSpanWidths[] = {4, 16, 64, 256, 640};
inline constexpr int kRows = 64;

// A span's input: scan holds the values at its first pixel and dscan the step per pixel. Cases set
// just the lanes they need and leave the rest as gstest::Vertex() gives them.
struct Draw {
    GSVertexSW dscan = gstest::Vertex();
    GSVertexSW scan = gstest::Vertex();
};

struct Case {
    const char* name;
    GSScanlineKey (*key)();
    void (*prepare)(ScanlineRig& rig, Draw& draw);
};

inline GSScanlineKey BaseKey()
{
    GSScanlineKey k = GSScanlineKey::Initial(2);
    k.fpsm = 0;
    k.fwrite = 1;
    return k;
}
inline GSScanlineKey TexturedKey()
{
    GSScanlineKey k = BaseKey();
    k.tfx = 0;
    k.tcc = 1;
    k.fst = 1;
    k.tw = 3;
    return k;
}

inline void Colour(Draw& d)
{
    // Colour lanes carry a scale of 128, so 200 is stored as 25600.
    d.scan.c.f[0] = 200 * 128.0f;
    d.scan.c.f[1] = 100 * 128.0f;
    d.scan.c.f[2] = 50 * 128.0f;
    d.scan.c.f[3] = 128 * 128.0f;
}
inline void TextureGradient(ScanlineRig& rig, Draw& d)
{
    // Texel (5, 2) becomes 0x80000814. The largest value, 63 * 4 = 252, still fits its byte, so u
    // and v never spill into each other.
    for (int v = 0; v < 64; v++)
        for (int u = 0; u < 64; u++)
            rig.SetTexel(0, u, v, 0x80000000u | (u * 4) | (v * 4) << 8);
    for (int level = 1; level < 7; level++)
        rig.levels[level] = rig.levels[0];
    // Ten pixels cross one texel. A 640-pixel span runs from 3.5 to about 67.4, so its end passes
    // the 64-texel edge and has to wrap.
    d.dscan.t.f[0] = 0.1f * 65536;  // 16.16 texels a pixel
    d.scan.t.f[1] = 3.5f * 65536;
    d.scan.t.f[2] = 1.0f;
}
inline void Textured(ScanlineRig& rig, Draw& d)
{
    Colour(d);
    TextureGradient(rig, d);
}

inline const Case kCases[] = {
    {"Flat", BaseKey, [](ScanlineRig&, Draw& d) { Colour(d); }},
    {"Gouraud",
     [] {
         GSScanlineKey k = BaseKey();
         k.iip = 1;
         return k;
     },
     [](ScanlineRig&, Draw& d) {
         Colour(d);
         // Red loses one level every 4 pixels and green gains one every 8. Over 640 pixels red
         // goes from 200 to about 40 and green from 100 to about 180, so neither leaves 0 to 255.
         d.dscan.c.f[0] = -0.25f * 128;
         d.dscan.c.f[1] = 0.125f * 128;
     }},
    {"TexturedNearest", TexturedKey, Textured},
    {"Bilinear",
     [] {
         GSScanlineKey k = TexturedKey();
         k.ltf = 1;
         return k;
     },
     Textured},
    {"Palette",
     [] {
         GSScanlineKey k = TexturedKey();
         k.tlu = 1;
         return k;
     },
     [](ScanlineRig& rig, Draw& d) {
         Textured(rig, d);
         for (int i = 0; i < 256; i++)
             rig.clut[i] = 0x80000000u | i * 0x010203u;
     }},
    {"Blended",
     [] {
         GSScanlineKey k = BaseKey();
         k.abe = 1;
         k.aba = 0, k.abb = 1, k.abc = 0, k.abd = 1;  // (Cs - Cd) x As + Cd
         // The blend equation uses Cd, so the frame buffer must be read.
         k.rfb = 1;
         return k;
     },
     [](ScanlineRig&, Draw& d) {
         Colour(d);
         // Replaces the alpha of 128 that Colour just set, so it must come after it. 64 is one
         // half in GS blending: Cs 200 over Cd 100 gives 150.
         d.scan.c.f[3] = 64 * 128.0f;
     }},
    {"DepthTested",
     [] {
         GSScanlineKey k = BaseKey();
         k.zpsm = 0;
         k.ztst = 2;
         k.ztest = k.zwrite = 1;
         return k;
     },
     [](ScanlineRig&, Draw& d) {
         Colour(d);
         // Depth runs from 1000 to 1639 over 640 pixels. ZTST 2 is greater-or-equal, so drawing
         // the same span again still passes against the depths it wrote.
         d.scan.p.d[1] = 1000.0;
         d.dscan.p.d[1] = 1.0;
     }},
    {"MipMapped",
     [] {
         GSScanlineKey k = TexturedKey();
         k.fst = 0;
         k.mmin = 2;
         return k;
     },
     [](ScanlineRig& rig, Draw& d) {
         Textured(rig, d);
         // Overrides the start and step that Textured set. With fst off the coordinates are
         // divided by the third lane, which grows from 1.0 by 0.001 a pixel: at pixel 200 the
         // result is 100 / 1.2, about texel 83.
         d.scan.t.f[0] = 0.0f;
         d.dscan.t.f[0] = 0.5f * 65536;
         d.dscan.t.f[2] = 0.001f;
         for (int k = 0; k < 4; k++) {
             rig.p.k[k] = 0.5f * 65536;
             rig.p.l[k] = -65536.0f;
             // 4.0 in 16.16, within levels 0 to 6 that TextureGradient sets.
             rig.p.mxl[k] = 4 * 65536.0f;
         }
     }},
};

} // namespace scanlinebench
