// The CPU back end's rasteriser: points, lines, triangles and sprites, texture
// sampling through the CLUT and the wrap modes, and the per-pixel pipeline
// (fog, alpha, destination alpha and depth tests, blending, masks, writes).
#include "GSCpuBackend.h"

#include "GS/GSRegisterFields.h"
#include "GSRasterFields.h"

#include <algorithm>
#include <cmath>

namespace {

using raster_fields::field;

// Slightly negative weights still count as inside, so rounding does not drop pixel centres that
// lie on an edge.
constexpr float kCoverTolerance = -0.0001f;
// Compared with twice the triangle's area in pixels; it keeps the weight divisions away from zero.
constexpr float kDegenerateArea = 0.001f;
// At or below this magnitude Q is not divided by, and a reciprocal of 1 is used instead.
constexpr float kQThreshold = 1e-8f;
// Opaque magenta with red in the low byte, which makes unsupported texture or CLUT formats stand
// out.
constexpr uint32_t kUnsupportedTexel = 0xFFFF00FF;

// Float to integer toward zero, saturated (NaN gives lo): guest values may be
// anything.
int64_t truncSat(double v, int64_t lo, int64_t hi)
{
    // The comparison is negated so that NaN, which fails every ordered comparison, also ends here.
    // Range checks must come before the cast, because converting an out-of-range double to an
    // integer is undefined.
    if (!(v >= double(lo)))
        return lo;
    if (v >= double(hi))
        return hi;
    return int64_t(v);
}
int channel(double v)
{
    // Drops the fraction: 127.9 gives 127, -3 gives 0 and 300 gives 255.
    return int(truncSat(v, 0, 255));
}

bool is16Bit(uint32_t psm)
{
    return psm == kPsmC16 || psm == kPsmC16S || psm == kPsmZ16 || psm == kPsmZ16S;
}

// A 5-5-5-1 value as R, G, B without low-bit fill, alpha by TEXA.
uint32_t expand16(uint32_t h, const GSRasterPrimitive& p)
{
    // Five bits move to the top of each byte, so full intensity 31 becomes 248, not 255.
    const uint32_t rgb = (h & 0x1F) << 3 | ((h >> 5) & 0x1F) << 11 | ((h >> 10) & 0x1F) << 19;
    uint32_t a;
    if (h & 0x8000)
        a = p.TA1;
    else
        a = (p.AEM && (h & 0x7FFF) == 0) ? 0 : p.TA0;
    // With AEM set, only a black value with bit 15 clear becomes transparent: 0x0000 gets alpha 0,
    // while 0x8000 still gets TA1.
    return rgb | a << 24;
}

}  // namespace

void GSCpuBackend::dispatchPrimitive(const GSRasterPrimitive& p)
{
    // Strips and fans share the handlers of lists, since each primitive arrives here with its own
    // vertices. Other type codes draw nothing.
    switch (p.attributes.type & 7) {
    case kPrimPoint: rasterizePoint(p); break;
    case kPrimLine: case kPrimLineStrip: rasterizeLine(p); break;
    case kPrimTriangle: case kPrimTriangleStrip: case kPrimTriangleFan: rasterizeTriangle(p); break;
    case kPrimSprite: rasterizeSprite(p); break;
    default: break;
    }
}

void GSCpuBackend::rasterizePoint(const GSRasterPrimitive& p)
{
    const GSRasterVertex& v = p.vertices[0];
    // The offsets are 12.4 fixed point, so the shift drops their fraction; the vertex position is
    // truncated to a whole pixel as well.
    const Fragment f{int(v.X) - (p.context.OFX >> 4), int(v.Y) - (p.context.OFY >> 4),
                     uint32_t(truncSat(v.Z, 0, 0xFFFFFFFF)), v.R, v.G, v.B, v.A, v.FOG};
    writeFragment(p, f);
}

// Steps with Bresenham's integer error term and draws both endpoints. From (0,0) to (4,2), err
// starts at 2 and the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
void GSCpuBackend::rasterizeLine(const GSRasterPrimitive& p)
{
    if (p.count < 2)
        return;
    const GSRasterVertex& a = p.vertices[0];
    const GSRasterVertex& b = p.vertices[1];
    const int ofx = p.context.OFX >> 4, ofy = p.context.OFY >> 4;
    int x = int(a.X) - ofx, y = int(a.Y) - ofy;
    const int x1 = int(b.X) - ofx, y1 = int(b.Y) - ofy;
    const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
    const int sx = int(b.X) > int(a.X) ? 1 : -1, sy = int(b.Y) > int(a.Y) ? 1 : -1;
    int err = dx - dy;
    // At least 1, so a line whose endpoints share a pixel divides by 1 and draws that pixel with
    // the first vertex's depth.
    const int n = std::max(std::max(dx, dy), 1);
    // Coordinates are 12.4 values minus the offsets, so n stays under 8192.
    for (int k = 0;; ++k) {
        const float t = float(k) / float(n);
        Fragment f;
        f.x = x;
        f.y = y;
        if (p.attributes.IIP) {
            f.r = channel(a.R + (b.R - a.R) * t);
            f.g = channel(a.G + (b.G - a.G) * t);
            f.b = channel(a.B + (b.B - a.B) * t);
            f.a = channel(a.A + (b.A - a.A) * t);
        } else {
            // Flat shading takes the colour of the last vertex, as triangles and sprites do here.
            f.r = b.R, f.g = b.G, f.b = b.B, f.a = b.A;
        }
        f.z = uint32_t(truncSat(a.Z + t * (b.Z - a.Z), 0, 0xFFFFFFFF));
        f.fog = channel(a.FOG + (b.FOG - a.FOG) * t);
        writeFragment(p, f);
        // The test follows the write so that the end pixel is drawn; the step limit bounds the
        // loop in any case.
        if ((x == x1 && y == y1) || k > 2 * n)
            break;
        // Both tests use the same e2, saved before err changes, so one pass can step in x and y
        // together for a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Tests each pixel centre in the scissored bounding box with barycentric weights, which also
// interpolate the attributes. For (0,0), (4,0), (0,4) the area term is 16, and pixel (0,0) with
// its centre at (0.5, 0.5) gets weights 0.75, 0.125 and 0.125.
void GSCpuBackend::rasterizeTriangle(const GSRasterPrimitive& p)
{
    if (p.count < 3)
        return;
    const GSRasterContext& c = p.context;
    const float ofx = float(c.OFX >> 4), ofy = float(c.OFY >> 4);
    const GSRasterVertex* v = p.vertices;
    const float ax = v[0].X - ofx, ay = v[0].Y - ofy, bx = v[1].X - ofx, by = v[1].Y - ofy;
    const float cx = v[2].X - ofx, cy = v[2].Y - ofy;
    // Intersecting with the scissor here bounds the loops even when vertices lie far outside the
    // drawing area.
    const int x0 = std::max<int>(int(std::floor(std::min({ax, bx, cx}))), c.SCAX0);
    const int x1 = std::min<int>(int(std::ceil(std::max({ax, bx, cx}))), c.SCAX1);
    const int y0 = std::max<int>(int(std::floor(std::min({ay, by, cy}))), c.SCAY0);
    const int y1 = std::min<int>(int(std::ceil(std::max({ay, by, cy}))), c.SCAY1);
    if (x0 > x1 || y0 > y1)
        return;
    // Signed, and twice the real area. Dividing by it cancels the sign, so both winding orders are
    // filled.
    const float area = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
    if (std::fabs(area) < kDegenerateArea)
        return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f - cx, py = float(y) + 0.5f - cy;
            const float w0 = ((by - cy) * px + (cx - bx) * py) / area;
            if (w0 < kCoverTolerance)
                continue;
            const float w1 = ((cy - ay) * px + (ax - cx) * py) / area;
            if (w1 < kCoverTolerance)
                continue;
            const float w2 = 1.0f - w0 - w1;
            if (w2 < kCoverTolerance)
                continue;
            Fragment f;
            f.x = x;
            f.y = y;
            if (p.attributes.IIP) {
                f.r = channel(w0 * v[0].R + w1 * v[1].R + w2 * v[2].R);
                f.g = channel(w0 * v[0].G + w1 * v[1].G + w2 * v[2].G);
                f.b = channel(w0 * v[0].B + w1 * v[1].B + w2 * v[2].B);
                f.a = channel(w0 * v[0].A + w1 * v[1].A + w2 * v[2].A);
            } else {
                f.r = v[2].R, f.g = v[2].G, f.b = v[2].B, f.a = v[2].A;
            }
            // Summed in double because a float cannot hold every 32-bit depth. The added 0.5 turns
            // truncation into rounding to nearest.
            f.z = uint32_t(truncSat(double(w2) * v[2].Z + (double(w0) * v[0].Z + double(w1) * v[1].Z) + 0.5, 0,
                                    0xFFFFFFFF));
            f.fog = channel(w0 * v[0].FOG + w1 * v[1].FOG + w2 * v[2].FOG);
            if (p.attributes.TME) {
                uint32_t texel;
                if (p.attributes.FST) {
                    const auto u = uint32_t(truncSat(w0 * v[0].U + w1 * v[1].U + w2 * v[2].U, 0, 65535));
                    const auto t = uint32_t(truncSat(w0 * v[0].V + w1 * v[1].V + w2 * v[2].V, 0, 65535));
                    texel = sampleTexture(p, 0, 0, 1, u, t);
                } else {
                    // S, T and Q are interpolated separately and divided per pixel in
                    // sampleTexture; dividing at the vertices instead would lose perspective
                    // correction.
                    texel = sampleTexture(p, w0 * v[0].S + w1 * v[1].S + w2 * v[2].S,
                                          w0 * v[0].T + w1 * v[1].T + w2 * v[2].T,
                                          w0 * v[0].Q + w1 * v[1].Q + w2 * v[2].Q, 0, 0);
                }
                applyTextureFunction(c.tex0.TCC, c.tex0.TFX, f.r, f.g, f.b, f.a, texel);
            }
            writeFragment(p, f);
        }
}

void GSCpuBackend::rasterizeSprite(const GSRasterPrimitive& p)
{
    if (p.count < 2)
        return;
    const GSRasterContext& c = p.context;
    const GSRasterVertex& v0 = p.vertices[0];
    const GSRasterVertex& v1 = p.vertices[1];
    const int ofx = c.OFX >> 4, ofy = c.OFY >> 4;
    const int px0 = int(v0.X) - ofx, py0 = int(v0.Y) - ofy, px1 = int(v1.X) - ofx, py1 = int(v1.Y) - ofy;
    const int x0 = std::min(px0, px1), y0 = std::min(py0, py1);
    // Equal coordinates still give a sprite one pixel wide or high. Otherwise the far edge is
    // excluded: corners at 10 and 20 cover pixels 10 to 19.
    const int width = std::max(std::abs(px1 - px0), 1), height = std::max(std::abs(py1 - py0), 1);
    const int cx0 = std::max<int>(x0, c.SCAX0), cx1 = std::min<int>(x0 + width - 1, c.SCAX1);
    const int cy0 = std::max<int>(y0, c.SCAY0), cy1 = std::min<int>(y0 + height - 1, c.SCAY1);
    if (cx0 > cx1 || cy0 > cy1)
        return;
    const float texW = float(p.textureWidth), texH = float(p.textureHeight);
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    if (p.attributes.TME) {
        if (p.attributes.FST) {
            // Drops the four fraction bits, leaving whole texels; the loop below scales back by 16
            // for sampleTexture.
            s0 = float(v0.U >> 4), t0 = float(v0.V >> 4), s1 = float(v1.U >> 4), t1 = float(v1.V >> 4);
        } else {
            const float q0 = std::fabs(v0.Q) <= kQThreshold ? 1.0f : 1.0f / v0.Q;
            const float q1 = std::fabs(v1.Q) <= kQThreshold ? 1.0f : 1.0f / v1.Q;
            s0 = v0.S * q0 * texW, t0 = v0.T * q0 * texH, s1 = v1.S * q1 * texW, t1 = v1.T * q1 * texH;
        }
    }
    for (int y = cy0; y <= cy1; ++y) {
        // Measured from the unclipped y0 and height, so cutting the sprite with the scissor does
        // not shift its texture. The half pixel samples at the centre.
        const float t = t0 + (float(y - y0) + 0.5f) / float(height) * (t1 - t0);
        for (int x = cx0; x <= cx1; ++x) {
            Fragment f{x, y, uint32_t(truncSat(v1.Z, 0, 0xFFFFFFFF)), v1.R, v1.G, v1.B, v1.A, v1.FOG};
            if (p.attributes.TME) {
                const float s = s0 + (float(x - x0) + 0.5f) / float(width) * (s1 - s0);
                uint32_t texel;
                if (p.attributes.FST)
                    texel = sampleTexture(p, 0, 0, 1, uint32_t(truncSat(s * 16.0f + 0.5f, 0, 65535)),
                                          uint32_t(truncSat(t * 16.0f + 0.5f, 0, 65535)));
                else
                    texel = sampleTexture(p, s / texW, t / texH, 1, 0, 0);
                applyTextureFunction(c.tex0.TCC, c.tex0.TFX, f.r, f.g, f.b, f.a, texel);
            }
            writeFragment(p, f);
        }
    }
}

// Converts the coordinates to texels and returns a 32-bit colour with red in the low byte. With
// FST set it uses u and v in sixteenths of a texel and ignores s, t and q; otherwise it uses s, t
// and q and ignores u and v.
uint32_t GSCpuBackend::sampleTexture(const GSRasterPrimitive& p, float s, float t, float q, uint32_t u, uint32_t v)
{
    const GSRasterTex0& tex = p.context.tex0;
    const float w = float(1u << std::min<uint32_t>(tex.TW, kMaxTextureLog2));
    const float h = float(1u << std::min<uint32_t>(tex.TH, kMaxTextureLog2));
    float tu, tv;
    if (p.attributes.FST) {
        tu = float(u) * 0.0625f;
        tv = float(v) * 0.0625f;
    } else {
        const float qi = std::fabs(q) <= kQThreshold ? 1.0f : 1.0f / q;
        tu = s * qi * w;
        tv = t * qi * h;
    }
    // Leaves room below the int maximum for the + 1 on the neighbouring texels.
    constexpr int64_t kLimit = 1 << 30;
    if (!p.bilinear)
        return fetchTexel(p, int(truncSat(tu, -kLimit, kLimit)), int(truncSat(tv, -kLimit, kLimit)));
    // Texel centres lie at half positions, hence the shift. For tu = 2.25, bu is 1.75, so texels 1
    // and 2 are mixed with weights 0.25 and 0.75.
    const double bu = double(tu) - 0.5, bv = double(tv) - 0.5;
    // Floor rather than truncation keeps the fractions between 0 and 1 for negative coordinates
    // too.
    const double fiu = std::floor(bu), fiv = std::floor(bv);
    const int iu = int(truncSat(fiu, -kLimit, kLimit)), iv = int(truncSat(fiv, -kLimit, kLimit));
    // Infinity minus infinity is NaN, so non-finite coordinates get a zero fraction.
    const double fu = std::isfinite(bu) ? bu - fiu : 0, fv = std::isfinite(bv) ? bv - fiv : 0;
    // These are final colours, after any CLUT lookup, so the filter blends colours and not palette
    // indices.
    const uint32_t t00 = fetchTexel(p, iu, iv), t10 = fetchTexel(p, iu + 1, iv);
    const uint32_t t01 = fetchTexel(p, iu, iv + 1), t11 = fetchTexel(p, iu + 1, iv + 1);
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const double c00 = (t00 >> sh) & 0xFF, c10 = (t10 >> sh) & 0xFF, c01 = (t01 >> sh) & 0xFF,
                     c11 = (t11 >> sh) & 0xFF;
        const double top = c00 + (c10 - c00) * fu, bottom = c01 + (c11 - c01) * fu;
        out |= uint32_t(truncSat(std::round(top + (bottom - top) * fv), 0, 255)) << sh;
    }
    return out;
}

uint32_t GSCpuBackend::fetchTexel(const GSRasterPrimitive& p, int u, int v)
{
    const GSRasterTex0& tex = p.context.tex0;
    const int w = 1 << std::min<uint32_t>(tex.TW, kMaxTextureLog2);
    const int h = 1 << std::min<uint32_t>(tex.TH, kMaxTextureLog2);
    const uint64_t clamp = p.context.CLAMP;
    // Each mode yields a non-negative coordinate, which the later casts to unsigned need. Mode 0
    // repeats through a mask, so -1 in a 64-wide texture becomes 63. Mode 3 uses the two fields as
    // an AND mask and an OR value: 50 with 15 and 32 gives (50 & 15) | 32 = 34.
    auto wrap = [](int c, uint32_t mode, int size, int minimum, int maximum) {
        switch (mode) {
        case 0: return c & (size - 1);
        case 1: return std::clamp(c, 0, size - 1);
        // The upper bound is raised to the lower one if needed, because std::clamp is undefined
        // when its bounds are reversed.
        case 2: return std::clamp(c, minimum, std::max(minimum, maximum));
        default: return (c & minimum) | maximum;
        }
    };
    u = wrap(u, field(clamp, 0, 2), w, int(field(clamp, 4, 10)), int(field(clamp, 14, 10)));
    v = wrap(v, field(clamp, 2, 2), h, int(field(clamp, 24, 10)), int(field(clamp, 34, 10)));
    if (!image_)
        return 0;
    const uint32_t raw = readPixelThroughPageCache(pageCache_, image_, tex.PSM, tex.TBP0, tex.TBW, uint32_t(u),
                                                   uint32_t(v));
    switch (tex.PSM) {
    case kPsmT8: case kPsmT8H: case kPsmT4: case kPsmT4HL: case kPsmT4HH: return lookupClut(p, raw);
    case kPsmC32: case kPsmZ32: case kPsmZ24: return raw;
    // The 24-bit reader returns no alpha, so it comes from TA0, or is 0 for black when AEM is set.
    case kPsmC24: return (raw & 0xFFFFFF) | uint32_t((p.AEM && (raw & 0xFFFFFF) == 0) ? 0 : p.TA0) << 24;
    case kPsmC16: case kPsmC16S: return expand16(raw, p);
    case kPsmZ16: case kPsmZ16S:
        // Expands like expand16 but ignores TEXA: bit 15 alone decides between alpha 0x80 and 0.
        return ((raw & 0x1F) << 3 | ((raw >> 5) & 0x1F) << 11 | ((raw >> 10) & 0x1F) << 19) |
               ((raw & 0x8000) ? 0x80000000u : 0);
    default: return kUnsupportedTexel;
    }
}

uint32_t GSCpuBackend::lookupClut(const GSRasterPrimitive& p, uint32_t index)
{
    const GSRasterTex0& tex = p.context.tex0;
    if (isFourBitPsm(tex.PSM))
        index &= 0xF;
    // Here each entry is one halfword, and CSA steps by 16 entries with the index wrapping at 512.
    if (tex.CPSM == kPsmC16 || tex.CPSM == kPsmC16S)
        return expand16(clut_[((tex.CSA & 31u) * 16 + index) & 0x1FF], p);
    if (tex.CPSM != kPsmC32 && tex.CPSM != kPsmC24)
        return kUnsupportedTexel;
    uint32_t entry = ((tex.CSA & 15u) * 16 + index) & 0xFF;
    // For 8-bit indices with CSM 0 the group of 16 stops at 240 instead of wrapping. CSA 15 and
    // index 0x25 give min(240 + 32, 240) | 5 = 245, where the line above gives 21.
    if (!isFourBitPsm(tex.PSM) && tex.CSM == 0)
        entry = std::min<uint32_t>((tex.CSA & 15u) * 16 + (index & 0xF0), 240) | (index & 0xF);
    // A 32-bit entry is split across the CLUT: low halves in 0 to 255, high halves 256 further on.
    // Entry 19 joins clut_[19] and clut_[275].
    const uint32_t colour = uint32_t(clut_[entry + 256]) << 16 | clut_[entry];
    if (tex.CPSM == kPsmC32)
        return colour;
    const uint32_t rgb = colour & 0xFFFFFF;
    return rgb | uint32_t((p.AEM && rgb == 0) ? 0 : p.TA0) << 24;
}

void GSCpuBackend::applyTextureFunction(uint8_t tcc, uint8_t tfx, int& r, int& g, int& b, int& a, uint32_t texel)
{
    const int tr = int(texel & 0xFF), tg = int((texel >> 8) & 0xFF), tb = int((texel >> 16) & 0xFF);
    const int ta = int(texel >> 24);
    switch (tfx & 3) {
    case kTfxModulate:
        // 128 stands for 1.0, so a colour of 128 leaves the texel unchanged, and larger products
        // saturate at 255.
        r = std::min((r * tr) >> 7, 255);
        g = std::min((g * tg) >> 7, 255);
        b = std::min((b * tb) >> 7, 255);
        a = tcc ? std::min((a * ta) >> 7, 255) : a;
        break;
    case kTfxDecal:
        r = tr, g = tg, b = tb;
        a = tcc ? ta : a;
        break;
    default: {
        // The fragment's alpha is added to each colour, so alpha may only be replaced after all
        // three are done.
        r = std::min(((r * tr) >> 7) + a, 255);
        g = std::min(((g * tg) >> 7) + a, 255);
        b = std::min(((b * tb) >> 7) + a, 255);
        if (tcc)
            a = (tfx & 3) == kTfxHighlight ? std::min(ta + a, 255) : ta;
        break;
    }
    }
}

// Takes a fragment through its tests in order and writes colour and depth last, so a rejected
// fragment leaves memory unchanged. A failed alpha test may only turn off one of the two writes,
// and then the later tests still apply.
void GSCpuBackend::writeFragment(const GSRasterPrimitive& p, const Fragment& in)
{
    const GSRasterContext& c = p.context;
    // The scissor bounds are inclusive on both sides.
    if (in.x < c.SCAX0 || in.x > c.SCAX1 || in.y < c.SCAY0 || in.y > c.SCAY1)
        return;
    const uint32_t x = uint32_t(in.x), y = uint32_t(in.y);
    int r = in.r, g = in.g, b = in.b, a = in.a;
    if (p.attributes.FGE) {
        const int f = in.fog;
        // Fog 255 keeps almost all of the fragment's colour and 0 replaces it. With r 200, fogR
        // 100 and f 128 the result is 100 + 49 = 149.
        r = ((r * f) >> 8) + ((p.fogR * (255 - f)) >> 8);
        g = ((g * f) >> 8) + ((p.fogG * (255 - f)) >> 8);
        b = ((b * f) >> 8) + ((p.fogB * (255 - f)) >> 8);
    }

    bool writeColour = true, writeZ = true, keepDestinationAlpha = false;
    const uint64_t test = c.TEST;
    if (test & 1) {
        const int ref = int(field(test, 4, 8));
        bool pass;
        switch (field(test, 1, 3)) {
        case kAtstNever: pass = false; break;
        case kAtstAlways: pass = true; break;
        case kAtstLess: pass = a < ref; break;
        case kAtstLequal: pass = a <= ref; break;
        case kAtstEqual: pass = a == ref; break;
        case kAtstGequal: pass = a >= ref; break;
        case kAtstGreater: pass = a > ref; break;
        default: pass = a != ref; break;
        }
        if (!pass) {
            switch (field(test, 12, 2)) {
            case kAfailKeep: return;
            case kAfailFbOnly: writeZ = false; break;
            case kAfailZbOnly: writeColour = false; break;
            default:
                writeZ = false;
                // Keeping the stored alpha matters only for the 32-bit format; for others this
                // case acts like kAfailFbOnly.
                keepDestinationAlpha = c.PSM == kPsmC32;
                break;
            }
        }
    }

    // Turns a page number into a block address, the unit the pixel routines take as base.
    const uint32_t psm = c.PSM, frameBase = c.FBP * 32, frameWidth = std::max<uint32_t>(c.FBW, 1);
    const bool date = (test >> 14) & 1;
    const bool dateFormat = psm == kPsmC32 || psm == kPsmC16 || psm == kPsmC16S;
    uint32_t destination = 0;
    int dr = 0, dg = 0, db = 0, da = 0;
    // The frame is read only if the alpha bit test, the write mask, blending or alpha preservation
    // needs the old pixel.
    if ((date && dateFormat) || (writeColour && (c.FBMSK || p.attributes.ABE || keepDestinationAlpha))) {
        const uint32_t raw = image_ ? readers_[psm](image_, frameBase, frameWidth, x, y) : 0;
        if (is16Bit(psm)) {
            destination = (raw & 0x1F) << 3 | ((raw >> 5) & 0x1F) << 11 | ((raw >> 10) & 0x1F) << 19 |
                          ((raw & 0x8000) ? 0x80000000u : 0);
        } else if (psm == kPsmC24) {
            // 24-bit frames store no alpha, so blending sees 0x80, which acts as 1.0.
            destination = (raw & 0xFFFFFF) | 0x80000000u;
        } else {
            destination = raw;
        }
        dr = int(destination & 0xFF), dg = int((destination >> 8) & 0xFF), db = int((destination >> 16) & 0xFF);
        da = int(destination >> 24);
        if (date) {
            const uint32_t datm = (test >> 15) & 1;
            // Tests the top alpha bit of the raw pixel, which is bit 31 here and bit 15 in the
            // 16-bit formats.
            if (psm == kPsmC32 && ((raw >> 31) & 1) != datm)
                return;
            if ((psm == kPsmC16 || psm == kPsmC16S) && ((raw >> 15) & 1) != datm)
                return;
        }
    }

    const uint32_t zBase = c.ZBP * 32;
    switch (field(test, 17, 2)) {
    case kZtstNever: return;
    case kZtstAlways: break;
    case kZtstGequal:
    case kZtstGreater: {
        const uint32_t stored = image_ ? readers_[c.ZPSM & 0x3F](image_, zBase, frameWidth, x, y) : 0;
        // Depths compare as unsigned, and larger values pass. A failure drops the colour write as
        // well as the depth write.
        if (field(test, 17, 2) == kZtstGequal ? in.z < stored : in.z <= stored)
            return;
        break;
    }
    }

    // With PABE set, fragments with alpha below 0x80 skip blending and are written as they are.
    if (writeColour && p.attributes.ABE && (p.PABE == 0 || a >= 0x80)) {
        const uint64_t alpha = c.ALPHA;
        const int fix = int(field(alpha, 32, 8));
        const int cs[3] = {r, g, b}, cd[3] = {dr, dg, db};
        // Computes ((A - B) * C >> 7) + D per channel, with selectors choosing source, destination
        // or zero. Source 200 over destination 100 at alpha 64, with A source and B and D
        // destination, gives (100 * 64 >> 7) + 100 = 150.
        auto pick = [&](uint32_t sel, int i) { return sel == 0 ? cs[i] : sel == 1 ? cd[i] : 0; };
        const uint32_t selC = field(alpha, 4, 2);
        const int factor = selC == 0 ? a : selC == 1 ? da : fix;
        int out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(pick(field(alpha, 6, 2), i) +
                                    (((pick(field(alpha, 0, 2), i) - pick(field(alpha, 2, 2), i)) * factor) >> 7),
                                0, 255);
        r = out[0], g = out[1], b = out[2];
    }

    if (writeColour && image_) {
        uint32_t alphaOut = uint32_t(a) & 0xFF;
        if ((c.FBA & 1) && psm != kPsmC24 && !keepDestinationAlpha)
            alphaOut |= 0x80;
        uint32_t value = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | alphaOut << 24;
        // Set mask bits keep the old pixel. This works on the expanded 32-bit layout, so it must
        // happen before packing to 16 bits.
        if (c.FBMSK)
            value = (destination & c.FBMSK) | (value & ~c.FBMSK);
        if (keepDestinationAlpha)
            value = (value & 0xFFFFFF) | (destination & 0xFF000000);
        // Packs to 5-5-5-1 by dropping low bits; alpha keeps only its top bit. For example,
        // 0x80FF8040 becomes 0xFE08.
        if (is16Bit(psm))
            value = ((value & 0xFF) >> 3) | (((value >> 8) & 0xFF) >> 3) << 5 | (((value >> 16) & 0xFF) >> 3) << 10 |
                    ((value >> 31) << 15);
        writers_[psm](image_, frameBase, frameWidth, x, y, value);
    }
    // Independent of the colour write, so a fragment limited to depth by the alpha test still
    // updates it here.
    if (writeZ && !c.ZMSK && image_)
        writers_[c.ZPSM & 0x3F](image_, zBase, frameWidth, x, y, in.z);
}
