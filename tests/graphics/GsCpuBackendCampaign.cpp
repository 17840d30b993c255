// The CPU back end against references written from its own rules, over
// random cases: one-pixel draws through the whole fragment pipeline and texel
// path, random points, lines, triangles and sprites for coverage,
// interpolation and texture coordinates, and random transfers, CLUT loads,
// rectangle fills and display compositions. Memory goes through the back
// end's pixel routines, which the layout tests hold to the GS renderer's.
//   gs_cpu_backend_campaign [fragment|geometry|state|all] [SEED=1] [COUNT=2000]
// The first failures of each family are described; the last line counts the
// cases that passed and failed.
#include "graphics/GSCpuBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// One-pixel points and sprites (the sprites textured through FST half the
// time) over random frame, depth, test, blend and texture state: the frame and
// Z values after the draw.
namespace fragment {

// Takes n bits from bit lo upward. n has to stay under 64, where the shift would be undefined, and
// a field wider than 32 bits would lose its top.
static uint32_t bits(uint64_t v, int lo, int n)
{
    return uint32_t((v >> lo) & ((1ull << n) - 1));
}

// The whole input of one draw. test, alpha and clamp are held as packed register words and taken
// apart with bits(); dest, storedZ and texRaw are raw pixel values in their own formats, not
// colours. clut has 512 halfwords: a 16-bit palette uses them all, a 32-bit one keeps low halves
// in 0-255 and high halves in 256-511.
struct Case {
    uint8_t psm, zpsm;
    uint32_t fbmsk;
    uint64_t test, alpha, fba;
    uint8_t abe, pabe, fge, zmsk, prim;  // prim 0 point, 1 sprite
    uint8_t r, g, b, a, fog, fogR, fogG, fogB;
    uint32_t z, dest, storedZ;
    // texture
    uint8_t tme, tpsm, tw, th, tbw, tfx, tcc, cpsm, csa, csm, ta0, ta1, aem;
    uint32_t u, v, texRaw;
    uint64_t clamp;
    uint16_t clut[512];
};

// The one pixel that is drawn and compared. It must lie inside the 64 x 64 scissor that run()
// sets.
constexpr uint32_t kPx = 5, kPy = 7;
// The two bases have different units: kTexBase counts 256-byte blocks, so 8192 is 2 MiB, while
// kZBp counts pages of 32 blocks and is multiplied by 32 wherever a pixel routine takes it.
static const uint32_t kTexBase = 8192, kZBp = 100;

static bool is16(uint32_t psm)
{
    return psm == 0x02 || psm == 0x0A || psm == 0x32 || psm == 0x3A;
}

// Widens 5-bit channels by a plain shift, so 31 becomes 0xF8 and not 0xFF. Alpha is ta1 when bit
// 15 is set, else ta0; with aem a black texel gets 0, but only if bit 15 is clear.
static uint32_t expand16Tex(uint32_t h, const Case& c)
{
    uint32_t rgb = (h & 0x1F) << 3 | ((h >> 5) & 0x1F) << 11 | ((h >> 10) & 0x1F) << 19;
    uint32_t a = (h & 0x8000) ? c.ta1 : ((c.aem && rgb == 0) ? 0 : c.ta0);
    return rgb | a << 24;
}

// Applies one wrap mode to a texel coordinate. size must be a power of two for mode 0. In mode 3
// mn is an AND mask and mx the bits forced on: uu 0x15 with mn 0x0F and mx 0x20 gives 5 | 0x20 =
// 0x25.
static int wrapRef(int uu, uint32_t mode, int size, int mn, int mx)
{
    switch (mode) {
    case 0: return uu & (size - 1);
    case 1: return uu < 0 ? 0 : uu > size - 1 ? size - 1 : uu;
    case 2: return uu < mn ? mn : uu > mx ? mx : uu;
    default: return (uu & mn) | mx;
    }
}

// Looks index i up in the palette and returns a 32-bit colour. The start row csa is applied
// differently for 16-bit entries, for 32-bit entries, and for 8-bit indexes with csm 0, so the
// three paths below must stay apart.
static uint32_t clutRef(const Case& c, uint32_t i)
{
    const bool four = c.tpsm == 0x14 || c.tpsm == 0x24 || c.tpsm == 0x2C;
    if (four)
        i &= 0xF;
    // A 16-bit palette has 32 rows of 16 and wraps at 512: csa 31 with index 16 reaches entry 512
    // & 511 = 0.
    if (c.cpsm == 0x02 || c.cpsm == 0x0A)
        return expand16Tex(c.clut[((c.csa & 31) * 16 + i) & 511], c);
    // A palette format outside the four handled ones gives a fixed colour, the same one texelRef
    // returns for a texture format it does not know.
    if (c.cpsm != 0x00 && c.cpsm != 0x01)
        return 0xFFFF00FF;
    uint32_t e = ((c.csa & 15) * 16 + i) & 255;
    // Here the row is added to the upper four index bits alone and stops at 240 instead of
    // wrapping. With csa 15 and i 0x23 the sum 240 + 32 is cut to 240 and the entry is 243; the
    // wrapping rule above would give 19.
    if (!four && c.csm == 0) {
        uint32_t m = (c.csa & 15) * 16 + (i & 0xF0);
        e = (m > 240 ? 240 : m) | (i & 0xF);
    }
    // The two halves of a 32-bit entry sit 256 halfwords apart, which is why e has to be at most
    // 255.
    uint32_t col = uint32_t(c.clut[e + 256]) << 16 | c.clut[e];
    if (c.cpsm == 0x00)
        return col;
    uint32_t rgb = col & 0xFFFFFF;
    return rgb | uint32_t((c.aem && rgb == 0) ? 0 : c.ta0) << 24;
}

// Turns the raw texel into a colour. For the indexed formats texRaw is the palette index; it must
// already be the value read back from memory, since that is what the draw will see.
static uint32_t texelRef(const Case& c)
{
    switch (c.tpsm) {
    case 0x13:
    case 0x1B:
    case 0x14:
    case 0x24:
    case 0x2C: return clutRef(c, c.texRaw);
    case 0x00:
    case 0x30:
    case 0x31: return c.texRaw;
    case 0x01: {
        uint32_t rgb = c.texRaw & 0xFFFFFF;
        return rgb | uint32_t((c.aem && rgb == 0) ? 0 : c.ta0) << 24;
    }
    case 0x02:
    case 0x0A: return expand16Tex(c.texRaw, c);
    case 0x32:
    // The 16-bit depth formats widen the channels as expand16Tex does, but alpha comes from bit 15
    // alone as 0x80 or 0; ta0, ta1 and aem play no part.
    case 0x3A: {
        uint32_t h = c.texRaw;
        return ((h & 0x1F) << 3 | ((h >> 5) & 0x1F) << 11 | ((h >> 10) & 0x1F) << 19) |
               ((h & 0x8000) ? 0x80u << 24 : 0);
    }
    default: return 0xFFFF00FF;
    }
}

static int mn255(int v)
{
    return v > 255 ? 255 : v;
}

// Expected frame raw and Z raw after the draw.
static void reference(const Case& c, uint32_t& frameOut, uint32_t& zOut)
{
    // The stages run in a fixed order: texture function, fog, alpha test, destination alpha test,
    // depth test, blending, then the masked writes. The alpha test therefore sees the textured
    // alpha, and fog changes colour without touching alpha.
    int r = c.r, g = c.g, b = c.b, a = c.a;
    if (c.tme && c.prim == 1) {
        uint32_t t = texelRef(c);
        int tr = t & 0xFF, tg = (t >> 8) & 0xFF, tb = (t >> 16) & 0xFF, ta = t >> 24;
        // In the products 0x80 stands for one: 128 * 200 >> 7 is 200, and 255 * 255 >> 7 is 508,
        // cut to 255. The default branch covers tfx 2 and 3, which add the vertex alpha to the
        // colour and differ in whether it is also added to the texel's alpha.
        switch (c.tfx) {
        case 0:
            r = mn255((r * tr) >> 7), g = mn255((g * tg) >> 7), b = mn255((b * tb) >> 7);
            a = c.tcc ? mn255((a * ta) >> 7) : a;
            break;
        case 1: r = tr, g = tg, b = tb, a = c.tcc ? ta : a; break;
        default: {
            int av = a;
            r = mn255(((r * tr) >> 7) + av), g = mn255(((g * tg) >> 7) + av), b = mn255(((b * tb) >> 7) + av);
            a = c.tcc ? (c.tfx == 2 ? mn255(ta + av) : ta) : av;
        }
        }
    }
    // Both outputs start as the stored values, so each early return below means that the pixel is
    // left as it was.
    frameOut = c.dest;
    zOut = c.storedZ;
    // The two products are shifted separately, so both lose their fraction. With r and fogR at 255
    // and fog 128 the result is 127 + 126 = 253, not 255; shifting the sum once would give other
    // values.
    if (c.fge) {
        int f = c.fog;
        r = ((r * f) >> 8) + ((c.fogR * (255 - f)) >> 8);
        g = ((g * f) >> 8) + ((c.fogG * (255 - f)) >> 8);
        b = ((b * f) >> 8) + ((c.fogB * (255 - f)) >> 8);
    }
    // wc and wz say whether colour and Z are still to be written; keepA restricts the colour write
    // to RGB.
    bool wc = true, wz = true, keepA = false;
    if (c.test & 1) {
        int ref = bits(c.test, 4, 8);
        // Indexed by the three-bit comparison field of test, so the order of the entries is part
        // of the rule: never, always, less, less or equal, equal, greater or equal, greater, not
        // equal.
        const bool byTest[8] = {false, true, a<ref, a <= ref, a == ref, a >= ref, a> ref, a != ref};
        const bool pass = byTest[bits(c.test, 1, 3)];
        if (!pass) {
            // What a failed alpha test leaves: 0 nothing, 1 colour without Z, 2 Z without colour,
            // 3 RGB without Z. Alpha can be held back in the 32-bit format alone; in the other
            // formats case 3 acts like case 1.
            switch (bits(c.test, 12, 2)) {
            case 0: return;
            case 1: wz = false; break;
            case 2: wc = false; break;
            case 3:
                wz = false;
                keepA = c.psm == 0x00;
                break;
            }
        }
    }
    const bool date = bits(c.test, 14, 1);
    uint32_t d = 0;
    // d is the destination widened to 8-bit channels for blending, masking and keepA. When none of
    // them needs it d stays 0 and is not read. A 24-bit frame has no alpha, so 0x80 stands in for
    // it.
    const bool needD = (date && (c.psm == 0 || c.psm == 2 || c.psm == 0x0A)) || (wc && (c.fbmsk || c.abe || keepA));
    if (needD) {
        uint32_t raw = c.dest;
        if (is16(c.psm))
            d = (raw & 0x1F) << 3 | ((raw >> 5) & 0x1F) << 11 | ((raw >> 10) & 0x1F) << 19 |
                ((raw & 0x8000) ? 0x80000000u : 0);
        else if (c.psm == 0x01)
            d = (raw & 0xFFFFFF) | 0x80000000u;
        else
            d = raw;
    }
    // Compares the top stored bit with the wanted one, bit 31 or bit 15 by format. A 24-bit frame
    // matches neither condition, so the test lets it through.
    if (date) {
        uint32_t datm = bits(c.test, 15, 1);
        if (c.psm == 0 && ((c.dest >> 31) & 1) != datm)
            return;
        if ((c.psm == 2 || c.psm == 0x0A) && ((c.dest >> 15) & 1) != datm)
            return;
    }
    // Bit 16 of test is drawn at random but plays no part here. The comparison uses all 32 bits of
    // c.z; narrowing to the depth format happens at the final store.
    switch (bits(c.test, 17, 2)) {
    case 0: return;
    case 1: break;
    case 2:
        if (!(c.z >= c.storedZ))
            return;
        break;
    case 3:
        if (!(c.z > c.storedZ))
            return;
        break;
    }
    // With pabe set, a pixel whose alpha is under 0x80 skips blending and is written with its
    // source colour.
    if (wc && c.abe && (c.pabe == 0 || a >= 0x80)) {
        int cs[3] = {r, g, b}, cd[3] = {int(d & 0xFF), int((d >> 8) & 0xFF), int((d >> 16) & 0xFF)};
        int ad = int(d >> 24), fix = bits(c.alpha, 32, 8);
        // Blending is ((A - B) * C >> 7) + D per channel, with A, B and D each picked as source,
        // destination or zero. With A = source 200, B = D = destination 100 and C = 64 this is
        // (100 * 64 >> 7) + 100 = 150.
        auto pick = [&](uint32_t s, int i) { return s == 0 ? cs[i] : s == 1 ? cd[i] : 0; };
        uint32_t sc = bits(c.alpha, 4, 2);
        int cf = sc == 0 ? a : sc == 1 ? ad : fix;
        int o[3];
        for (int i = 0; i < 3; ++i) {
            // The difference may be negative, and the right shift then rounds down, not toward
            // zero: -255 * 1 >> 7 is -2. The range is cut after D is added, so a negative product
            // can still darken the destination.
            int v = pick(bits(c.alpha, 6, 2), i) +
                    (((pick(bits(c.alpha, 0, 2), i) - pick(bits(c.alpha, 2, 2), i)) * cf) >> 7);
            o[i] = v < 0 ? 0 : v > 255 ? 255 : v;
        }
        r = o[0], g = o[1], b = o[2];
    }
    if (wc) {
        uint32_t al = uint32_t(a);
        // The forced alpha bit is left out when alpha is not going to be written, either because
        // the format has none or because keepA restores the old one.
        if ((c.fba & 1) && c.psm != 0x01 && !keepA)
            al |= 0x80;
        uint32_t v = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | al << 24;
        // A set bit in fbmsk keeps the old bit. The mask works on the widened 32-bit colour,
        // before a 16-bit frame is packed, so both sides must be in that layout.
        if (c.fbmsk)
            v = (d & c.fbmsk) | (v & ~c.fbmsk);
        if (keepA)
            v = (v & 0xFFFFFF) | (d & 0xFF000000);
        if (is16(c.psm)) {
            // Packing drops the low three bits of each channel and keeps the top bit of alpha:
            // 0xFF becomes 31, 0x07 becomes 0, and alpha 0x80 sets bit 15.
            v = ((v & 0xFF) >> 3) | (((v >> 8) & 0xFF) >> 3) << 5 | (((v >> 16) & 0xFF) >> 3) << 10 | ((v >> 31) << 15);
            frameOut = v & 0xFFFF;
        } else if (c.psm == 0x01) {
            frameOut = v & 0xFFFFFF;
        } else {
            frameOut = v;
        }
    }
    if (wz && !c.zmsk) {
        zOut = c.zpsm == 0x31 ? (c.z & 0xFFFFFF) : is16(c.zpsm) ? (c.z & 0xFFFF) : c.z;
    }
}

static void describe(const Case& c)
{
    std::printf("psm=%02x zpsm=%02x fbmsk=%08x test=%llx alpha=%llx fba=%llu abe=%u pabe=%u fge=%u zmsk=%u prim=%u "
                "rgba=%u,%u,%u,%u fog=%u fogcol=%u,%u,%u z=%08x dest=%08x storedZ=%08x\n",
                c.psm, c.zpsm, c.fbmsk, (unsigned long long)c.test, (unsigned long long)c.alpha,
                (unsigned long long)c.fba, c.abe, c.pabe, c.fge, c.zmsk, c.prim, c.r, c.g, c.b, c.a, c.fog, c.fogR,
                c.fogG, c.fogB, c.z, c.dest, c.storedZ);
    if (c.tme)
        std::printf("  tex psm=%02x tw=%u th=%u tbw=%u tfx=%u tcc=%u cpsm=%02x csa=%u csm=%u ta0=%02x ta1=%02x aem=%u "
                    "u=%u v=%u raw=%08x clamp=%llx\n",
                    c.tpsm, c.tw, c.th, c.tbw, c.tfx, c.tcc, c.cpsm, c.csa, c.csm, c.ta0, c.ta1, c.aem, c.u, c.v,
                    c.texRaw, (unsigned long long)c.clamp);
}

// Each case clears memory, plants the old frame value, the old Z and at most one texel, works out
// the expected result, draws once and reads the pixel back. One generator supplies all random
// values, so adding, removing or moving a draw of R changes the later cases of a given seed. The
// failures past the twentieth are counted but not printed.
int run(uint32_t seed, int count, int& cases)
{
    std::mt19937_64 rng(seed);
    // Returns 0 to n - 1; n must not be zero.
    auto R = [&](uint64_t n) { return uint32_t(rng() % n); };
    std::vector<uint8_t> vram(0x400000);
    GSCpuBackend be;
    be.attachVram(vram.data(), uint32_t(vram.size()));
    const uint8_t fpsms[] = {0x00, 0x01, 0x02, 0x0A};
    const uint8_t zpsms[] = {0x30, 0x31, 0x32, 0x3A};
    const uint8_t tpsms[] = {0x00, 0x01, 0x02, 0x0A, 0x13, 0x14, 0x1B, 0x24, 0x2C, 0x30, 0x31, 0x32, 0x3A, 0x03, 0x3B};
    const uint8_t cpsms[] = {0x00, 0x01, 0x02, 0x0A, 0x03};
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        Case c{};
        c.psm = fpsms[R(4)];
        c.zpsm = zpsms[R(4)];
        c.fbmsk = R(4) == 0 ? uint32_t(rng()) : 0;
        // Bit by bit: alpha test on, its comparison, its reference value, the action on failure,
        // the destination alpha test (on in one case of three), the bit it wants, bit 16, and the
        // depth comparison.
        c.test = uint64_t(R(2)) | uint64_t(R(8)) << 1 | uint64_t(R(256)) << 4 | uint64_t(R(4)) << 12 |
                 uint64_t(R(3) == 0) << 14 | uint64_t(R(2)) << 15 | uint64_t(R(2)) << 16 | uint64_t(R(4)) << 17;
        c.alpha = uint64_t(R(256)) | uint64_t(R(256)) << 32;
        c.fba = R(2);
        c.abe = R(2), c.pabe = R(4) == 0, c.fge = R(3) == 0, c.zmsk = R(4) == 0;
        c.prim = R(2);
        c.r = R(256), c.g = R(256), c.b = R(256), c.a = R(256), c.fog = R(256);
        c.fogR = R(256), c.fogG = R(256), c.fogB = R(256);
        // Half of the depths lie below 0x20000, twice the 16-bit range, so 16-bit depth formats
        // get incoming values on both sides of their limit.
        c.z = R(2) ? uint32_t(rng()) : R(0x20000);
        c.dest = uint32_t(rng());
        c.storedZ = R(2) ? uint32_t(rng()) : R(0x20000);
        // Points are left untextured, which matches reference(): it applies the texture to prim 1
        // alone.
        if (c.prim == 1 && R(2)) {
            c.tme = 1;
            c.tpsm = tpsms[R(15)];
            // The draw gives 0 to 11; values above 8 are drawn again as 8 to 15. Exponents over 10
            // are thus tried too, and the size they stand for is held at 1024 below.
            c.tw = R(12), c.th = R(12);
            if (c.tw > 8)
                c.tw = 8 + R(8);
            if (c.th > 8)
                c.th = 8 + R(8);
            c.tbw = 1 + R(4);
            c.tfx = R(4), c.tcc = R(2), c.cpsm = cpsms[R(5)], c.csa = R(32), c.csm = R(2);
            c.ta0 = R(256), c.ta1 = R(256), c.aem = R(2);
            const uint32_t w = 1u << std::min<uint32_t>(c.tw, 10), h = 1u << std::min<uint32_t>(c.th, 10);
            // Coordinates run to twice the texture size, at most 2047, so wrapping is exercised
            // and u * 16 still fits 16 bits.
            c.u = R(2 * w > 2048 ? 2048 : 2 * w), c.v = R(2 * h > 2048 ? 2048 : 2 * h);
            c.clamp = uint64_t(R(4)) | uint64_t(R(4)) << 2 | uint64_t(R(1024)) << 4 | uint64_t(R(1024)) << 14 |
                      uint64_t(R(1024)) << 24 | uint64_t(R(1024)) << 34;
            // A region whose maximum is under its minimum has no one answer.
            for (int sh : {4, 24})
                if (bits(c.clamp, sh, 10) > bits(c.clamp, sh + 10, 10)) {
                    // Swaps the two neighbouring ten-bit fields in place; the mask 0xFFFFF covers
                    // both. It is done for all wrap modes, also for those that do not read the
                    // fields.
                    const uint64_t lo = bits(c.clamp, sh + 10, 10), hi = bits(c.clamp, sh, 10);
                    c.clamp = (c.clamp & ~(0xFFFFFull << sh)) | lo << sh | hi << (sh + 10);
                }
            for (auto& e : c.clut)
                e = uint16_t(rng());
            c.texRaw = uint32_t(rng());
        }
        // Normalise what memory can hold.
        const uint32_t fmask = is16(c.psm) ? 0xFFFF : c.psm == 0x01 ? 0xFFFFFF : 0xFFFFFFFF;
        const uint32_t zmask = is16(c.zpsm) ? 0xFFFF : c.zpsm == 0x31 ? 0xFFFFFF : 0xFFFFFFFF;
        c.dest &= fmask;
        c.storedZ &= zmask;
        // This clears memory behind the back end, so the texture page cache is flushed to keep
        // texels of the previous case out of this one.
        std::memset(vram.data(), 0, vram.size());
        be.flushTexturePageCache();
        be.writePixel(c.psm, 0, 1, kPx, kPy, c.dest);
        be.writePixel(c.zpsm, kZBp * 32, 1, kPx, kPy, c.storedZ);
        GSRasterPrimitive p;
        p.attributes.type = c.prim ? kPrimSprite : kPrimPoint;
        p.count = c.prim ? 2 : 1;
        GSRasterContext& k = p.context;
        k.FBP = 0, k.FBW = 1, k.PSM = c.psm, k.FBMSK = c.fbmsk;
        k.SCAX0 = 0, k.SCAX1 = 63, k.SCAY0 = 0, k.SCAY1 = 63;
        k.ZBP = kZBp, k.ZPSM = c.zpsm, k.ZMSK = c.zmsk;
        k.TEST = c.test, k.ALPHA = c.alpha, k.FBA = c.fba;
        p.attributes.ABE = c.abe, p.attributes.FGE = c.fge, p.PABE = c.pabe;
        p.fogR = c.fogR, p.fogG = c.fogG, p.fogB = c.fogB;
        // The two corners are one pixel apart and a sprite leaves out its far edge, so it covers
        // the single pixel (5, 7). Equal colour, depth and fog at both vertices keep interpolation
        // out of this test.
        for (int i = 0; i < 2; ++i) {
            GSRasterVertex& v = p.vertices[i];
            v.X = float(kPx + i), v.Y = float(kPy + i), v.Z = double(c.z);
            v.R = c.r, v.G = c.g, v.B = c.b, v.A = c.a, v.FOG = c.fog;
        }
        if (c.tme) {
            p.attributes.TME = 1, p.attributes.FST = 1;
            GSRasterTex0& t = k.tex0;
            t.TBP0 = kTexBase, t.TBW = c.tbw, t.PSM = c.tpsm, t.TW = c.tw, t.TH = c.th, t.TCC = c.tcc, t.TFX = c.tfx;
            t.CPSM = c.cpsm, t.CSA = c.csa, t.CSM = c.csm;
            k.CLAMP = c.clamp;
            p.TA0 = c.ta0, p.TA1 = c.ta1, p.AEM = c.aem;
            p.textureWidth = uint16_t(1u << std::min<uint32_t>(c.tw, 10));
            p.textureHeight = uint16_t(1u << std::min<uint32_t>(c.th, 10));
            // U and V count sixteenths of a texel: u = 3 is stored as 48. Both corners get the
            // same value, so the sprite has no texture gradient.
            for (auto& v : p.vertices)
                v.U = uint16_t(c.u * 16), v.V = uint16_t(c.v * 16);
            be.setClut(c.clut);
            const int w = 1 << std::min<uint32_t>(c.tw, 10), h = 1 << std::min<uint32_t>(c.th, 10);
            // The reference decides which texel the draw ought to fetch and plants the value
            // there. A back end that wraps differently reads another, normally cleared, place.
            const int wu = wrapRef(int(c.u), bits(c.clamp, 0, 2), w, bits(c.clamp, 4, 10), bits(c.clamp, 14, 10));
            const int wv = wrapRef(int(c.v), bits(c.clamp, 2, 2), h, bits(c.clamp, 24, 10), bits(c.clamp, 34, 10));
            be.writePixel(c.tpsm, kTexBase, c.tbw, uint32_t(wu), uint32_t(wv), c.texRaw);
            // Reading back cuts texRaw to what the format can store, for instance four bits of an
            // index, so the reference does not work with bits that memory has lost.
            c.texRaw = be.readPixel(c.tpsm, kTexBase, c.tbw, uint32_t(wu), uint32_t(wv));
        }
        // The frame or Z may overlap the texel; the reference reads them back.
        c.dest = be.readPixel(c.psm, 0, 1, kPx, kPy);
        c.storedZ = be.readPixel(c.zpsm, kZBp * 32, 1, kPx, kPy);
        uint32_t wantF, wantZ;
        reference(c, wantF, wantZ);
        be.drawPrimitive(p);
        const uint32_t gotF = be.readPixel(c.psm, 0, 1, kPx, kPy), gotZ = be.readPixel(c.zpsm, kZBp * 32, 1, kPx, kPy);
        if (gotF != wantF || gotZ != wantZ) {
            if (++failures <= 20) {
                std::printf("case %d: frame %08x want %08x, z %08x want %08x\n", n, gotF, wantF, gotZ, wantZ);
                describe(c);
            }
        }
    }
    std::printf("fragment seed %u: %d one-pixel draws, %d unlike the reference\n", seed, count, failures);
    // cases grows by the requested count, so main can report the passes as cases minus failures.
    cases += count;
    return failures;
}
}  // namespace fragment

// Random primitives over a 64 x 64 frame, the depth test always passing:
// every pixel and Z of the frame after the draw; a texture is a 16 x 16 ramp
// drawn with DECAL, sampled nearest or bilinear.
namespace geometry {

static const uint32_t kZBp = 100, kTexBase = 8192;
// The expected picture and depths, filled by put() and cleared for each case. Untouched pixels
// stay 0, which matches the cleared memory, so a stray pixel of the back end shows up as a
// difference.
static uint32_t frame[64][64], zbuf[64][64];

// Converts with saturation, since casting a double that does not fit is undefined. The first test
// is negated so that a NaN also gives lo. Inside the range the fraction is cut off: 12.9 gives 12.
static int64_t tsat(double v, int64_t lo, int64_t hi)
{
    if (!(v >= double(lo)))
        return lo;
    if (v >= double(hi))
        return hi;
    return int64_t(v);
}
static int ch(double v)
{
    return int(tsat(v, 0, 255));
}

// The scissor rectangle in frame pixels, all four bounds included.
struct Ctx {
    int sx0, sx1, sy0, sy1;
};

// The texel spells out its own coordinates, so a wrong fetch can be read from the printed value: u
// 17, v 2 in a 16 x 16 texture wraps to u 1 and gives 0x80330201. The mask also wraps negative
// coordinates, -1 to 15.
static uint32_t texelAt(int u, int v, int tw)
{
    // REPEAT over a 2^tw square, texel = u | v << 8 | 0x33 << 16 | 0x80 << 24
    const int m = (1 << tw) - 1;
    return uint32_t(u & m) | uint32_t(v & m) << 8 | 0x80u << 24 | 0x330000u;
}

// All reference drawing ends here. The scissor check also keeps the array indexes in range, which
// holds because run() picks bounds within 0 to 63.
static void put(const Ctx& c, int x, int y, uint32_t z, int r, int g, int b, int a)
{
    if (x < c.sx0 || x > c.sx1 || y < c.sy0 || y > c.sy1)
        return;
    frame[y][x] = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    zbuf[y][x] = z;
}

// Set by run() for each case before the reference draws; sampleRef reads it instead of taking a
// parameter.
static bool gBilinear;
// Works out the texture position in texels, either from U and V in sixteenths or from s and t
// divided by q and scaled by the width, then takes one texel or mixes four. W serves both axes
// because the texture is square.
static uint32_t sampleRef(bool fst, float s, float t, float q, uint32_t U, uint32_t V, int tw)
{
    const float W = float(1 << tw);
    float tu, tv;
    if (fst) {
        tu = float(U) * 0.0625f, tv = float(V) * 0.0625f;
    } else {
        // A q too close to zero is treated as a divisor of 1, so no infinity gets into the
        // conversion below.
        const float qi = std::fabs(q) <= 1e-8f ? 1.0f : 1.0f / q;
        tu = s * qi * W, tv = t * qi * W;
    }
    // Nearest sampling cuts toward zero, so -0.5 fetches texel 0, while the bilinear path below
    // rounds down with floor. The two must not share a conversion.
    if (!gBilinear)
        return texelAt(int(tsat(tu, -(1 << 30), 1 << 30)), int(tsat(tv, -(1 << 30), 1 << 30)), tw);
    // Texel centres lie at .5, hence the half-texel shift. tu = 3.0 becomes 2.5, which mixes
    // texels 2 and 3 in equal parts; tu = 2.5 falls on the centre of texel 2 and takes it alone in
    // that direction.
    const double u1 = double(tu) - 0.5, v1 = double(tv) - 0.5;
    const double fiu = std::floor(u1), fiv = std::floor(v1);
    const int iu = int(fiu), iv = int(fiv);
    const double fu = u1 - fiu, fv = v1 - fiv;
    const uint32_t t00 = texelAt(iu, iv, tw), t10 = texelAt(iu + 1, iv, tw), t01 = texelAt(iu, iv + 1, tw),
                   t11 = texelAt(iu + 1, iv + 1, tw);
    uint32_t out = 0;
    // The four bytes are mixed one by one, first along u, then along v, and rounded at the end.
    // Rounding the two rows first would give other results.
    for (int sh = 0; sh < 32; sh += 8) {
        const double a = (t00 >> sh) & 0xFF, b = (t10 >> sh) & 0xFF, c = (t01 >> sh) & 0xFF, d = (t11 >> sh) & 0xFF;
        const double top = a + (b - a) * fu, bottom = c + (d - c) * fu;
        double v = top + (bottom - top) * fv;
        v = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
        out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << sh;
    }
    return out;
}

// DECAL with TCC: the texel replaces the colour.
static void decal(uint32_t texel, int& r, int& g, int& b, int& a)
{
    r = texel & 0xFF, g = (texel >> 8) & 0xFF, b = (texel >> 16) & 0xFF, a = texel >> 24;
}

// Walks the bounding box and tests pixel centres with barycentric weights. The weights are
// computed in float and the depth in double; changing either precision moves edge pixels or low
// bits away from the back end's result.
static void refTriangle(const GSRasterPrimitive& p, const Ctx& c, int tw)
{
    // The offset is taken in whole pixels, its four fraction bits dropped, while the vertices keep
    // theirs.
    const float ofx = float(p.context.OFX >> 4), ofy = float(p.context.OFY >> 4);
    const GSRasterVertex* v = p.vertices;
    float ax = v[0].X - ofx, ay = v[0].Y - ofy, bx = v[1].X - ofx, by = v[1].Y - ofy, cx = v[2].X - ofx,
          cy = v[2].Y - ofy;
    auto clampi = [](int val, int lo, int hi) { return val < lo ? lo : val > hi ? hi : val; };
    // Both ends are pinned into the scissor, not intersected with it. A triangle entirely to the
    // right therefore leaves the last column to scan, and the weight test below turns its pixels
    // away.
    int x0 = clampi(int(std::floor(std::min({ax, bx, cx}))), c.sx0, c.sx1);
    int x1 = clampi(int(std::ceil(std::max({ax, bx, cx}))), c.sx0, c.sx1);
    int y0 = clampi(int(std::floor(std::min({ay, by, cy}))), c.sy0, c.sy1);
    int y1 = clampi(int(std::ceil(std::max({ay, by, cy}))), c.sy0, c.sy1);
    if (x0 > x1 || y0 > y1)
        return;
    // Twice the signed area. Both weights are divided by it, so its sign cancels and either
    // winding is drawn. Nearly flat triangles are dropped before that division.
    float area = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
    if (std::fabs(area) < 0.001f)
        return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = float(x) + 0.5f - cx, py = float(y) + 0.5f - cy;
            float w0 = ((by - cy) * px + (cx - bx) * py) / area;
            float w1 = ((cy - ay) * px + (ax - cx) * py) / area;
            // The third weight is what remains of 1, so the three add up to one apart from
            // rounding.
            float w2 = 1.0f - w0 - w1;
            // The small tolerance takes in centres that lie on an edge, so two triangles sharing
            // an edge may both draw such a pixel.
            if (w0 < -0.0001f || w1 < -0.0001f || w2 < -0.0001f)
                continue;
            int r, g, b, a;
            if (p.attributes.IIP) {
                r = ch(w0 * v[0].R + w1 * v[1].R + w2 * v[2].R);
                g = ch(w0 * v[0].G + w1 * v[1].G + w2 * v[2].G);
                b = ch(w0 * v[0].B + w1 * v[1].B + w2 * v[2].B);
                a = ch(w0 * v[0].A + w1 * v[1].A + w2 * v[2].A);
            } else {
                // Without shading the last vertex gives the colour of the whole triangle.
                r = v[2].R, g = v[2].G, b = v[2].B, a = v[2].A;
            }
            // Depths have up to 32 bits, more than a float can hold exactly, so the products are
            // taken in double. The added 0.5 rounds to the nearest integer, unlike the line and
            // sprite depths, which are cut off.
            uint32_t z =
                uint32_t(tsat(double(w2) * v[2].Z + (double(w0) * v[0].Z + double(w1) * v[1].Z) + 0.5, 0, 0xFFFFFFFF));
            if (p.attributes.TME) {
                uint32_t t;
                if (p.attributes.FST) {
                    // U and V are interpolated in sixteenths and cut to an integer before
                    // sampling, so no finer position reaches the filter.
                    uint32_t U = uint32_t(tsat(w0 * v[0].U + w1 * v[1].U + w2 * v[2].U, 0, 65535));
                    uint32_t V = uint32_t(tsat(w0 * v[0].V + w1 * v[1].V + w2 * v[2].V, 0, 65535));
                    t = sampleRef(true, 0, 0, 1, U, V, tw);
                } else {
                    // S, T and Q are interpolated separately and divided per pixel inside
                    // sampleRef, which makes the mapping perspective correct.
                    t = sampleRef(false, w0 * v[0].S + w1 * v[1].S + w2 * v[2].S,
                                  w0 * v[0].T + w1 * v[1].T + w2 * v[2].T, w0 * v[0].Q + w1 * v[1].Q + w2 * v[2].Q, 0,
                                  0, tw);
                }
                decal(t, r, g, b, a);
            }
            put(c, x, y, z, r, g, b, a);
        }
}

// An integer line walk between the two truncated end points, both drawn. From (0,0) to (4,2) it
// visits (0,0), (1,1), (2,1), (3,2) and (4,2).
static void refLine(const GSRasterPrimitive& p, const Ctx& c)
{
    const GSRasterVertex &A = p.vertices[0], &B = p.vertices[1];
    const int ofx = p.context.OFX >> 4, ofy = p.context.OFY >> 4;
    int x = int(std::trunc(A.X)) - ofx, y = int(std::trunc(A.Y)) - ofy;
    int x1 = int(std::trunc(B.X)) - ofx, y1 = int(std::trunc(B.Y)) - ofy;
    int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
    // Equal coordinates give a step of -1, which does no harm: with dx = 0 the error stays at -dy
    // and the x step is not taken, and likewise for y when dy = 0.
    int sx = std::trunc(B.X) > std::trunc(A.X) ? 1 : -1, sy = std::trunc(B.Y) > std::trunc(A.Y) ? 1 : -1;
    // The longer side is the number of steps, so t reaches 1 on the last pixel. The minimum of 1
    // avoids 0 / 0 when both ends share a pixel.
    int err = dx - dy, n = std::max(std::max(dx, dy), 1);
    for (int k = 0;; ++k) {
        float t = float(k) / float(n);
        int r, g, b, a;
        if (p.attributes.IIP) {
            r = ch(A.R + (B.R - A.R) * t), g = ch(A.G + (B.G - A.G) * t), b = ch(A.B + (B.B - A.B) * t),
            a = ch(A.A + (B.A - A.A) * t);
        } else {
            r = B.R, g = B.G, b = B.B, a = B.A;
        }
        uint32_t z = uint32_t(tsat(A.Z + t * (B.Z - A.Z), 0, 0xFFFFFFFF));
        put(c, x, y, z, r, g, b, a);
        if (x == x1 && y == y1)
            break;
        // Both conditions must use the error from before this step, hence the copy. In the example
        // dx is 4, dy 2 and err 2: e2 = 4 passes both tests, so the first step is diagonal.
        int e2 = 2 * err;
        if (e2 >= -dy)
            err -= dy, x += sx;
        if (e2 <= dx)
            err += dx, y += sy;
    }
}

// Fills a rectangle between two truncated corners. Colour and depth come from the second vertex;
// the texture position is interpolated linearly from the first vertex's coordinates to the
// second's.
static void refSprite(const GSRasterPrimitive& p, const Ctx& c, int tw)
{
    const GSRasterVertex &v0 = p.vertices[0], &v1 = p.vertices[1];
    const int ofx = p.context.OFX >> 4, ofy = p.context.OFY >> 4;
    int px0 = int(v0.X) - ofx, py0 = int(v0.Y) - ofy, px1 = int(v1.X) - ofx, py1 = int(v1.Y) - ofy;
    // The rectangle starts at the smaller corner whichever vertex that is, but s0 and t0 still
    // belong to the first vertex. Swapped corners therefore do not mirror the texture.
    int x0 = std::min(px0, px1), y0 = std::min(py0, py1);
    // The far edge is left out: corners at x 5 and 9 cover 5 to 8. Corners in the same column or
    // row still give a width or height of one.
    int w = std::max(std::abs(px1 - px0), 1), h = std::max(std::abs(py1 - py0), 1);
    const float W = float(1 << tw);
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    if (p.attributes.TME) {
        if (p.attributes.FST) {
            // The fraction of U and V is dropped at the corners: 37 sixteenths become 2 texels.
            s0 = float(v0.U >> 4), t0 = float(v0.V >> 4), s1 = float(v1.U >> 4), t1 = float(v1.V >> 4);
        } else {
            // The division by Q is done once per corner, not per pixel as for triangles, so the
            // mapping between the corners stays linear.
            float q0 = std::fabs(v0.Q) <= 1e-8f ? 1.0f : 1.0f / v0.Q,
                  q1 = std::fabs(v1.Q) <= 1e-8f ? 1.0f : 1.0f / v1.Q;
            s0 = v0.S * q0 * W, t0 = v0.T * q0 * W, s1 = v1.S * q1 * W, t1 = v1.T * q1 * W;
        }
    }
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            if (x < c.sx0 || x > c.sx1 || y < c.sy0 || y > c.sy1)
                continue;
            int r = v1.R, g = v1.G, b = v1.B, a = v1.A;
            if (p.attributes.TME) {
                // Samples at the pixel centre. For a sprite 4 pixels wide going from s 0 to 8 the
                // positions are 1, 3, 5 and 7.
                float t = t0 + (float(y - y0) + 0.5f) / float(h) * (t1 - t0);
                float s = s0 + (float(x - x0) + 0.5f) / float(w) * (s1 - s0);
                uint32_t tx;
                // s is in texels here. The first call turns it back into rounded sixteenths, held
                // at 0 when negative; the second divides by W because sampleRef multiplies by it
                // again, and passes q = 1 as the division is already done.
                if (p.attributes.FST)
                    tx = sampleRef(true, 0, 0, 1, uint32_t(tsat(s * 16.0f + 0.5f, 0, 65535)),
                                   uint32_t(tsat(t * 16.0f + 0.5f, 0, 65535)), tw);
                else
                    tx = sampleRef(false, s / W, t / W, 1, 0, 0, tw);
                decal(tx, r, g, b, a);
            }
            put(c, x, y, uint32_t(tsat(v1.Z, 0, 0xFFFFFFFF)), r, g, b, a);
        }
}

// Each case clears memory, writes the texture, draws the reference into frame and zbuf, lets the
// back end draw the same primitive, and compares all 64 x 64 pixels and depths. The pass counts
// whole primitives, however many pixels differ.
int run(uint32_t seed, int count, int& cases)
{
    std::mt19937_64 rng(seed);
    auto R = [&](uint64_t n) { return uint32_t(rng() % n); };
    // A float from lo to hi in a million steps, both ends possible.
    auto F = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 1000001) / 1000000.0f; };
    std::vector<uint8_t> vram(0x400000);
    GSCpuBackend be;
    be.attachVram(vram.data(), uint32_t(vram.size()));
    const int tw = 4;
    int failures = 0;
    long drawnPixels = 0;
    for (int n = 0; n < count; ++n) {
        std::memset(vram.data(), 0, vram.size());
        // The texture is written anew for each case because the clear above wipes all of memory.
        // The cache is flushed after the writes, so the draw samples these texels.
        for (int v = 0; v < (1 << tw); ++v)
            for (int u = 0; u < (1 << tw); ++u)
                be.writePixel(kPsmC32, kTexBase, 1, u, v, texelAt(u, v, tw));
        be.flushTexturePageCache();
        std::memset(frame, 0, sizeof frame);
        std::memset(zbuf, 0, sizeof zbuf);
        GSRasterPrimitive p;
        const uint32_t kind = R(4);  // point, line, triangle, sprite
        p.attributes.type = kind == 0 ? kPrimPoint : kind == 1 ? kPrimLine : kind == 2 ? kPrimTriangle : kPrimSprite;
        p.count = uint8_t(kind == 0 ? 1 : kind == 2 ? 3 : 2);
        GSRasterContext& k = p.context;
        // The one set bit selects the depth comparison that always passes, and the alpha tests
        // stay off, so all covered pixels reach memory.
        k.FBW = 1, k.PSM = kPsmC32, k.ZBP = kZBp, k.ZPSM = kPsmZ32, k.TEST = 1ull << 17;
        // The left and top bounds are 0 to 19, the right and bottom ones 40 to 63, so the scissor
        // is not empty and stays inside the reference arrays.
        Ctx c{int(R(20)), 40 + int(R(24)), int(R(20)), 40 + int(R(24))};
        k.SCAX0 = uint16_t(c.sx0), k.SCAX1 = uint16_t(c.sx1), k.SCAY0 = uint16_t(c.sy0), k.SCAY1 = uint16_t(c.sy1);
        // Half of the offsets are zero; the others have fraction bits, which the reference drops:
        // 1000 sixteenths count as 62 pixels.
        k.OFX = uint16_t(R(2) ? R(64 * 16) : 0), k.OFY = uint16_t(R(2) ? R(64 * 16) : 0);
        const float ox = float(k.OFX >> 4), oy = float(k.OFY >> 4);
        p.attributes.IIP = R(2);
        p.attributes.TME = (kind >= 2) && R(2);
        p.attributes.FST = R(2);
        p.bilinear = uint8_t(R(2));
        gBilinear = p.bilinear;
        k.tex0.TBP0 = kTexBase, k.tex0.TBW = 1, k.tex0.PSM = kPsmC32, k.tex0.TW = tw, k.tex0.TH = tw;
        // Sets the mode in which the texel replaces colour and alpha, which is what decal()
        // assumes.
        k.tex0.TFX = 1, k.tex0.TCC = 1;
        p.textureWidth = p.textureHeight = 1 << tw;
        // All three vertices are filled for each kind, so the number of random values per vertex
        // does not depend on the primitive.
        for (int i = 0; i < 3; ++i) {
            GSRasterVertex& v = p.vertices[i];
            // 12.4 positions over (and a little past) the frame
            v.X = float(R(80 * 16)) / 16.0f - 8 + ox;
            v.Y = float(R(80 * 16)) / 16.0f - 8 + oy;
            // An offset near zero could leave a position negative, so it is held at 0.
            if (v.X < 0)
                v.X = 0;
            if (v.Y < 0)
                v.Y = 0;
            v.Z = double(rng() & 0xFFFFFFFF);
            v.R = R(256), v.G = R(256), v.B = R(256), v.A = R(256);
            v.U = uint16_t(R(64 * 16)), v.V = uint16_t(R(64 * 16));
            // Q stays well away from zero. S and T are scaled by it, so after the division they
            // lie between -1 and 3 and the texture repeats on both sides of zero.
            v.Q = F(0.25f, 4.0f);
            v.S = F(-1, 3) * v.Q, v.T = F(-1, 3) * v.Q;
        }
        if (kind == 0) {
            const GSRasterVertex& v = p.vertices[0];
            // A point covers the pixel its truncated position falls in, and goes through the same
            // scissor as the other primitives.
            put(c, int(v.X) - (k.OFX >> 4), int(v.Y) - (k.OFY >> 4), uint32_t(tsat(v.Z, 0, 0xFFFFFFFF)), v.R, v.G, v.B,
                v.A);
        } else if (kind == 1) {
            refLine(p, c);
        } else if (kind == 2) {
            refTriangle(p, c, tw);
        } else {
            refSprite(p, c, tw);
        }
        be.drawPrimitive(p);
        // bx and by keep the first differing pixel in row order for the message; bad counts them
        // all.
        int bad = 0, bx = -1, by = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint32_t f = be.readPixel(kPsmC32, 0, 1, x, y), z = be.readPixel(kPsmZ32, kZBp * 32, 1, x, y);
                if (f != frame[y][x] || z != zbuf[y][x]) {
                    if (!bad)
                        bx = x, by = y;
                    ++bad;
                }
            }
        // Counts the non-zero pixels of the reference, so the summary shows that the random
        // primitives did hit the frame.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                drawnPixels += frame[y][x] != 0;
        if (bad) {
            if (++failures <= 10) {
                std::printf(
                    "case %d kind %u IIP %u TME %u FST %u: %d pixels, first (%d,%d) got %08x/%08x want %08x/%08x "
                    "ofs %u,%u scissor %d-%d,%d-%d\n",
                    n, kind, p.attributes.IIP, p.attributes.TME, p.attributes.FST, bad, bx, by,
                    be.readPixel(kPsmC32, 0, 1, bx, by), be.readPixel(kPsmZ32, kZBp * 32, 1, bx, by), frame[by][bx],
                    zbuf[by][bx], k.OFX, k.OFY, c.sx0, c.sx1, c.sy0, c.sy1);
                for (int i = 0; i < p.count; ++i)
                    std::printf("  v%d X %.4f Y %.4f Z %.0f rgba %u %u %u %u U %u V %u S %g T %g Q %g\n", i,
                                p.vertices[i].X, p.vertices[i].Y, p.vertices[i].Z, p.vertices[i].R, p.vertices[i].G,
                                p.vertices[i].B, p.vertices[i].A, p.vertices[i].U, p.vertices[i].V, p.vertices[i].S,
                                p.vertices[i].T, p.vertices[i].Q);
            }
        }
    }
    std::printf("geometry seed %u: %d primitives (%ld pixels drawn), %d unlike the reference\n", seed, count,
                drawnPixels, failures);
    cases += count;
    return failures;
}
}  // namespace geometry

// Transfers, CLUT load sequences, rectangle fills and display compositions:
// a second back end over a copy of the memory writes what should result,
// through the same pixel routines.
namespace state {

// One generator for the whole namespace. It is seeded in run(), so what a family draws depends on
// the families called before it.
static std::mt19937_64 rng;
static uint32_t R(uint64_t n)
{
    return uint32_t(rng() % n);
}
static uint32_t bits(uint64_t v, int lo, int n)
{
    return uint32_t((v >> lo) & ((1ull << n) - 1));
}

// The order matters: supported() accepts the first 13 entries, the last two are there to be
// refused, and fills() takes its usual frame formats from the first four.
static const uint8_t kAll[] = {0x00, 0x01, 0x02, 0x0A, 0x13, 0x14, 0x1B, 0x24,
                               0x2C, 0x30, 0x31, 0x32, 0x3A, 0x03, 0x3F};
// Bits a pixel takes in transferred data, not in memory. The formats supported() refuses fall into
// the default of 32.
static uint32_t bpp(uint32_t psm)
{
    switch (psm) {
    case 0x01:
    case 0x31: return 24;
    case 0x02:
    case 0x0A:
    case 0x32:
    case 0x3A: return 16;
    case 0x13:
    case 0x1B: return 8;
    case 0x14:
    case 0x24:
    case 0x2C: return 4;
    default: return 32;
    }
}
static bool supported(uint32_t psm)
{
    for (int i = 0; i < 13; ++i)
        if (kAll[i] == psm)
            return true;
    return false;
}

// Two back ends over two images: the one tested and the one the reference
// writes with, both starting from the same random memory.
struct Pair {
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000), ref = std::vector<uint8_t>(0x400000);
    GSCpuBackend be, rb;
    // The back ends get raw pointers into the two vectors, so neither may be resized, and a Pair
    // must not be copied or moved, after this.
    Pair()
    {
        be.attachVram(vram.data(), uint32_t(vram.size()));
        rb.attachVram(ref.data(), uint32_t(ref.size()));
    }
    void randomise()
    {
        for (size_t i = 0; i < vram.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(&vram[i], &v, 8);
        }
        // The sizes are equal, so the copy reuses ref's storage and the pointer held by rb stays
        // good.
        ref = vram;
    }
};

// Runs count cases, each over fresh random memory; a case answers whether it
// failed and describes itself while few have.
template <typename OneCase>
int overRandomMemory(int count, OneCase oneCase)
{
    Pair m;
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        m.randomise();
        failures += oneCase(m, n, failures < 10);
    }
    return failures;
}

// Starts one random transfer on be, repeats its effect on ref through rb pixel by pixel, and
// compares the memory images or the bytes read back, then the status. XDIR 0 sends data in, 1
// reads it out, 2 copies within memory, and 3 must leave memory alone.
static int transfers(int count)
{
    return overRandomMemory(count, [](Pair& m, int n, bool describe) {
        std::vector<uint8_t>&vram = m.vram, &ref = m.ref;
        GSCpuBackend &be = m.be, &rb = m.rb;
        GSRasterTransfer t;
        t.SBP = R(0x4000), t.SBW = uint8_t(R(8)), t.SPSM = kAll[R(15)];
        t.DBP = R(0x4000), t.DBW = uint8_t(R(8)), t.DPSM = kAll[R(15)];
        t.SSAX = uint16_t(R(2048)), t.SSAY = uint16_t(R(2048)), t.DSAX = uint16_t(R(2048)), t.DSAY = uint16_t(R(2048));
        t.DIR = uint8_t(R(4));
        // Either side may be 0, so empty rectangles are covered; the divisions by RRW below run
        // only when there are pixels.
        t.RRW = uint16_t(R(20)), t.RRH = uint16_t(R(12));
        t.XDIR = R(4);
        const char* what = "";
        bool bad = false;
        be.beginTransfer(t);
        const uint32_t total = uint32_t(t.RRW) * t.RRH;
        // The status a direction leaves: host to local fills it in below.
        GSRasterTransferStatus want;
        want.state = t.XDIR == 1 ? 1 : 3;
        want.currentX = t.DSAX, want.currentY = t.DSAY;
        want.totalPixels = want.pixelsDone = total;
        if (t.XDIR == 0) {
            what = "host to local";
            // From 1 byte to 8 more than four bytes a pixel need, so the data may stop short, fit
            // or run over.
            std::vector<uint8_t> data(R(total * 4 + 8) + 1);
            for (auto& b : data)
                b = uint8_t(rng());
            // reference: chunks, a partial pixel drops the rest of its chunk
            uint32_t done = 0, last = 0;  // last: where the latest pixel went
            // An unsupported format or an empty rectangle takes no data at all; writes remembers
            // this after active has been cleared.
            bool active = supported(t.DPSM) && t.RRW && t.RRH && total;
            const bool writes = active;
            const uint32_t b = bpp(t.DPSM), w = std::max<uint32_t>(t.DBW, 1);
            size_t pos = 0;
            while (pos < data.size()) {
                // One write in three takes all that is left, the others 1 to 13 bytes, so pixels
                // of two to four bytes are often cut by the end of a chunk.
                const size_t chunk = std::min<size_t>(data.size() - pos, R(3) ? R(13) + 1 : data.size());
                be.writeTransferData(data.data() + pos, uint32_t(chunk));
                size_t k = 0;
                while (active && k < chunk) {
                    auto at = [&](uint32_t d, uint32_t& x, uint32_t& y) {
                        x = t.DSAX + d % t.RRW, y = t.DSAY + d / t.RRW;
                    };
                    uint32_t x, y;
                    last = done;
                    at(done, x, y);
                    // Two pixels a byte, low half first. With an odd total the last upper half is
                    // dropped: 5 pixels use 3 bytes, and the third fills pixel 4 alone.
                    if (b == 4) {
                        const uint8_t v = data[pos + k++];
                        rb.writePixel(t.DPSM, t.DBP, w, x, y, v & 0xF);
                        if (done + 1 < total) {
                            at(done + 1, x, y);
                            rb.writePixel(t.DPSM, t.DBP, w, x, y, v >> 4);
                        }
                        done = std::min(done + 2, total);
                    } else {
                        const uint32_t nb = b / 8;
                        // In a 24-bit format a chunk of 7 bytes writes two pixels and its seventh
                        // byte is lost; the next chunk starts on a fresh pixel.
                        if (chunk - k < nb)
                            break;
                        uint32_t v = 0;
                        for (uint32_t i = 0; i < nb; ++i)
                            v |= uint32_t(data[pos + k + i]) << (8 * i);
                        k += nb;
                        rb.writePixel(t.DPSM, t.DBP, w, x, y, v);
                        done = std::min(done + 1, total);
                    }
                    if (done >= total)
                        active = false;
                }
                pos += chunk;
            }
            bad = vram != ref;
            // Going on, the position is the next pixel's; at the end the
            // transfer is off, its total 0, the position the last pixel's.
            const bool ended = writes && !active;
            want.state = ended ? 3 : 0;
            want.totalPixels = ended ? 0 : total;
            want.pixelsDone = done;
            // With a width of 0 there is no position to work out, so it stays at the start corner
            // set above.
            if (t.RRW)
                want.currentX = t.DSAX + (ended ? last : done) % t.RRW,
                want.currentY = t.DSAY + (ended ? last : done) / t.RRW;
        } else if (t.XDIR == 1) {
            what = "local to host";
            // This want holds bytes and hides the status of the same name, which keeps the state
            // set for this direction.
            std::vector<uint8_t> want;
            const uint32_t b = bpp(t.SPSM), w = std::max<uint32_t>(t.SBW, 1);
            auto at = [&](uint32_t k) {
                return rb.readPixel(t.SPSM, t.SBP, w, t.SSAX + k % t.RRW, t.SSAY + k / t.RRW);
            };
            for (uint32_t k = 0; k < total; ++k) {
                if (b == 4) {
                    // The byte was made at the even pixel before, so odd ones are skipped. With an
                    // odd total the last byte has an upper half of 0.
                    if (k & 1)
                        continue;
                    want.push_back(uint8_t((at(k) & 0xF) | ((k + 1 < total ? at(k + 1) : 0) & 0xF) << 4));
                } else {
                    const uint32_t v = at(k);
                    for (uint32_t i = 0; i < b / 8; ++i)
                        want.push_back(uint8_t(v >> (8 * i)));
                }
            }
            // Reads in pieces of 1 to 9 bytes until the back end returns 0, so pixels are split
            // between calls here as well.
            std::vector<uint8_t> got, part(R(9) + 1);
            while (uint32_t c = be.readTransferData(part.data(), uint32_t(part.size())))
                got.insert(got.end(), part.begin(), part.begin() + c);
            bad = got != want;
        } else if (t.XDIR == 2) {
            what = "local to local";
            const uint32_t sw = std::max<uint32_t>(t.SBW, 1), dw = std::max<uint32_t>(t.DBW, 1);
            for (uint32_t k = 0; k < total; ++k) {
                const uint32_t c = k % t.RRW, r = k / t.RRW;
                // Bit 1 of DIR walks the columns backwards and bit 0 the rows. Source and target
                // use the same x and y, so the order shows only where the rectangles overlap and a
                // read meets a pixel already written.
                const uint32_t x = (t.DIR & 2) ? t.RRW - 1 - c : c, y = (t.DIR & 1) ? t.RRH - 1 - r : r;
                rb.writePixel(t.DPSM, t.DBP, dw, t.DSAX + x, t.DSAY + y,
                              rb.readPixel(t.SPSM, t.SBP, sw, t.SSAX + x, t.SSAY + y));
            }
            bad = vram != ref;
        } else {
            bad = vram != ref;
            what = "off";
        }
        GSRasterTransferStatus st;
        be.transferStatus(st);
        // The state is checked for all directions, position and counts for host to local alone.
        if (st.state != want.state || (t.XDIR == 0 && (st.currentX != want.currentX || st.currentY != want.currentY ||
                                                       st.totalPixels != want.totalPixels ||
                                                       st.pixelsDone != want.pixelsDone || st.readBackBytesLeft)))
            bad = true;
        if (bad && describe)
            std::printf("transfer %d (%s): sbp %u sbw %u spsm %02x ssa %u,%u dbp %u dbw %u dpsm %02x dsa %u,%u dir %u "
                        "rr %ux%u\n",
                        n, what, t.SBP, t.SBW, t.SPSM, t.SSAX, t.SSAY, t.DBP, t.DBW, t.DPSM, t.DSAX, t.DSAY, t.DIR,
                        t.RRW, t.RRH);
        return bad;
    });
}

// Runs sequences of eight loads and compares the whole palette after each step. Sequences are
// needed because some load modes depend on the bases remembered from earlier steps. Both back ends
// share one image, which works because loading does not write to it here.
static int clutLoads(int count)
{
    std::vector<uint8_t> vram(0x400000);
    GSCpuBackend be, rb;
    be.attachVram(vram.data(), uint32_t(vram.size()));
    rb.attachVram(vram.data(), uint32_t(vram.size()));
    // A sequence fails once, however many of its steps differ.
    int failures = 0, printed = 0;
    const uint8_t tpsms[] = {0x13, 0x14, 0x1B, 0x24, 0x2C, 0x00, 0x02};
    const uint8_t cpsms[] = {0x00, 0x01, 0x02, 0x0A, 0x03, 0x13};
    for (int n = 0; n < count; ++n) {
        for (size_t i = 0; i < vram.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(&vram[i], &v, 8);
        }
        // Puts the back end at the start of a sequence, where the reference has an empty palette
        // and both remembered bases at 0.
        be.reset();
        uint16_t clut[512] = {};
        uint32_t cbp0 = 0, cbp1 = 0;
        bool differs = false;
        // Three bases for eight steps, so the same one comes back often enough to reach the modes
        // that skip a load when the base has not changed.
        const uint32_t cbps[3] = {R(0x4000), R(0x4000), R(0x4000)};
        for (int step = 0; step < 8; ++step) {
            GSRasterTex0 t;
            t.PSM = tpsms[R(7)], t.CPSM = cpsms[R(6)], t.CSM = uint8_t(R(2)), t.CSA = uint8_t(R(32));
            t.CBP = cbps[R(3)], t.CLD = uint8_t(R(8));
            GSRasterTexClut tc{uint8_t(R(64)), uint8_t(R(64)), uint16_t(R(1024))};
            be.loadClut(t, tc);
            const bool indexed = t.PSM == 0x13 || t.PSM == 0x14 || t.PSM == 0x1B || t.PSM == 0x24 || t.PSM == 0x2C;
            bool load = false;
            if (indexed) {
                // 1 loads; 2 and 3 load and remember the base in one of two slots; 4 and 5 load if
                // the base differs from their slot. The comparison has to come before the slot is
                // overwritten. The other values do nothing.
                switch (t.CLD) {
                case 1: load = true; break;
                case 2: cbp0 = t.CBP, load = true; break;
                case 3: cbp1 = t.CBP, load = true; break;
                case 4: load = cbp0 != t.CBP, cbp0 = t.CBP; break;
                case 5: load = cbp1 != t.CBP, cbp1 = t.CBP; break;
                default: break;
                }
            }
            const bool c16 = t.CPSM == 0x02 || t.CPSM == 0x0A, c32 = t.CPSM == 0x00 || t.CPSM == 0x01;
            // A palette format that cannot be loaded leaves the palette alone, but the remembered
            // base above has already changed.
            if (load && (c16 || c32)) {
                const uint32_t csaMask = c16 ? 31 : 15, idx = c16 ? 0x1FF : 0xFF;
                const bool four = t.PSM == 0x14 || t.PSM == 0x24 || t.PSM == 0x2C;
                const uint32_t cnt = four ? 16 : 256, off = (t.CSA & csaMask) * 16;
                auto entry = [&](uint32_t i) {
                    // With CSM 0 the entries lie in a 16-wide block layout where index bits 3 and
                    // 4 trade places: entry 26 is at x = 2 | 8 = 10, y = 1. Otherwise they lie in
                    // one row, starting at COU * 16 on line COV.
                    if (t.CSM == 0)
                        return rb.readPixel(t.CPSM, t.CBP, 1, (i & 7) | ((i & 0x10) >> 1),
                                            ((i & 8) >> 3) | ((i & 0xE0) >> 4));
                    return rb.readPixel(t.CPSM, t.CBP, std::max<uint32_t>(tc.CBW, 1), tc.COU * 16u + i, tc.COV);
                };
                auto store = [&](uint32_t at, uint32_t v) {
                    clut[at] = uint16_t(v);
                    if (c32)
                        clut[at + 256] = uint16_t(v >> 16);
                };
                // All loads but one write cnt entries from off and wrap. An 8-bit index with
                // 32-bit entries and CSM 0 starts at off in source and palette alike and stops at
                // 255: CSA 2 loads entries 32 to 255 and leaves 0 to 31 as they were.
                if (t.CSM == 1 || c16 || four)
                    for (uint32_t i = 0; i < cnt; ++i)
                        store((off + i) & idx, entry(i));
                else
                    for (uint32_t i = off; i < 256; ++i)
                        store(i, entry(i));
            }
            if (std::memcmp(clut, be.clut(), sizeof clut) != 0) {
                differs = true;
                if (++printed <= 10)
                    std::printf(
                        "clut %d step %d: psm %02x cpsm %02x csm %u csa %u cbp %u cld %u cbw %u cou %u cov %u\n", n,
                        step, t.PSM, t.CPSM, t.CSM, t.CSA, t.CBP, t.CLD, tc.CBW, tc.COU, tc.COV);
                // Takes over the tested palette after a difference, so the following steps are
                // judged on their own loads.
                std::memcpy(clut, be.clut(), sizeof clut);
            }
        }
        failures += differs;
    }
    return failures;
}

// Display composition.
struct Circ {
    // One display circuit decoded from its registers: the buffer, the position read from in it,
    // the size of the picture and whether it is shown.
    GSRasterBuffer s;
    uint32_t dbx, dby, w, h;
    bool en;
};
static Circ circ(uint64_t fb, uint64_t disp, uint64_t pmode, int n)
{
    Circ c{};
    c.s = {bits(fb, 0, 9), bits(fb, 9, 6), uint8_t(bits(fb, 15, 5)), 0};
    c.dbx = bits(fb, 32, 11), c.dby = bits(fb, 43, 11);
    const uint32_t dw = bits(disp, 32, 12), magh = bits(disp, 23, 4), dh = bits(disp, 44, 11);
    // The width is in display clocks divided by the magnification: (2559 + 1) / (3 + 1) = 640. A
    // width under 64 or a height under 64 lines is replaced by 640 x 448; larger sizes are held at
    // 640 x 512.
    const uint32_t w = (dw + 1) / (magh + 1);
    if (w < 64 || dh < 63)
        c.w = 640, c.h = 448;
    else
        c.w = std::min<uint32_t>(w, 640), c.h = std::min<uint32_t>(dh, 511) + 1;
    // The enable bit is not enough: a circuit whose buffer width, display size and magnification
    // are all 0 counts as off.
    c.en = bits(pmode, n - 1, 1) && (c.s.width || bits(disp, 32, 23) || magh);
    return c;
}
// Where readBuf reads its pixels. displays() has to set it before compose() is called.
static GSCpuBackend* rdb;
// Copies a rectangle into px as four bytes a pixel, in rows of 2560 bytes, which is 640 pixels;
// 512 such rows make the fixed size. base counts blocks when block is set, else pages. An unknown
// format empties px and returns false.
static bool readBuf(const GSRasterBuffer& s, bool block, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h, bool keepA,
                    std::vector<uint8_t>& px)
{
    px.assign(1310720, 0);
    const uint32_t psm = s.PSM;
    if (psm != 0 && psm != 1 && psm != 2 && psm != 0x0A) {
        px.clear();
        return false;
    }
    const uint32_t fbw = s.width ? s.width : 10, base = block ? s.base : s.base * 32;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = rdb->readPixel(psm, base, fbw, sx + x, sy + y);
            uint8_t* p = &px[y * 2560 + x * 4];
            if (psm == 2 || psm == 0x0A) {
                // Repeats the top bits in the low ones, so 31 becomes 248 | 7 = 255, unlike the
                // texture path, which leaves the low bits 0.
                auto e = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
                p[0] = e(v & 31), p[1] = e((v >> 5) & 31), p[2] = e((v >> 10) & 31), p[3] = (v & 0x8000) ? 0x80 : 0;
            } else {
                p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16),
                p[3] = psm == 1 ? 255 : uint8_t(v >> 24);
            }
            if (!keepA)
                p[3] = 255;
        }
    return true;
}
// Looks at the colour bytes and skips alpha, which readBuf may have set to 255.
static bool nonBlack(const std::vector<uint8_t>& px, uint32_t w, uint32_t h)
{
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (px[y * 2560 + x * 4] | px[y * 2560 + x * 4 + 1] | px[y * 2560 + x * 4 + 2])
                return true;
    return false;
}
// Tries the sources in turn: the display copy where allowed, then the circuit's own buffer, and,
// if that has base 0 and is black, the two drawing buffers. chosen and fromCopy tell the caller
// which one supplied px.
static bool readCirc(const GSRasterDisplayInput& d, const Circ& c, bool allowCopy, bool keepA, std::vector<uint8_t>& px,
                     GSRasterBuffer& chosen, uint8_t& fromCopy)
{
    chosen = c.s, fromCopy = 0;
    bool got = false;
    // The copy counts only if it was made for this circuit's base and is a real copy: a source of
    // width 0 at the same base number is ignored.
    if (allowCopy && d.copyValid && d.copyDestination == c.s.base &&
        (d.copySource.width != 0 || d.copySource.base != d.copyDestination)) {
        if (readBuf(d.copySource, true, 0, 0, c.w, c.h, keepA, px))
            chosen = d.copySource, fromCopy = 1, got = true;
    }
    if (!got && !readBuf(c.s, false, c.dbx, c.dby, c.w, c.h, keepA, px))
        return false;
    if (fromCopy || c.s.base != 0)
        return true;
    if (nonBlack(px, c.w, c.h))
        return true;
    for (const GSRasterBuffer* f : {&d.frame1, &d.frame2}) {
        // A drawing buffer equal to the one just found black is not read again. Candidates are
        // read from their corner, without the circuit's offset.
        if (f->base == chosen.base && f->width == chosen.width && f->PSM == chosen.PSM)
            continue;
        std::vector<uint8_t> cand;
        if (readBuf(*f, false, 0, 0, c.w, c.h, keepA, cand) && c.w && c.h && nonBlack(cand, c.w, c.h)) {
            px = cand, chosen = *f;
            return true;
        }
    }
    // A black picture is still a picture, so px and chosen keep the circuit's own buffer.
    return true;
}
// Shows one field: both rows of a pair get the row of parity f. With 5 rows and f = 1, rows 0 and
// 1 take row 1, rows 2 and 3 take row 3, and the unpaired row 4 keeps itself because its partner
// would lie past the end.
static void dbl(std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint32_t f)
{
    if (h <= 1 || w == 0)
        return;
    const std::vector<uint8_t> c = px;
    for (uint32_t k = 0; 2 * k + 1 < h; ++k) {
        const uint32_t from = std::min(2 * k + f, h - 1);
        std::memcpy(&px[2 * k * 2560], &c[from * 2560], w * 4);
        std::memcpy(&px[(2 * k + 1) * 2560], &c[from * 2560], w * 4);
    }
    if (h & 1)
        std::memcpy(&px[(h - 1) * 2560], &c[std::min(f | ((h - 1) & ~1u), h - 1) * 2560], w * 4);
}
static void compose(const GSRasterDisplayInput& d, GSRasterFrame& out)
{
    const Circ c1 = circ(d.DISPFB1, d.DISPLAY1, d.PMODE, 1), c2 = circ(d.DISPFB2, d.DISPLAY2, d.PMODE, 2);
    // Rows are doubled when bit 0 of SMODE2 is set and bit 1 is clear; the parity of the vblank
    // count then picks the field.
    const bool fd = bits(d.SMODE2, 0, 1) == 1 && bits(d.SMODE2, 1, 1) == 0;
    const uint32_t field = uint32_t(d.vblankCount & 1);
    out = GSRasterFrame{};
    if (!c1.en && !c2.en)
        return;
    GSRasterBuffer ch;
    uint8_t fc = 0;
    if (c1.en && c2.en) {
        std::vector<uint8_t> p1, p2;
        GSRasterBuffer ch2;
        uint8_t fc2;
        // Alpha is kept, as circuit 1 may blend with it, and the display copy is not used. If
        // either circuit cannot be read, control falls through to the single-circuit path.
        if (readCirc(d, c1, false, true, p1, ch, fc) && readCirc(d, c2, false, true, p2, ch2, fc2)) {
            const uint32_t w = std::max(c1.w, c2.w), h = std::max(c1.h, c2.h), alp = bits(d.PMODE, 8, 8);
            out.pixels.assign(1310720, 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t* p = &out.pixels[y * 2560 + x * 4];
                    // Layers from the back: the background colour, then circuit 2 unless PMODE bit
                    // 7 is set, then circuit 1 blended over them. Outside a circuit's own size the
                    // layer below shows.
                    p[0] = uint8_t(d.BGCOLOR), p[1] = uint8_t(d.BGCOLOR >> 8), p[2] = uint8_t(d.BGCOLOR >> 16),
                    p[3] = uint8_t(alp);
                    if (bits(d.PMODE, 7, 1) == 0 && x < c2.w && y < c2.h)
                        std::memcpy(p, &p2[y * 2560 + x * 4], 4);
                    if (x < c1.w && y < c1.h) {
                        const uint8_t* q = &p1[y * 2560 + x * 4];
                        // The factor is either the fixed one from PMODE or the pixel's alpha
                        // doubled and held at 255, so 0x80 is opaque. Over 100, a value of 200
                        // with factor 128 gives 100 + 100 * 128 / 255 = 150.
                        const int a = bits(d.PMODE, 5, 1) ? int(alp) : std::min(2 * int(q[3]), 255);
                        for (int i = 0; i < 3; ++i) {
                            int v = p[i] + (q[i] - p[i]) * a / 255;
                            p[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                        }
                    }
                }
            for (size_t i = 3; i < out.pixels.size(); i += 4)
                out.pixels[i] = 255;
            if (fd)
                dbl(out.pixels, w, h, field);
            out.width = w, out.height = h, out.displayBase = c1.s.base, out.sourceBase = ch.base, out.fromCopy = 0;
            return;
        }
    }
    // Circuit 1 wins when both are on, which happens here if the pair could not be read.
    const Circ& c = c1.en ? c1 : c2;
    if (!readCirc(d, c, true, false, out.pixels, ch, fc)) {
        out = GSRasterFrame{};
        return;
    }
    if (fd)
        dbl(out.pixels, c.w, c.h, field);
    for (size_t i = 3; i < out.pixels.size(); i += 4)
        out.pixels[i] = 255;
    out.width = c.w, out.height = c.h, out.displayBase = c.s.base, out.sourceBase = ch.base, out.fromCopy = fc;
}

// Gives the same random registers to presentFrame and compose and compares pixels, size and the
// reported source. The tallies show how many cases reached the copy, the drawing-buffer fallback
// and the two-circuit path.
static int displays(int count)
{
    std::vector<uint8_t> vram(0x400000);
    GSCpuBackend be;
    be.attachVram(vram.data(), uint32_t(vram.size()));
    rdb = &be;
    int failures = 0, pictures = 0, copies = 0, fallbacks = 0, both = 0;
    const uint8_t dpsms[] = {0x00, 0x01, 0x02, 0x0A, 0x13};
    for (int n = 0; n < count; ++n) {
        // Memory is black apart from at most five pages, since the fallback to a drawing buffer
        // needs a black picture first.
        std::fill(vram.begin(), vram.end(), 0);
        // a few lit pages
        for (int k = R(6); k-- > 0;) {
            const uint32_t page = R(512);
            for (uint32_t i = 0; i < 8192; ++i)
                vram[page * 8192 + i] = uint8_t(rng());
        }
        // Bases come mostly from four values, one of them 0, and the width is mostly 10, so the
        // circuits and the drawing buffers often name the same memory. The last format in dpsms is
        // one readBuf refuses.
        auto fb = [&]() {
            return uint64_t(R(4) ? R(4) * 70 : R(512)) | uint64_t(R(4) ? 10 : R(64)) << 9 |
                   uint64_t(dpsms[R(5)]) << 15 | uint64_t(R(3) ? 0 : R(2048)) << 32 |
                   uint64_t(R(3) ? 0 : R(2048)) << 43;
        };
        // The frequent values 3, 2559 and 447 together make 640 x 448; the others reach the limits
        // and the replacement size in circ().
        auto disp = [&]() {
            return uint64_t(R(4096)) | uint64_t(R(4)) << 12 | uint64_t(R(4) ? 3 : R(16)) << 23 |
                   uint64_t(R(2) ? 0 : R(4)) << 27 | uint64_t(R(2) ? 2559 : R(4096)) << 32 |
                   uint64_t(R(2) ? 447 : R(2048)) << 44;
        };
        GSRasterDisplayInput d;
        d.PMODE = R(4) | uint64_t(R(2)) << 5 | uint64_t(R(2)) << 7 | uint64_t(R(256)) << 8;
        d.SMODE2 = R(4);
        d.DISPFB1 = fb(), d.DISPFB2 = fb(), d.DISPLAY1 = disp(), d.DISPLAY2 = disp();
        d.BGCOLOR = rng() & 0xFFFFFF;
        d.vblankCount = rng();
        d.frame1 = {R(3) ? R(4) * 70 : R(512), R(3) ? 10u : R(64), dpsms[R(5)], 0};
        d.frame2 = {R(3) ? R(4) * 70 : R(512), R(3) ? 10u : R(64), dpsms[R(5)], 0};
        d.copyValid = uint8_t(R(2));
        d.copyDestination = R(2) ? bits(d.DISPFB1, 0, 9) : R(512);
        d.copySource = {R(0x4000), R(3) ? 10u : R(64), dpsms[R(5)], 0};
        GSRasterFrame got, want;
        be.presentFrame(got, d);
        compose(d, want);
        // What the random registers make, so a run shows it reached each path.
        pictures += got.width > 0, copies += got.fromCopy;
        fallbacks += got.width && !got.fromCopy && got.sourceBase != got.displayBase;
        both += circ(d.DISPFB1, d.DISPLAY1, d.PMODE, 1).en && circ(d.DISPFB2, d.DISPLAY2, d.PMODE, 2).en && got.width;
        if (got.pixels != want.pixels || got.width != want.width || got.height != want.height ||
            got.displayBase != want.displayBase || got.sourceBase != want.sourceBase || got.fromCopy != want.fromCopy) {
            if (++failures <= 10)
                std::printf(
                    "display %d: got %ux%u base %u src %u copy %u, want %ux%u base %u src %u copy %u (pixels %s) "
                    "pmode %llx smode2 %llx dispfb %llx %llx display %llx %llx\n",
                    n, got.width, got.height, got.displayBase, got.sourceBase, got.fromCopy, want.width, want.height,
                    want.displayBase, want.sourceBase, want.fromCopy, got.pixels == want.pixels ? "same" : "differ",
                    (unsigned long long)d.PMODE, (unsigned long long)d.SMODE2, (unsigned long long)d.DISPFB1,
                    (unsigned long long)d.DISPFB2, (unsigned long long)d.DISPLAY1, (unsigned long long)d.DISPLAY2);
        }
    }
    std::printf("displays: %d pictures, %d from the display copy, %d from a drawing buffer, %d of two circuits\n",
                pictures, copies, fallbacks, both);
    return failures;
}

// Fills one random rectangle and compares the return value as well as memory, so a refused fill
// must also leave memory unchanged.
static int fills(int count)
{
    return overRandomMemory(count, [](Pair& m, int n, bool describe) {
        GSCpuBackend &be = m.be, &rb = m.rb;
        GSRasterContext c;
        c.FBP = R(512), c.FBW = R(8), c.PSM = R(2) ? kAll[R(4)] : kAll[R(15)], c.FBMSK = R(2) ? 0 : uint32_t(rng());
        c.SCAX0 = uint16_t(R(2048)), c.SCAY0 = uint16_t(R(2048));
        // The far edge is half the time within 39 pixels of the near one and otherwise anywhere,
        // so it can also lie before it.
        c.SCAX1 = uint16_t(R(2) ? c.SCAX0 + R(40) : R(2048)), c.SCAY1 = uint16_t(R(2) ? c.SCAY0 + R(40) : R(2048));
        if (c.SCAX1 > 2047)
            c.SCAX1 = 2047;
        if (c.SCAY1 > 2047)
            c.SCAY1 = 2047;
        // Larger areas are cut to a single row to keep a case short.
        if (uint32_t(std::max(c.SCAX0, c.SCAX1) - c.SCAX0 + 1) * (std::max(c.SCAY0, c.SCAY1) - c.SCAY0 + 1) > 200000)
            c.SCAY1 = c.SCAY0;
        c.FBA = R(2);
        const uint32_t rgba = uint32_t(rng());
        const bool got = be.fillRect(c, rgba);
        bool want = false;
        const bool c32 = c.PSM == 0 || c.PSM == 1, c16 = c.PSM == 2 || c.PSM == 0x0A;
        // A frame width of 0 or a format outside these four is expected to return false.
        if (c.FBW && (c32 || c16)) {
            want = true;
            uint32_t a = rgba >> 24;
            if ((c.FBA & 1) && c.PSM != 1)
                a |= 0x80;
            uint32_t v, mask;
            if (c32)
                v = a << 24 | (rgba & 0xFFFFFF), mask = c.FBMSK;
            else
                v = (rgba & 0xFF) >> 3 | ((rgba >> 8) & 0xFF) >> 3 << 5 | ((rgba >> 16) & 0xFF) >> 3 << 10 |
                    (a > 63 ? 0x8000u : 0),
                mask = c.FBMSK & 0xFFFF;
            // A far edge before the near one still fills one column or row: SCAX0 100 with SCAX1
            // 20 fills column 100.
            for (uint32_t y = c.SCAY0; y <= std::max(c.SCAY0, c.SCAY1); ++y)
                for (uint32_t x = c.SCAX0; x <= std::max(c.SCAX0, c.SCAX1); ++x) {
                    uint32_t w = v;
                    if (mask)
                        w = (rb.readPixel(c.PSM, c.FBP * 32, c.FBW, x, y) & mask) | (v & ~mask);
                    rb.writePixel(c.PSM, c.FBP * 32, c.FBW, x, y, w);
                }
        }
        const bool bad = got != want || m.vram != m.ref;
        if (bad && describe)
            std::printf("fill %d: fbp %u fbw %u psm %02x fbmsk %08x sc %u-%u,%u-%u fba %llu rgba %08x got %d want %d\n",
                        n, c.FBP, c.FBW, c.PSM, c.FBMSK, c.SCAX0, c.SCAX1, c.SCAY0, c.SCAY1, (unsigned long long)c.FBA,
                        rgba, got, want);
        return bad;
    });
}

// Fills and displays run a quarter of the count, so a count under 4 runs neither. The four calls
// share one generator: changing their order changes the cases a seed stands for.
int run(uint32_t seed, int count, int& cases)
{
    rng.seed(seed);
    const int fl = fills(count / 4), t = transfers(count), c = clutLoads(count), d = displays(count / 4);
    std::printf("state seed %u: fills %d/%d, transfers %d/%d, CLUT load sequences %d/%d, displays %d/%d unlike the "
                "reference\n",
                seed, fl, count / 4, t, count, c, count, d, count / 4);
    cases += count / 4 + count + count + count / 4;
    return fl + t + c + d;
}
}  // namespace state

// Runs the chosen families and returns 0 when all cases match, 1 on a difference and 2 on wrong
// arguments. Each family seeds its own generator with the same seed, so one that failed under
// "all" can be repeated alone with the same cases.
int main(int argc, char** argv)
{
    const std::string family = argc > 1 ? argv[1] : "all";
    const uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
    // Text that is not a number becomes 0 and is turned away by the check below.
    const int count = argc > 3 ? std::atoi(argv[3]) : 2000;
    if ((family != "all" && family != "fragment" && family != "geometry" && family != "state") || count <= 0) {
        std::fprintf(stderr, "usage: gs_cpu_backend_campaign [fragment|geometry|state|all] [SEED] [COUNT]\n");
        return 2;
    }
    int failed = 0, cases = 0;
    if (family == "all" || family == "fragment")
        failed += fragment::run(seed, count, cases);
    if (family == "all" || family == "geometry")
        failed += geometry::run(seed, count, cases);
    if (family == "all" || family == "state")
        failed += state::run(seed, count, cases);
    std::printf("campaign: %d passed, %d failed\n", cases - failed, failed);
    return failed ? 1 : 0;
}
