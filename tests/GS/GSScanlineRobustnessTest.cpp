// Random keys, parameters within the draw set-up's rules, local data and scan
// vertices (infinities and NaN too) on the reference pipeline: run under the
// sanitizers, nothing outside GS memory is written and nothing outside it and
// the texture fixture is read.
#include "GSDataAccess.h"
#include "GSScanlineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using gstest::ScanlineRig;

// Counted in texels, not bytes: the fixture holds 1024 rows of this many 32-bit words, and the
// largest size drawn on either coordinate is 1 << 10.
constexpr int kTexturePitch = 1024;  // the widest row pitch, tw 7

float RandomFloat(std::mt19937& rng)
{
    // 3e9 and 1e30 lie past the signed 32-bit range, so conversions to integer meet values they
    // can't represent.
    static constexpr float kSpecial[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, 65536.0f, 3e9f, -3e9f, 1e30f,
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN()};
    switch (rng() % 4) {
    case 0: return kSpecial[rng() % std::size(kSpecial)];
    case 1: return std::uniform_real_distribution<float>(-40000.0f, 40000.0f)(rng);
    case 2: return std::uniform_real_distribution<float>(-1e7f, 1e7f)(rng);
    // Any bit pattern at all, which adds denormals and NaNs with odd payloads to the listed
    // values.
    default: return GSBitsToFloat(static_cast<uint32_t>(rng()));
    }
}

void RandomVertex(std::mt19937& rng, GSVertexSW& v)
{
    for (GSVertexVector* vec : {&v.p, &v.edgeData, &v.t, &v.c})
        for (float& f : vec->f)
            f = RandomFloat(rng);
    // Written after the float fill, so that the depth double isn't overwritten by it; in the other
    // half of the calls d[1] stays as that fill left it.
    if (rng() % 2) {
        static constexpr double kDepths[] = {0.0, 4294967295.7, 3e9, -1.0, 1e300, std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN()};
        // The second choice is a whole number from 0 to 4294967295, which a double holds exactly.
        v.p.d[1] = rng() % 2 ? kDepths[rng() % std::size(kDepths)] : static_cast<double>(rng());
    }
}

// One coordinate's wrap parameters as the draw set-up fills them for a texture
// of `size` texels on that coordinate.
void RandomWrap(std::mt19937& rng, uint32_t size, uint16_t* min, uint16_t* max, uint32_t* mask)
{
    // Both values are drawn even where the case ignores them, so each call takes three numbers
    // from the generator. The size is a power of two, and both stay below it.
    const uint16_t a = static_cast<uint16_t>(rng() % size), b = static_cast<uint16_t>(rng() % size);
    uint16_t lo = 0, hi = 0;
    bool repeat = false;
    switch (rng() % 4) {
    // Repeat keeps the AND mask in the minimum and the OR bits in the maximum: with size 64 that
    // is 63 and 0, so coordinate 70 becomes (70 & 63) | 0 = 6.
    case 0: lo = static_cast<uint16_t>(size - 1), repeat = true; break;
    case 1: hi = static_cast<uint16_t>(size - 1); break;
    // A region clamp needs its bounds in order, hence the min and max of the two draws.
    case 2: lo = std::min(a, b), hi = std::max(a, b); break;
    // Region repeat: mask and fixed bits are both below the power-of-two size, so ORing them can't
    // leave the texture.
    default: lo = a & (size - 1), hi = b, repeat = true; break;
    }
    for (int k = 0; k < 4; k++) {
        min[k] = lo;
        max[k] = hi;
    }
    mask[0] = mask[1] = repeat ? 0xFFFFFFFF : 0;
}

TEST(GSScanlineRobustnessTest, RandomDraws)
{
    constexpr uint32_t kFramePsms[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S};
    constexpr uint32_t kDepthPsms[] = {PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S};
    // Fixed seeds make a failing draw reproducible. The second engine supplies the 64 bits of a
    // key, which one mt19937 number can't fill.
    std::mt19937 rng(67);
    std::mt19937_64 rng64(67);
    std::vector<uint32_t> texture(static_cast<size_t>(kTexturePitch) * 1024);
    for (uint32_t& t : texture)
        t = static_cast<uint32_t>(rng());
    const std::vector<uint32_t> textureBefore = texture;

    for (int draw = 0; draw < 1000; draw++) {
        GSScanlineKey key = GSScanlineKey::FromValue(rng64());
        key.debugBreak = 0;
        const uint32_t depthPsm = kDepthPsms[rng() % 4];  // before the frame's, as the seeds were first drawn
        ScanlineRig rig(key, kFramePsms[rng() % 4], depthPsm);
        GSScanlineDrawParams& p = rig.p;
        // All levels share the one fixture, since the rig's own 64 by 64 levels are too small for
        // the wider pitches.
        for (const uint8_t*& level : p.tex)
            level = reinterpret_cast<const uint8_t*>(texture.data());
        for (uint32_t& c : rig.clut)
            c = static_cast<uint32_t>(rng());
        for (auto& row : rig.dimx)
            for (int16_t& d : row)
                d = static_cast<int16_t>(static_cast<int>(rng() % 8) - 4);
        for (int k = 0; k < 4; k++) {
            p.aref[k] = static_cast<uint32_t>(rng());
            p.fm[k] = static_cast<uint32_t>(rng());
            p.zm[k] = rng() % 2 ? 0 : 0xFFFFFFFF;
            p.fogRB[k] = static_cast<uint32_t>(rng()) & 0x00FF00FF;
            p.fogGA[k] = static_cast<uint32_t>(rng()) & 0x00FF00FF;
            // At most level 5 in 16.16 fixed point, as with lod below, so that the next level, 6,
            // is still one of the seven pointers.
            p.mxl[k] = static_cast<float>(rng() % (5 * 65536 + 1));
            p.k[k] = std::uniform_real_distribution<float>(-8e5f, 8e5f)(rng);
            p.l[k] = -65536.0f * static_cast<float>(1 << (rng() % 4));
        }
        for (uint16_t& a : p.afix)
            a = static_cast<uint16_t>(rng());
        p.lod[0] = rng() % 6;
        for (uint16_t& f : p.lodFrac)
            f = static_cast<uint16_t>(rng());
        // The exponent runs from 0 to tw + 3: tw 3 gives at most 64 texels, the rig's pitch, and
        // tw 7 gives 1024.
        const uint32_t sizeU = 1u << (rng() % (key.tw + 4));  // within the row pitch
        const uint32_t sizeV = 1u << (rng() % 11);
        RandomWrap(rng, sizeU, p.texMin, p.texMax, &p.texMask[0]);
        RandomWrap(rng, sizeV, p.texMin + 4, p.texMax + 4, &p.texMask[2]);
        // The compact copy of the same bounds, in the order min U, min V, max U, max V. Without it
        // the constructor's 64 by 64 clamp would remain here.
        const uint16_t minMax[4] = {p.texMin[0], p.texMin[4], p.texMax[0], p.texMax[4]};
        std::memcpy(p.texMinMax, minMax, sizeof(minMax));

        // Local data of any content, then one primitive's set-up over it.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&rig.local);
        // The fill stops at params, which keeps the constructor's zeros until Begin().
        for (size_t i = 0; i < offsetof(GSScanlineLocalData, params); i++)
            bytes[i] = static_cast<uint8_t>(rng());
        GSVertexSW dscan;
        for (GSVertexSW& v : rig.vertices)
            RandomVertex(rng, v);
        RandomVertex(rng, dscan);
        // Repeated indices are allowed, so degenerate primitives occur too.
        for (uint16_t& i : rig.indices)
            i = static_cast<uint16_t>(rng() % 3);
        // Called separately rather than through Setup(), which would replace the three random
        // vertices with copies of one.
        rig.Begin();
        rig.RunSetup(dscan);

        for (int span = 0; span < 6; span++) {
            GSVertexSW scan;
            RandomVertex(rng, scan);
            const int pixels = 1 + static_cast<int>(rng() % 700);
            // From -3000 to 2999, so spans start left of the frame and beyond its 640 pixels as
            // well; top may be any int.
            const int left = static_cast<int>(rng() % 6000) - 3000;
            const int top = static_cast<int>(rng());
            rig.Span(pixels, left, top, scan);
        }
    }
    // Catches a stray write that lands inside the fixture, which the sanitizers would accept as
    // valid memory.
    EXPECT_EQ(texture, textureBefore);
}

} // namespace
