// Small draws through the hardware-draw shaders at scale 1 with hand-set
// selectors against the pixels the runtime's CPU back end draws into GS
// memory for the same GS registers.
#include "GLHardwareDrawHarness.h"
#include "graphics/GSCpuBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Frame and texture share this size, so a vertex position times 16 serves as both XY and UV in
// 12.4 units and one texel lands on one pixel.
constexpr int kSize = 16;
constexpr uint32_t kTexBase = 64; // blocks: page 2, past the frame's page
// Puts 1 (ALWAYS) in TEST's ZTST field. Primitive() ORs it into each case's TEST because a field
// of 0 means NEVER, which would reject the whole draw.
constexpr uint64_t kZAlways = 1ull << 17;
// TEST: alpha test on, GEQUAL, AREF 64, fail mode KEEP.
constexpr uint64_t kAlphaGequal64 = 1 | 5u << 1 | 64u << 4;
// ALPHA: (Cs - Cd) x As + Cd.
constexpr uint64_t kBlendCsCdAsCd = 0 | 1u << 2 | 0u << 4 | 1u << 6;

struct Vertex {
    float x, y; // pixels
    std::array<uint8_t, 4> rgba;
    uint8_t fog = 255;
};

// One draw, described for both back ends: test, alpha, fog and psm drive the CPU's registers,
// while ps must select the same behaviour in the shader. Nothing derives one from the other, so a
// case that sets kAlphaGequal64 also has to pass PS_ATST 2, or two different draws are compared.
struct DiffCase {
    const char* name;
    uint8_t prim; // kPrimSprite (two vertices) or two triangles (four corners)
    std::array<Vertex, 4> corners; // sprite: 0 top-left, 1 bottom-right; quad: tl, tr, bl, br
    bool gouraud = false;
    int tfx = 4;  // 4: no texture
    uint8_t psm = kPsmC32;
    uint64_t test = 0;
    uint64_t alpha = 0;
    bool fog = false;
    uint32_t destination = 0; // the frame before the draw
    ShaderMacros ps = {};
    int tolerance = 0;
};

// A 16 x 16 texture of varied texels; alphas run across 64.
uint32_t TextureWord(int x, int y)
{
    // Each channel must fit its byte, or it would spill into the next one: x and y reach 15, so
    // red peaks at 245, green at 228 and alpha at 135, while blue can reach 270 and is masked.
    // Texel (1, 2) gives 21, 33, 29, 10, the word 0x0A1D2115. For the alpha test, (8, 0) has alpha
    // 64 and passes, (7, 7) has 63 and fails.
    const uint32_t r = static_cast<uint32_t>(x * 16 + 5), g = static_cast<uint32_t>(y * 15 + 3);
    const uint32_t b = static_cast<uint32_t>((x * 7 + y * 11) & 0xFF), a = static_cast<uint32_t>(x * 8 + y);
    return r | g << 8 | b << 16 | a << 24;
}

class GLHardwareDrawDifferential : public ::testing::Test {
protected:
    void SetUp() override { cpu.attachVram(vram.data(), static_cast<uint32_t>(vram.size())); }

    // Holds the register state common to the cases. DrawOnCpu still has to set the primitive type,
    // the vertex count and the vertices.
    GSRasterPrimitive Primitive(const DiffCase& c) const
    {
        GSRasterPrimitive p;
        // The same width unit is passed to writePixel and readPixel, so all three address the
        // frame alike.
        p.context.FBW = 1;
        p.context.PSM = c.psm;
        // Scissor bounds are inclusive, hence 15 for a 16-pixel frame.
        p.context.SCAX1 = kSize - 1;
        p.context.SCAY1 = kSize - 1;
        p.context.ZBP = 10;
        p.context.ZPSM = kPsmZ32;
        // Depth writes are masked, and with kZAlways the depth buffer has no influence on the
        // result.
        p.context.ZMSK = 1;
        p.context.TEST = kZAlways | c.test;
        p.context.ALPHA = c.alpha;
        p.context.tex0.TBP0 = kTexBase;
        p.context.tex0.TBW = 1;
        p.context.tex0.PSM = kPsmC32;
        // TW and TH are base-2 logarithms: 1 << 4 is 16 texels.
        p.context.tex0.TW = p.context.tex0.TH = 4;
        p.context.tex0.TCC = 1;
        // The shader's "no texture" value 4 has no counterpart in the two-bit TFX field. It folds
        // to 0 here, which does no harm because TME is cleared for it below.
        p.context.tex0.TFX = static_cast<uint8_t>(c.tfx & 3);
        p.textureWidth = p.textureHeight = kSize;
        p.attributes.IIP = c.gouraud;
        p.attributes.TME = c.tfx != 4;
        p.attributes.FST = 1;
        // An ALPHA of 0 stands for "no blending". Taken as a formula it is (Cs - Cs) x As + Cs,
        // which is Cs, so no blend case is lost.
        p.attributes.ABE = c.alpha != 0;
        p.attributes.FGE = c.fog;
        // This fog colour must stay equal to the first three values of FogColor_AREF in DrawOnGpu.
        p.fogR = 0;
        p.fogG = 20;
        p.fogB = 40;
        return p;
    }

    static void SetVertex(GSRasterVertex& v, const Vertex& from)
    {
        v.X = from.x;
        v.Y = from.y;
        v.R = from.rgba[0];
        v.G = from.rgba[1];
        v.B = from.rgba[2];
        v.A = from.rgba[3];
        v.FOG = from.fog;
        v.U = static_cast<uint16_t>(from.x * 16);
        v.V = static_cast<uint16_t>(from.y * 16);
    }

    void DrawOnCpu(const DiffCase& c)
    {
        // GS memory persists from case to case, so the texture and the frame are rewritten before
        // each draw.
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++) {
                cpu.writePixel(kPsmC32, kTexBase, 1, x, y, TextureWord(x, y));
                cpu.writePixel(c.psm, 0, 1, x, y, c.destination);
            }
        GSRasterPrimitive p = Primitive(c);
        if (c.prim == kPrimSprite) {
            p.attributes.type = kPrimSprite;
            p.count = 2;
            SetVertex(p.vertices[0], c.corners[0]);
            SetVertex(p.vertices[1], c.corners[1]);
            cpu.drawPrimitive(p);
            return;
        }
        p.attributes.type = kPrimTriangle;
        p.count = 3;
        // The quad is split along the edge between corners 1 and 2, as in DrawOnGpu. Another
        // diagonal would interpolate Gouraud colours differently.
        for (const std::array<int, 3>& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 2, 3}}) {
            for (int i = 0; i < 3; i++)
                SetVertex(p.vertices[i], c.corners[tri[i]]);
            cpu.drawPrimitive(p);
        }
    }

    // The frame's pixel as 32-bit bytes (16-bit pixels expanded as the GS
    // reads them: 5 bits to the top of each byte, alpha 0 or 128).
    std::array<int, 4> CpuPixel(uint8_t psm, int x, int y)
    {
        // For example the 16-bit pixel 0x83E1 has red 1, green 31, blue 0 and the top bit set, and
        // comes back as {8, 248, 0, 128}.
        uint32_t v = cpu.readPixel(psm, 0, 1, x, y);
        if (psm == kPsmC16)
            v = (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19 | ((v & 0x8000) ? 0x80000000u : 0);
        return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>(v >> 24)};
    }

    DrawResult DrawOnGpu(const DiffCase& c)
    {
        HardwareDraw d;
        d.width = d.height = kSize;
        d.vs = {{"VS_FST", "1"}, {"VS_IIP", c.gouraud ? "1" : "0"}};
        d.ps = {{"PS_FST", "1"}, {"PS_TFX", std::to_string(c.tfx)}, {"PS_IIP", c.gouraud ? "1" : "0"}};
        // Appended without looking for duplicates, unlike SetMacro, so the cases name only macros
        // that the list above lacks.
        d.ps.insert(d.ps.end(), c.ps.begin(), c.ps.end());
        const auto vertex = [](const Vertex& from) {
            DrawVertex v = GSVertexAt(static_cast<uint16_t>(from.x * 16), static_cast<uint16_t>(from.y * 16), from.rgba);
            v.uv[0] = v.xy[0];
            v.uv[1] = v.xy[1];
            v.fog[0] = from.fog;
            return v;
        };
        if (c.prim == kPrimSprite) {
            const Vertex& a = c.corners[0];
            const Vertex& b = c.corners[1];
            // The sprite's colour is its second vertex's.
            const Vertex tl{a.x, a.y, b.rgba, b.fog}, tr{b.x, a.y, b.rgba, b.fog}, bl{a.x, b.y, b.rgba, b.fog};
            d.vertices = {vertex(tl), vertex(tr), vertex(bl), vertex(tr), vertex(bl), vertex(b)};
        } else {
            const auto& k = c.corners;
            d.vertices = {vertex(k[0]), vertex(k[1]), vertex(k[2]), vertex(k[1]), vertex(k[2]), vertex(k[3])};
        }
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                for (int shift = 0; shift < 32; shift += 8)
                    d.texture.push_back(static_cast<float>((TextureWord(x, y) >> shift) & 0xFF) / 255.0f);
        // The word is split as 32-bit colour whatever the case's psm. The 16-bit case keeps
        // destination 0, which is the same in both formats.
        d.clear = {(c.destination & 0xFF) / 255.0f, ((c.destination >> 8) & 0xFF) / 255.0f,
                   ((c.destination >> 16) & 0xFF) / 255.0f, (c.destination >> 24) / 255.0f};
        // Repeats the CPU side's state by hand: the fog colour from Primitive() and the AREF of 64
        // from kAlphaGequal64.
        d.cbPs.FogColor_AREF[0] = 0;
        d.cbPs.FogColor_AREF[1] = 20;
        d.cbPs.FogColor_AREF[2] = 40;
        d.cbPs.FogColor_AREF[3] = 64;
        return DrawHardware(d);
    }

    // The 4 MB of GS memory that the CPU back end draws into. It is declared before cpu, so it is
    // built first and destroyed last.
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000);
    GSCpuBackend cpu;
};

TEST_F(GLHardwareDrawDifferential, DrawsMatchTheCpuBackend)
{
    const std::array<uint8_t, 4> flat = {200, 150, 100, 64};
    const std::array<Vertex, 4> sprite = {Vertex{0, 0, flat}, Vertex{16, 16, flat}};
    const std::array<Vertex, 4> shaded = {Vertex{0, 0, {255, 0, 0, 128}}, Vertex{16, 0, {0, 255, 0, 64}},
                                          Vertex{0, 16, {0, 0, 255, 32}}, Vertex{16, 16, {255, 255, 255, 0}}};
    // Only the second vertex gets fog 100 while the first keeps 255, so the case also checks which
    // vertex a sprite takes its fog from.
    std::array<Vertex, 4> fogged = sprite;
    fogged[1].fog = 100;
    // The two cases with interpolated colour or fog may differ by 1, the others must match
    // exactly. The blend case has no rounding to disagree on: alpha 64 is a factor of 0.5 and the
    // destination is (50, 30, 40), so red is (200 - 50) / 2 + 50 = 125, green 90 and blue 70.
    const DiffCase cases[] = {
        {"flat sprite", kPrimSprite, sprite},
        {"Gouraud quad", kPrimTriangle, shaded, true, 4, kPsmC32, 0, 0, false, 0, {}, 1},
        {"textured MODULATE", kPrimSprite, sprite, false, 0},
        {"textured DECAL", kPrimSprite, sprite, false, 1},
        {"fog", kPrimSprite, fogged, false, 4, kPsmC32, 0, 0, true, 0, {{"PS_FOG", "1"}}, 1},
        {"alpha test GEQUAL 64 on the texture", kPrimSprite, sprite, false, 1, kPsmC32, kAlphaGequal64, 0, false,
         0x11223344u, {{"PS_ATST", "2"}}},
        {"blend (Cs - Cd) x As + Cd", kPrimSprite, sprite, false, 4, kPsmC32, 0, kBlendCsCdAsCd, false, 0x80281E32u,
         {{"PS_BLEND_A", "0"}, {"PS_BLEND_B", "1"}, {"PS_BLEND_C", "0"}, {"PS_BLEND_D", "1"}}},
        {"16-bit target, DECAL", kPrimSprite, sprite, false, 1, kPsmC16, 0, 0, false, 0, {{"PS_DST_FMT", "2"}}},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawOnCpu(c);
        const DrawResult r = DrawOnGpu(c);
        // A failed build of the shaders ends the whole test, so later cases do not run.
        ASSERT_TRUE(r.ok) << r.error;
        int mismatches = 0;
        // Reporting stops after five bad pixels per case, and the break below limits each pixel to
        // its first wrong channel.
        for (int y = 0; y < kSize && mismatches < 5; y++) {
            for (int x = 0; x < kSize && mismatches < 5; x++) {
                const std::array<int, 4> want = CpuPixel(c.psm, x, y);
                const RGBA got = r.pixel(x, y, kSize);
                for (int i = 0; i < 4; i++) {
                    const int byte = static_cast<int>(std::lround(got[i] * 255.0f));
                    if (std::abs(byte - want[i]) > c.tolerance) {
                        ++mismatches;
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << i << ": " << byte
                                      << " != " << want[i];
                        break;
                    }
                }
            }
        }
    }
}

} // namespace
