// The C++ span routine: the per-pixel behaviour every generated draw routine
// must reproduce bit for bit. It keeps the generated code's 4-pixel groups,
// 16-bit colour lanes and SSE conversions, and decides per group what the
// generated code decides once per key.
#include "GSDrawScanline.h"

#include "GSDataAccess.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets in halfwords of a group's four pixels from its address. Pixels 0 and 1 are adjacent
// words and so are 2 and 3, which is why the merged writes below work in pairs.
constexpr uint32_t kGroupUnits[4] = {0, 2, 8, 10};
// Polynomial coefficients, highest power first, kept as float bit patterns so that their exact
// values are fixed.
constexpr uint32_t kLog2Constants[3] = {0x3E515A4B, 0xBF8649E9, 0x401221A2};

// Colour pairs: 16-bit lane 2k + 0 (red or green) and 2k + 1 (blue or alpha) of pixel k.
struct Lanes16 {
    int16_t v[8];
};

// Keeps the low 16 bits, as a wrapping vector lane does: 40000 becomes -25536.
int16_t Wrap16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}
int16_t Add16(int16_t a, int16_t b)
{
    return Wrap16(a + b);
}
int16_t Sub16(int16_t a, int16_t b)
{
    return Wrap16(a - b);
}
int16_t Shl16(int16_t a, int n)
{
    // The shift is done unsigned, so negative lanes are well defined and bits pushed past bit 15
    // are dropped.
    return Wrap16(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) << n));
}
int16_t Srl16(int16_t a, int n)
{
    // Zero bits come in from the left, so a negative lane turns into a large positive one: -1
    // shifted by 7 gives 511.
    return static_cast<int16_t>(static_cast<uint16_t>(a) >> n);
}
// pmulhw
int16_t MulHi(int16_t a, int16_t b)
{
    return static_cast<int16_t>((static_cast<int32_t>(a) * b) >> 16);
}
// Saturation to 0..255, as packing to bytes does.
int16_t Clamp8(int16_t a)
{
    return static_cast<int16_t>(std::clamp<int32_t>(a, 0, 255));
}
// Texel x vertex colour / 128, clamped: the vertex colour carries 7 fraction bits.
int16_t Modulate(int16_t texel, int16_t vertex)
{
    // A vertex colour of 128 leaves the texel as it is: (255 << 2) * (128 << 7) >> 16 is 255. With
    // 255 the product is 508 and clamps to 255.
    return Clamp8(MulHi(Shl16(texel, 2), vertex));
}
int16_t Saturate16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}
int32_t AddWrap32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Vector shifts: counts past the lane width empty the lane (or fill it with sign bits).
int32_t Sra32(int32_t v, uint32_t n)
{
    // A negative level cast to unsigned is a huge count, so it also ends up here as a shift by 31.
    return v >> std::min<uint32_t>(n, 31);
}
uint16_t Srl16Count(uint16_t v, uint32_t n)
{
    return n < 16 ? static_cast<uint16_t>(v >> n) : 0;
}
// maxps and minps: the second operand when either is NaN.
float MaxPs(float a, float b)
{
    return a > b ? a : b;
}
float MinPs(float a, float b)
{
    return a < b ? a : b;
}

uint32_t ReadWord(const uint8_t* vm, uint32_t unit)
{
    uint32_t v;
    std::memcpy(&v, vm + static_cast<size_t>(unit) * 2, 4);
    return v;
}
void WriteWord(uint8_t* vm, uint32_t unit, uint32_t v)
{
    std::memcpy(vm + static_cast<size_t>(unit) * 2, &v, 4);
}
void WriteHalf(uint8_t* vm, uint32_t unit, uint16_t v)
{
    std::memcpy(vm + static_cast<size_t>(unit) * 2, &v, 2);
}
void ReadGroup(const uint8_t* vm, uint32_t address, uint32_t out[4])
{
    // Whole words are read for 16-bit formats too, so users of the result must mask off the upper
    // half themselves.
    for (int k = 0; k < 4; k++)
        out[k] = ReadWord(vm, address + kGroupUnits[k]);
}
// One pixel by its format class: 24-bit keeps the stored top byte, 16-bit
// writes only its halfword; class 3 is written as a whole word.
void WritePixel(uint8_t* vm, uint32_t unit, uint32_t value, uint32_t formatClass)
{
    // The top byte is read again from memory at the time of the write, not taken from the group
    // read earlier.
    if (formatClass == 1)
        WriteWord(vm, unit, (ReadWord(vm, unit) & 0xFF000000) | (value & 0x00FFFFFF));
    else if (formatClass == 2)
        WriteHalf(vm, unit, static_cast<uint16_t>(value));
    else
        WriteWord(vm, unit, value);
}

// A texel coordinate wrapped into its bounds: repeat modes mask and offset,
// clamp modes clamp (signed).
int16_t WrapCoordinate(int16_t c, int16_t lo, int16_t hi, bool repeat)
{
    // Here lo is an AND mask and hi an OR value. With lo 63 and hi 0, coordinate 70 becomes 6 and
    // -1 becomes 63.
    if (repeat)
        return static_cast<int16_t>((c & lo) | hi);
    // The upper bound is applied last, so it wins if the two bounds ever cross.
    return std::min(std::max(c, lo), hi);
}

int16_t Lerp(int16_t a, int16_t b, int16_t w)
{
    // The weight counts sixteenths, 0 to 15, so a channel difference times the weight is at most
    // 3825 and fits the lane. The shift rounds down: 0 to 255 at weight 8 gives 2040 >> 4, which
    // is 127.
    return Add16(a, static_cast<int16_t>(Wrap16(Sub16(b, a) * w) >> 4));
}

// Per pixel of a group: level base, bounds, and the 16.16 coordinates.
struct SampleLanes {
    const uint8_t* base[4];
    int16_t minU[4], minV[4], maxU[4], maxV[4];
    int32_t U[4], V[4];
};

// Filters one level's texels of a group into rb and ga pairs of 8-bit channels.
void SampleTexture(const GSScanlineDrawParams& p, const SampleLanes& s, bool linear, const int16_t* spriteVf,
                   Lanes16& rb, Lanes16& ga)
{
    const GSScanlineKey key = p.key;
    // A row of texels is 2^(tw + 3) long, and the same row length is used for whichever level the
    // base points to.
    const uint32_t rowShift = key.tw + 3;
    // Seen as halfwords, the first four lanes choose the mode for U and the next four for V.
    // Non-zero means repeat.
    const uint16_t* texMask16 = reinterpret_cast<const uint16_t*>(p.texMask);
    for (int k = 0; k < 4; k++) {
        const bool repeatU = texMask16[k] != 0;
        const bool repeatV = texMask16[4 + k] != 0;
        const int16_t u0 = WrapCoordinate(Saturate16(s.U[k] >> 16), s.minU[k], s.maxU[k], repeatU);
        const int16_t v0 = WrapCoordinate(Saturate16(s.V[k] >> 16), s.minV[k], s.maxV[k], repeatV);
        // The offset is signed. With tlu the texel is one byte that indexes the palette, otherwise
        // it is a 32-bit word.
        auto fetch = [&](int16_t u, int16_t v) {
            const int32_t a = AddWrap32(u, static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(v))
                                                                << rowShift));
            const uint8_t* at = s.base[k];
            if (key.tlu)
                return p.clut[at[a]];
            uint32_t texel;
            std::memcpy(&texel, at + static_cast<ptrdiff_t>(a) * 4, 4);
            return texel;
        };
        const uint32_t t00 = fetch(u0, v0);
        int16_t lane[4];
        // The order is red, blue, green, alpha, so that lanes 0 and 1 go straight to the rb pair
        // and lanes 2 and 3 to the ga pair.
        auto split = [](uint32_t texel, int16_t out[4]) {
            out[0] = static_cast<int16_t>(texel & 0xFF);
            out[1] = static_cast<int16_t>((texel >> 16) & 0xFF);
            out[2] = static_cast<int16_t>((texel >> 8) & 0xFF);
            out[3] = static_cast<int16_t>((texel >> 24) & 0xFF);
        };
        split(t00, lane);
        if (linear) {
            // One is added before wrapping, not after. At texel 63 of a 64-texel row, repeat then
            // moves on to texel 0 while clamp stays on 63.
            const int16_t u1 = WrapCoordinate(Add16(Saturate16(s.U[k] >> 16), 1), s.minU[k], s.maxU[k], repeatU);
            const int16_t v1 = WrapCoordinate(Add16(Saturate16(s.V[k] >> 16), 1), s.minV[k], s.maxV[k], repeatV);
            // Only the top four fraction bits are kept, so a fraction of 0x8000 gives weight 8,
            // halfway.
            const int16_t uf = static_cast<int16_t>((s.U[k] & 0xFFFF) >> 12);
            const int16_t vf = spriteVf ? spriteVf[2 * k] : static_cast<int16_t>((s.V[k] & 0xFFFF) >> 12);
            int16_t t10[4], t01[4], t11[4];
            split(fetch(u1, v0), t10);
            split(fetch(u0, v1), t01);
            split(fetch(u1, v1), t11);
            for (int c = 0; c < 4; c++)
                lane[c] = Lerp(Lerp(lane[c], t10[c], uf), Lerp(t01[c], t11[c], uf), vf);
        }
        rb.v[2 * k] = lane[0];
        rb.v[2 * k + 1] = lane[1];
        ga.v[2 * k] = lane[2];
        ga.v[2 * k + 1] = lane[3];
    }
}

bool AllMasked(const bool test[4])
{
    return test[0] && test[1] && test[2] && test[3];
}

// The float is split into an exponent e and a mantissa m from 1 up to 2, and a polynomial in m is
// added to e. The factor m - 1 makes powers of two exact: for 8, m is 1 and the result is 3. The
// sign bit is ignored. Keep the order of the operations, since float rounding depends on it.
float Log2Approximation(float q)
{
    const uint32_t bits = GSFloatToBits(q);
    const float m = GSBitsToFloat((bits & 0x7FFFFF) | 0x3F800000);
    const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
    float t = GSBitsToFloat(kLog2Constants[0]) * m;
    t = t + GSBitsToFloat(kLog2Constants[1]);
    t = t * m;
    t = t + GSBitsToFloat(kLog2Constants[2]);
    t = t * (m - 1.0f);
    return t + e;
}

// A level index that stays inside the seven texture pointers whatever the
// parameters say (the draw set-up keeps valid levels far below).
uint32_t LevelIndex(int32_t level)
{
    return static_cast<uint32_t>(std::clamp(level, 0, 6));
}

// One span's state as it steps from group to group of four pixels.
struct SpanWalk {
    const GSScanlineDrawParams& p;
    GSScanlineLocalData& local;
    const GSScanlineKey key;
    // The order of declaration matters here. Members are initialised in that order, so p must
    // precede key, key must precede these flags, and frame and coloured must precede the flags
    // built from them.
    const bool sprite, frame, textured, coloured, gouraud, fogged, spriteV;
    uint8_t* const vm;
    const int32_t top;
    // Lanes outside the span, or rejected by a test, are set.
    bool test[4] = {};
    // Pixels left after the current group. Zero or less means the current group is the last, and a
    // negative value tells how many of its right lanes lie outside.
    int32_t remaining = 0;
    int16_t fog[8] = {};
    double z[4] = {};
    uint32_t zConstant = 0;
    // U and V are 16.16 integers used when key.fst is set. Otherwise S, T and Q are stepped and
    // divided per pixel.
    int32_t U[4] = {}, V[4] = {};
    float S[4] = {}, T[4] = {}, Q[4] = {};
    int16_t spriteVf[8] = {};
    Lanes16 cvRb{}, cvGa{};
    int16_t coverage = 128;

    SpanWalk(GSScanlineLocalData& l, int32_t y)
        : p(*l.params),
          local(l),
          key(p.key),
          sprite(key.prim == 3),
          frame(key.fb() != 0),
          textured(frame && key.tfx != kTfxNone),
          coloured(frame && !(key.tfx == kTfxDecal && key.tcc)),
          gouraud(coloured && key.iip),
          fogged(key.fwrite && key.fge),
          spriteV(sprite && key.mmin == 0),
          vm(p.vm),
          top(y)
    {}
};

// One group of four pixels on its way through the pipeline.
struct GroupPixels {
    uint32_t frameAddress = 0, depthAddress = 0;
    uint32_t zs[4] = {}, zd[4] = {};
    Lanes16 texRb{}, texGa{}, cRb{}, cGa{};
    // A set bit in fm or zm keeps the stored bit, and a mask of all ones means the lane is not
    // written. fd is the frame as it was read before any write of this group.
    uint32_t fm[4] = {}, zm[4] = {}, fd[4] = {};
};

void MaskRight(bool (&test)[4], int32_t r)
{
    // With r at -1 the edge is 3 and only lane 3 is set. With r at zero or more the edge is 4 and
    // none is. Each lane is assigned, so rejections left over from the previous group are cleared.
    const int32_t edge = 4 + std::min(r, 0);
    for (int k = 0; k < 4; k++)
        test[k] = k >= edge;
}

// Span set-up: the first group's lanes, depth, fog, texture coordinates
// and colours.
void SetUpSpan(SpanWalk& w, int32_t pixels, int32_t left, const GSVertexSW& scan)
{
    const GSScanlineKey& key = w.key;
    GSScanlineLocalData& local = w.local;
    int skipIndex = 0;
    if (key.notest) {
        w.remaining = pixels - 4;
    } else {
        skipIndex = left & 3;
        // Left 5 with 2 pixels gives skip 1 and remaining -1. Lane 3 is masked on the right and
        // lane 0 on the left, which leaves lanes 1 and 2 for pixels 5 and 6.
        w.remaining = pixels + skipIndex - 4;
        // This must come before the left lanes are set, because MaskRight overwrites all four.
        MaskRight(w.test, w.remaining);
        for (int k = 0; k < skipIndex; k++)
            w.test[k] = true;
    }
    // Holds the per-lane offsets from the span's start values for this alignment. Row 0 is used
    // when notest is set.
    const GSScanlineLocalData::Skip& skip = local.skip[skipIndex];
    const bool spriteV = w.spriteV;

    if (!w.sprite) {
        if (w.fogged) {
            const int16_t base = Wrap16(GSFloatToInt32Truncated(scan.t.f[3]));
            for (int j = 0; j < 8; j++)
                w.fog[j] = Add16(base, skip.fog[j]);
        }
        if (key.zb()) {
            // A constant depth goes through a 64-bit integer, so values of 2^31 and above, such as
            // 3000000000, keep their low 32 bits.
            if (key.zequal)
                w.zConstant = static_cast<uint32_t>(GSDoubleToInt64Truncated(scan.p.d[1]));
            else
                for (int k = 0; k < 4; k++)
                    w.z[k] = scan.p.d[1] + static_cast<double>(skip.z[k]);
        }
    }

    if (w.textured) {
        for (int k = 0; k < 4; k++) {
            // The skip table's s and t hold integers when fst is set and float bit patterns
            // otherwise, so both branches read the same fields differently.
            if (key.fst) {
                w.U[k] = AddWrap32(GSFloatToInt32Truncated(scan.t.f[0]), skip.s[k]);
                w.V[k] = spriteV ? GSFloatToInt32Truncated(scan.t.f[1])
                                 : AddWrap32(GSFloatToInt32Truncated(scan.t.f[1]), skip.t[k]);
            } else {
                w.S[k] = scan.t.f[0] + GSBitsToFloat(static_cast<uint32_t>(skip.s[k]));
                w.T[k] = scan.t.f[1] + GSBitsToFloat(static_cast<uint32_t>(skip.t[k]));
            }
            w.Q[k] = scan.t.f[2] + skip.q[k];
        }
        // V does not change along such a span, so its filter weight is worked out once. It can be
        // taken from the raw V because SampleGroup shifts no half texel for fst without mip
        // levels.
        if (key.fst && spriteV && key.ltf)
            std::fill(std::begin(w.spriteVf), std::end(w.spriteVf), static_cast<int16_t>((w.V[0] & 0xFFFF) >> 12));
    }

    if (w.frame) {
        if (w.gouraud) {
            const int16_t r = Wrap16(GSFloatToInt32Truncated(scan.c.f[0]));
            const int16_t g = Wrap16(GSFloatToInt32Truncated(scan.c.f[1]));
            const int16_t b = Wrap16(GSFloatToInt32Truncated(scan.c.f[2]));
            const int16_t a = Wrap16(GSFloatToInt32Truncated(scan.c.f[3]));
            for (int k = 0; k < 4; k++) {
                w.cvRb.v[2 * k] = Add16(r, skip.rb[2 * k]);
                w.cvRb.v[2 * k + 1] = Add16(b, skip.rb[2 * k + 1]);
                w.cvGa.v[2 * k] = Add16(g, skip.ga[2 * k]);
                w.cvGa.v[2 * k + 1] = Add16(a, skip.ga[2 * k + 1]);
            }
        } else if (!key.iip) {
            // Eight lanes of a colour prepared per primitive. If iip is set but the colour is not
            // needed, as for decal with texture alpha, the lanes simply stay zero.
            std::memcpy(w.cvRb.v, local.flat.rb, 16);
            std::memcpy(w.cvGa.v, local.flat.ga, 16);
        }
    }
    // Edge coverage comes out as 0 to 127: 0x8000 gives 64 and 0xFFFF gives 127. A full 128
    // appears only on spans that are not edges.
    w.coverage = key.edge ? static_cast<int16_t>((scan.p.u[0] & 0xFFFF) >> 9) : 128;
}

// Depth test. True: every lane of the group is rejected.
bool TestDepth(SpanWalk& w, GroupPixels& g)
{
    const GSScanlineKey& key = w.key;
    GSScanlineLocalData& local = w.local;
    uint8_t* const vm = w.vm;
    const bool sprite = w.sprite;
    bool(&test)[4] = w.test;
    const double(&z)[4] = w.z;
    const uint32_t zConstant = w.zConstant;
    uint32_t(&zs)[4] = g.zs;
    uint32_t(&zd)[4] = g.zd;
    const uint32_t depthAddress = g.depthAddress;
    bool groupDone = false;
    if (key.zb()) {
        for (int k = 0; k < 4; k++) {
            if (sprite)
                zs[k] = local.flat.z[k];
            else if (key.zequal)
                zs[k] = zConstant;
            else if (key.zoverflow)
                zs[k] = static_cast<uint32_t>(GSDoubleToInt32(z[k] + -2147483648.4999995)) ^ 0x80000000u;
            else
                zs[k] = static_cast<uint32_t>(GSDoubleToInt32Truncated(z[k]));
            // The limit is 0xFFFFFF for zpsm 1 and 0xFFFF for zpsm 2. Sprites take their flat
            // depth as it is.
            if (key.zclamp && !sprite)
                zs[k] = std::min(zs[k], 0xFFFFFFFFu >> (8 * key.zpsm));
        }
        if (key.ztest) {
            // The stored depth is also needed by WriteDepth, which merges with it only when ztest
            // is set.
            ReadGroup(vm, depthAddress, zd);
            for (int k = 0; k < 4; k++) {
                int64_t s = static_cast<int32_t>(zs[k]), d = static_cast<int32_t>(zd[k]);
                // Full 32-bit depths must be compared unsigned, or 0x80000000 would count as
                // nearer to zero than 0x7FFFFFFF. The narrower formats first drop the stored bits
                // that are not depth.
                if (key.zpsm == 0) {
                    s = zs[k];
                    d = zd[k];
                } else if (key.zpsm == 1) {
                    d = zd[k] & 0xFFFFFF;
                } else if (key.zpsm == 2) {
                    d = zd[k] & 0xFFFF;
                }
                if ((key.ztst == kZtstGequal && d > s) || (key.ztst == kZtstGreater && !(s > d)))
                    test[k] = true;
            }
            groupDone = AllMasked(test);
        }
    }
    return groupDone;
}

// The texels of the group's lanes, from one level or two.
void SampleGroup(const SpanWalk& w, GroupPixels& g)
{
    const GSScanlineKey& key = w.key;
    const GSScanlineDrawParams& p = w.p;
    const GSScanlineLocalData& local = w.local;
    const bool spriteV = w.spriteV;
    const int32_t(&U)[4] = w.U;
    const int32_t(&V)[4] = w.V;
    const float(&S)[4] = w.S;
    const float(&T)[4] = w.T;
    const float(&Q)[4] = w.Q;
    const int16_t(&spriteVf)[8] = w.spriteVf;
    Lanes16& texRb = g.texRb;
    Lanes16& texGa = g.texGa;
    int32_t u[4], v[4];
    for (int k = 0; k < 4; k++) {
        if (key.fst) {
            u[k] = U[k];
            v[k] = V[k];
        } else {
            u[k] = GSFloatToInt32Truncated(S[k] / Q[k]);
            v[k] = GSFloatToInt32Truncated(T[k] / Q[k]);
        }
    }
    SampleLanes s{};
    if (key.mmin == 0) {
        for (int k = 0; k < 4; k++) {
            s.base[k] = p.tex[0];
            s.minU[k] = static_cast<int16_t>(p.texMin[k]);
            s.maxU[k] = static_cast<int16_t>(p.texMax[k]);
            s.minV[k] = static_cast<int16_t>(p.texMin[4 + k]);
            s.maxV[k] = static_cast<int16_t>(p.texMax[4 + k]);
            // Subtracts half a texel, 0x8000 in 16.16, so that a sample on a texel's centre is not
            // blended: 2.5 becomes 2.0, texel 2 with weight 0. Without mip levels this is skipped
            // for fst coordinates, while the mip path below applies it to both kinds.
            s.U[k] = AddWrap32(u[k], key.ltf && !key.fst ? -0x8000 : 0);
            s.V[k] = AddWrap32(v[k], key.ltf && !key.fst ? -0x8000 : 0);
        }
        SampleTexture(p, s, key.ltf, spriteV && key.fst ? spriteVf : nullptr, texRb, texGa);
    } else {
        int32_t level[4];
        int16_t weight[8];
        for (int k = 0; k < 4; k++) {
            // With lcm the level is the same for the whole draw, so level, weight and bounds are
            // read ready-made. Otherwise they are worked out per pixel from Q.
            if (key.lcm) {
                level[k] = static_cast<int32_t>(p.lod[0]);
                weight[2 * k] = static_cast<int16_t>(p.lodFrac[2 * k]);
                weight[2 * k + 1] = static_cast<int16_t>(p.lodFrac[2 * k + 1]);
                s.minU[k] = static_cast<int16_t>(local.work.uvMin[k]);
                s.minV[k] = static_cast<int16_t>(local.work.uvMin[4 + k]);
                s.maxU[k] = static_cast<int16_t>(local.work.uvMax[k]);
                s.maxV[k] = static_cast<int16_t>(local.work.uvMax[4 + k]);
            } else {
                // The operand order matters: MaxPs returns its second operand for a NaN, so an
                // undefined level becomes 0 instead of spreading further.
                const float lodF = MinPs(MaxPs(Log2Approximation(Q[k]) * p.l[k] + p.k[k], 0.0f), p.mxl[k]);
                const int32_t lod = GSFloatToInt32(lodF);
                // With mmin 1 the level is rounded to the nearest, with other values it is rounded
                // down. A lod of 0x18000, 1.5, gives level 2 in the first case and level 1 with
                // weight 0x8000 in the second.
                level[k] = key.mmin == 1 ? AddWrap32(lod, 0x8000) >> 16 : lod >> 16;
                weight[2 * k] = weight[2 * k + 1] = Wrap16(lod & 0xFFFF);
                const uint32_t n = static_cast<uint32_t>(level[k]);
                // The bounds shrink with the level, so a maximum of 255 is 127 at level 1. The
                // four entries are minimum U, minimum V, maximum U and maximum V.
                s.minU[k] = static_cast<int16_t>(Srl16Count(p.texMinMax[0], n));
                s.minV[k] = static_cast<int16_t>(Srl16Count(p.texMinMax[1], n));
                s.maxU[k] = static_cast<int16_t>(Srl16Count(p.texMinMax[2], n));
                s.maxV[k] = static_cast<int16_t>(Srl16Count(p.texMinMax[3], n));
            }
            s.base[k] = p.tex[LevelIndex(level[k])];
            // The shifted coordinate is stored back without the half texel, because the second
            // level below halves it again and must apply its own half texel afterwards.
            u[k] = Sra32(u[k], static_cast<uint32_t>(level[k]));
            v[k] = Sra32(v[k], static_cast<uint32_t>(level[k]));
            s.U[k] = AddWrap32(u[k], key.ltf ? -0x8000 : 0);
            s.V[k] = AddWrap32(v[k], key.ltf ? -0x8000 : 0);
        }
        SampleTexture(p, s, key.ltf, nullptr, texRb, texGa);
        if (key.mmin == 2) {
            Lanes16 rb2{}, ga2{};
            for (int k = 0; k < 4; k++) {
                // The next smaller level halves coordinates and bounds once more. Only the pointer
                // index is limited, so at the last level the same texture may be sampled with
                // halved coordinates.
                s.base[k] = p.tex[LevelIndex(AddWrap32(level[k], 1))];
                s.U[k] = AddWrap32(u[k] >> 1, key.ltf ? -0x8000 : 0);
                s.V[k] = AddWrap32(v[k] >> 1, key.ltf ? -0x8000 : 0);
                s.minU[k] = static_cast<int16_t>(static_cast<uint16_t>(s.minU[k]) >> 1);
                s.minV[k] = static_cast<int16_t>(static_cast<uint16_t>(s.minV[k]) >> 1);
                s.maxU[k] = static_cast<int16_t>(static_cast<uint16_t>(s.maxU[k]) >> 1);
                s.maxV[k] = static_cast<int16_t>(static_cast<uint16_t>(s.maxV[k]) >> 1);
            }
            SampleTexture(p, s, key.ltf, nullptr, rb2, ga2);
            for (int j = 0; j < 8; j++) {
                // The weight is halved so that it stays positive in a signed multiply, and the
                // difference is doubled to make up for it. A difference of 100 at weight 0x8000
                // gives 200 * 0x4000 >> 16, which is 50.
                const int16_t w = static_cast<int16_t>(static_cast<uint16_t>(weight[j]) >> 1);
                texRb.v[j] = Add16(texRb.v[j], MulHi(Shl16(Sub16(rb2.v[j], texRb.v[j]), 1), w));
                texGa.v[j] = Add16(texGa.v[j], MulHi(Shl16(Sub16(ga2.v[j], texGa.v[j]), 1), w));
            }
        }
    }
}

// The vertex colour of a lane, without its 7 fraction bits when Gouraud
// shaded.
int16_t VertexColour(const GSScanlineKey& key, int16_t cv)
{
    return key.iip ? Srl16(cv, 7) : cv;
}

// A colour channel (red, green or blue) of a lane through the texture
// function, a8 the lane's vertex alpha.
int16_t TextureFunction(const GSScanlineKey& key, int16_t texel, int16_t cv, int16_t a8)
{
    switch (key.tfx) {
    case kTfxModulate: return Modulate(texel, cv);
    case kTfxHighlight:
    // The vertex alpha is added before the clamp, so the sum as a whole saturates at 255.
    case kTfxHighlight2: return Clamp8(Add16(MulHi(Shl16(texel, 2), cv), a8));
    case kTfxNone: return VertexColour(key, cv);
    default: return texel;  // 1 decal
    }
}

// Colour, alpha test, fog and the frame read. True: every lane of the group
// is rejected.
bool ShadeGroup(SpanWalk& w, GroupPixels& g)
{
    const GSScanlineKey& key = w.key;
    const GSScanlineDrawParams& p = w.p;
    const GSScanlineLocalData& local = w.local;
    uint8_t* const vm = w.vm;
    const bool sprite = w.sprite;
    bool(&test)[4] = w.test;
    const int16_t(&fog)[8] = w.fog;
    const Lanes16& cvRb = w.cvRb;
    const Lanes16& cvGa = w.cvGa;
    const int16_t coverage = w.coverage;
    const Lanes16& texRb = g.texRb;
    const Lanes16& texGa = g.texGa;
    Lanes16& cRb = g.cRb;
    Lanes16& cGa = g.cGa;
    uint32_t(&fm)[4] = g.fm;
    uint32_t(&zm)[4] = g.zm;
    uint32_t(&fd)[4] = g.fd;
    const uint32_t frameAddress = g.frameAddress;
    bool groupDone = false;
    int16_t a8[4];
    for (int k = 0; k < 4; k++)
        a8[k] = Srl16(cvGa.v[2 * k + 1], 7);
    // Alpha first, for the alpha test; the colour only when the frame is written.
    for (int k = 0; k < 4; k++) {
        // Without tcc the texture's alpha is ignored and the vertex alpha is used, already
        // stripped of its fraction bits.
        const int16_t texA = texGa.v[2 * k + 1], cvA = cvGa.v[2 * k + 1];
        int16_t& a = cGa.v[2 * k + 1];
        switch (key.tfx) {
        case kTfxModulate: a = key.tcc ? Modulate(texA, cvA) : a8[k]; break;
        case kTfxHighlight: a = key.tcc ? std::min<int16_t>(255, Add16(a8[k], texA)) : a8[k]; break;
        case kTfxNone: a = VertexColour(key, cvA); break;
        default: a = key.tcc ? texA : a8[k]; break;  // 1 decal, 3 highlight 2 (5 to 7 are not set by the draw set-up)
        }
        // Coverage stands in for alpha when blending is off, or when alpha is exactly 128, the
        // value that blends as one. Other alphas are kept.
        if (key.aa1 && (!key.abe || a == 128))
            a = coverage;
    }

    // The test is run only if a failing lane would change something. For example, fb-only merely
    // blocks the depth write, so without zwrite there is nothing to decide.
    const bool alphaMatters = key.afail == kAfailKeep || (key.afail == kAfailFbOnly && key.zwrite) ||
                              (key.afail == kAfailZbOnly && key.fwrite) ||
                              (key.afail == kAfailRgbOnly && (key.zwrite || key.fpsm != 1));
    if (alphaMatters && key.atst != kAtstAlways) {
        bool fail[4];
        for (int k = 0; k < 4; k++) {
            const int32_t a = static_cast<uint16_t>(cGa.v[2 * k + 1]);
            const int32_t r = static_cast<int32_t>(p.aref[k]);
            // The strict and non-strict comparisons share one branch, so p.aref must already be
            // adjusted for the strict ones: one lower for less, one higher for greater.
            switch (key.atst) {
            case kAtstNever: fail[k] = true; break;
            case kAtstLess:
            case kAtstLequal: fail[k] = a > r; break;
            case kAtstEqual: fail[k] = a != r; break;
            case kAtstGequal:
            case kAtstGreater: fail[k] = a < r; break;
            default: fail[k] = a == r; break;
            }
        }
        for (int k = 0; k < 4; k++) {
            if (!fail[k])
                continue;
            switch (key.afail) {
            case kAfailKeep: test[k] = true; break;
            case kAfailFbOnly: zm[k] = 0xFFFFFFFFu; break;
            case kAfailZbOnly: fm[k] = 0xFFFFFFFFu; break;
            default:
                // RGB-only blocks depth and keeps the stored alpha byte, while the colour bytes
                // keep the mask they had.
                zm[k] = 0xFFFFFFFFu;
                fm[k] |= 0xFF000000u;
                break;
            }
        }
        if (key.afail == kAfailKeep)
            groupDone = AllMasked(test);
    }

    if (!groupDone && key.fwrite) {
        for (int k = 0; k < 4; k++) {
            for (const int j : {2 * k, 2 * k + 1})
                cRb.v[j] = TextureFunction(key, texRb.v[j], cvRb.v[j], a8[k]);
            cGa.v[2 * k] = TextureFunction(key, texGa.v[2 * k], cvGa.v[2 * k], a8[k]);
        }
        if (key.fge) {
            // A sprite has one fog value for the whole primitive, and the stepped w.fog is not set
            // up for it.
            const int16_t* f = sprite ? local.flat.fog : fog;
            const int16_t* frb = reinterpret_cast<const int16_t*>(p.fogRB);
            const int16_t* fga = reinterpret_cast<const int16_t*>(p.fogGA);
            // Moves from the fog colour towards the pixel colour as f grows. Colour 200, fog 100
            // and f 0x4000 give 100 + (200 * 0x4000 >> 16), which is 150.
            for (int j = 0; j < 8; j++)
                cRb.v[j] = Add16(frb[j], MulHi(Shl16(Sub16(cRb.v[j], frb[j]), 1), f[j]));
            // Only the green lanes are fogged here. The alpha lanes in between must stay as the
            // alpha test saw them.
            for (int k = 0; k < 4; k++)
                cGa.v[2 * k] = Add16(fga[2 * k], MulHi(Shl16(Sub16(cGa.v[2 * k], fga[2 * k]), 1), f[2 * k]));
        }
    }

    if (!groupDone) {
        // Read after the alpha test, so a fully rejected group costs no read. The destination
        // alpha test, blending and the masked merge all use this copy.
        ReadGroup(vm, frameAddress, fd);
        if (key.date && (key.fpsm == 0 || key.fpsm == 2)) {
            const uint32_t bit = key.fpsm == 0 ? 0x80000000u : 0x8000u;
            // A lane is rejected when its stored alpha bit differs from datm. The 24-bit format
            // does not get here, since it stores no alpha.
            for (int k = 0; k < 4; k++)
                if (((fd[k] & bit) != 0) != (key.datm != 0))
                    test[k] = true;
            groupDone = AllMasked(test);
        }
    }
    return groupDone;
}

// Depth write of the lanes the masks leave.
void WriteDepth(const SpanWalk& w, GroupPixels& g)
{
    const GSScanlineKey& key = w.key;
    uint8_t* const vm = w.vm;
    uint32_t(&zs)[4] = g.zs;
    const uint32_t(&zd)[4] = g.zd;
    const uint32_t(&zm)[4] = g.zm;
    const uint32_t depthAddress = g.depthAddress;
    auto writable = [&](int k) { return key.notest || zm[k] != 0xFFFFFFFFu; };
    if (key.ztest && key.zpsm < 2) {
        for (int k = 0; k < 4; k++)
            zs[k] = (zs[k] & ~zm[k]) | (zd[k] & zm[k]);
        // Both words of a pair are written if either lane may be. The merge above has already
        // turned a rejected lane into its stored depth, so writing it back changes nothing.
        for (int pair = 0; pair < 2; pair++)
            if (writable(2 * pair) || writable(2 * pair + 1)) {
                WriteWord(vm, depthAddress + kGroupUnits[2 * pair], zs[2 * pair]);
                WriteWord(vm, depthAddress + kGroupUnits[2 * pair + 1], zs[2 * pair + 1]);
            }
    } else if (key.notest && key.zpsm == 0 && !key.ztest) {
        // Nothing was tested or read, so the four new depths go out as whole words.
        for (int k = 0; k < 4; k++)
            WriteWord(vm, depthAddress + kGroupUnits[k], zs[k]);
    } else {
        for (int k = 0; k < 4; k++)
            if (writable(k))
                WritePixel(vm, depthAddress + kGroupUnits[k], zs[k], key.zpsm);
    }
}

// Blending: (A - B) x C + D on each channel, PABE's unblended lanes kept.
void BlendGroup(const SpanWalk& w, GroupPixels& g)
{
    const GSScanlineKey& key = w.key;
    const GSScanlineDrawParams& p = w.p;
    const uint32_t(&fd)[4] = g.fd;
    Lanes16& cRb = g.cRb;
    Lanes16& cGa = g.cGa;
    const uint32_t A = key.aba, B = key.abb, C = key.abc, D = key.abd;
    Lanes16 dRb{}, dGa{};
    // When A equals B the product is zero and only D remains, so the destination is unpacked only
    // if D selects it.
    const bool needDest = A == B ? D == 1 : (A == 1 || B == 1 || C == 1 || D == 1);
    if (needDest)
        for (int k = 0; k < 4; k++) {
            // Five-bit channels move to the top of eight bits, so 31 becomes 248, and the alpha
            // bit becomes 0x80, which blends as one.
            if (key.fpsm == 2) {
                dRb.v[2 * k] = static_cast<int16_t>((fd[k] & 0x1F) << 3);
                dRb.v[2 * k + 1] = static_cast<int16_t>(((fd[k] >> 10) & 0x1F) << 3);
                dGa.v[2 * k] = static_cast<int16_t>(((fd[k] >> 5) & 0x1F) << 3);
                dGa.v[2 * k + 1] = (fd[k] & 0x8000) ? 0x80 : 0;
            } else {
                dRb.v[2 * k] = static_cast<int16_t>(fd[k] & 0xFF);
                dRb.v[2 * k + 1] = static_cast<int16_t>((fd[k] >> 16) & 0xFF);
                dGa.v[2 * k] = static_cast<int16_t>((fd[k] >> 8) & 0xFF);
                dGa.v[2 * k + 1] = static_cast<int16_t>((fd[k] >> 24) & 0xFF);
            }
        }
    const Lanes16 zero{};
    // Selector 0 is the source, 1 the destination and 2 zero. The reserved 3 counts as source for
    // A, and for D when A equals B, and as zero elsewhere.
    auto operand = [&](uint32_t sel, const Lanes16& src, const Lanes16& dst, bool reservedIsSource) -> const Lanes16& {
        if (sel == 0 || (sel == 3 && reservedIsSource))
            return src;
        return sel == 1 ? dst : zero;
    };
    // Results go to separate lanes because the source alpha is still needed as a factor, and
    // because lanes that PABE leaves unblended must keep their source colour.
    Lanes16 outRb, outGa;
    for (int half = 0; half < 2; half++) {
        const Lanes16& src = half == 0 ? cRb : cGa;
        const Lanes16& dst = half == 0 ? dRb : dGa;
        Lanes16& out = half == 0 ? outRb : outGa;
        const Lanes16& d = operand(D, src, dst, A == B);
        if (A == B) {
            out = d;
            continue;
        }
        const Lanes16& a = operand(A, src, dst, true);
        const Lanes16& b = operand(B, src, dst, false);
        for (int j = 0; j < 8; j++) {
            const int k = j / 2;
            int16_t x = Sub16(a.v[j], b.v[j]);
            // A 24-bit frame has no stored alpha, so its destination alpha counts as one and the
            // multiply is left out.
            if (!(C == 1 && key.fpsm == 1)) {
                // 2: FIX x 128 as stored; 0 and the reserved 3: source alpha.
                const int16_t factor = C == 2   ? static_cast<int16_t>(p.afix[j])
                                       : C == 1 ? Shl16(dGa.v[2 * k + 1], 7)
                                                : Shl16(cGa.v[2 * k + 1], 7);
                // An alpha of 128 is a factor of one. A difference of 100 with alpha 64 gives 400
                // * 8192 >> 16, which is 50.
                x = MulHi(Shl16(x, 2), factor);
            }
            // The sum may be negative or above 255 here. WriteFrame brings it into range, because
            // colclamp decides whether it is clamped or wrapped.
            out.v[j] = Add16(x, d.v[j]);
        }
    }
    for (int k = 0; k < 4; k++) {
        // PABE blends only the lanes whose source alpha has its top bit set. It must be read
        // before the assignment below can replace that alpha.
        if (key.pabe && !(cGa.v[2 * k + 1] & 0x80))
            continue;
        cRb.v[2 * k] = outRb.v[2 * k];
        cRb.v[2 * k + 1] = outRb.v[2 * k + 1];
        cGa.v[2 * k] = outGa.v[2 * k];
        if (key.fpsm == 1)
            cGa.v[2 * k + 1] = outGa.v[2 * k + 1];
    }
}

// Dither, then the colour packed and written where the masks leave it.
void WriteFrame(const SpanWalk& w, GroupPixels& g)
{
    const GSScanlineKey& key = w.key;
    const GSScanlineDrawParams& p = w.p;
    uint8_t* const vm = w.vm;
    const int32_t top = w.top;
    Lanes16& cRb = g.cRb;
    Lanes16& cGa = g.cGa;
    const uint32_t(&fm)[4] = g.fm;
    const uint32_t(&fd)[4] = g.fd;
    const uint32_t frameAddress = g.frameAddress;
    if (key.fpsm == 2 && key.dthe) {
        // The matrix row follows the screen line and repeats every four lines. Its first eight
        // values go to red and blue, the next eight to green and alpha. They are added before
        // clamping, so a bright pixel saturates instead of wrapping.
        const int16_t* dither = p.dimx[top & 3];
        for (int j = 0; j < 8; j++) {
            cRb.v[j] = Add16(cRb.v[j], dither[j]);
            cGa.v[j] = Add16(cGa.v[j], dither[8 + j]);
        }
    }

    // Output.
    uint32_t colour[4];
    for (int k = 0; k < 4; k++) {
        int16_t ch[4] = {cRb.v[2 * k], cGa.v[2 * k], cRb.v[2 * k + 1], cGa.v[2 * k + 1]};
        uint32_t c = 0;
        for (int i = 0; i < 4; i++) {
            // Without colclamp only the low eight bits are kept, so 300 becomes 44 and -1 becomes
            // 255. With it they become 255 and 0.
            if (!key.colclamp)
                ch[i] &= 0xFF;
            c |= static_cast<uint32_t>(Clamp8(ch[i])) << (8 * i);
        }
        // Set before packing, so that in the 16-bit format the forced alpha bit ends up in bit 15.
        if (key.fba && key.fpsm != 1)
            c |= 0x80000000u;
        if (key.fpsm == 2)
            c = ((c & 0xFF) >> 3) | (((c >> 8) & 0xFF) >> 3) << 5 | (((c >> 16) & 0xFF) >> 3) << 10 | (c >> 31) << 15;
        // The merge has to follow the packing, because the mask and the stored pixel are in the
        // frame's own format.
        if (key.rfb)
            c = (fd[k] & fm[k]) | (c & ~fm[k]);
        colour[k] = c;
    }
    // A merged 24-bit pixel is written as a whole word, so its stored top byte survives only
    // through the bits set in fm.
    const bool wholeWords = (key.rfb && key.fpsm < 2) || key.fpsm == 0;
    if (key.notest) {
        for (int k = 0; k < 4; k++) {
            if (wholeWords)
                WriteWord(vm, frameAddress + kGroupUnits[k], colour[k]);
            else
                WritePixel(vm, frameAddress + kGroupUnits[k], colour[k], key.fpsm);
        }
    } else if (key.rfb && key.fpsm < 2) {
        // As for depth, a pair is written if either lane may be. A rejected lane has a mask of all
        // ones, so the merge has already given it its stored value.
        for (int pair = 0; pair < 2; pair++)
            if (fm[2 * pair] != 0xFFFFFFFFu || fm[2 * pair + 1] != 0xFFFFFFFFu) {
                WriteWord(vm, frameAddress + kGroupUnits[2 * pair], colour[2 * pair]);
                WriteWord(vm, frameAddress + kGroupUnits[2 * pair + 1], colour[2 * pair + 1]);
            }
    } else {
        for (int k = 0; k < 4; k++)
            if (fm[k] != 0xFFFFFFFFu)
                WritePixel(vm, frameAddress + kGroupUnits[k], colour[k], key.fpsm);
    }
}

// Depth, fog, texture coordinates and colours stepped by four pixels.
void StepToNextGroup(SpanWalk& w)
{
    const GSScanlineKey& key = w.key;
    const GSScanlineLocalData& local = w.local;
    const bool sprite = w.sprite, fogged = w.fogged, textured = w.textured, gouraud = w.gouraud, spriteV = w.spriteV;
    if (!sprite) {
        // Two step values alternate between even and odd lanes. A constant depth under zequal has
        // nothing to step.
        if (key.zb() && !key.zequal)
            for (int k = 0; k < 4; k++)
                w.z[k] += local.step4.z[k & 1];
        if (fogged)
            for (int j = 0; j < 8; j++)
                w.fog[j] = Add16(w.fog[j], local.step4.fog[j]);
    }
    if (textured) {
        for (int k = 0; k < 4; k++) {
            if (key.fst) {
                w.U[k] = AddWrap32(w.U[k], local.step4.stq[0]);
                // A sprite's V stays fixed along the span, which also keeps the weight stored in
                // spriteVf valid.
                if (!spriteV)
                    w.V[k] = AddWrap32(w.V[k], local.step4.stq[1]);
            } else {
                w.S[k] += GSBitsToFloat(static_cast<uint32_t>(local.step4.stq[0]));
                w.T[k] += GSBitsToFloat(static_cast<uint32_t>(local.step4.stq[1]));
                w.Q[k] += GSBitsToFloat(static_cast<uint32_t>(local.step4.stq[2]));
            }
        }
    }
    if (gouraud) {
        // The low half of a packed step belongs to red or green, the high half to blue or alpha.
        const uint32_t rbStep = local.step4.color[0], gaStep = local.step4.color[1];
        for (int k = 0; k < 4; k++) {
            // Stepping may run slightly below zero at the end of a span. Without this floor the
            // unsigned shift that drops the fraction would turn -1 into 511.
            w.cvRb.v[2 * k] = std::max<int16_t>(Add16(w.cvRb.v[2 * k], Wrap16(rbStep & 0xFFFF)), 0);
            w.cvRb.v[2 * k + 1] = std::max<int16_t>(Add16(w.cvRb.v[2 * k + 1], Wrap16(rbStep >> 16)), 0);
            w.cvGa.v[2 * k] = std::max<int16_t>(Add16(w.cvGa.v[2 * k], Wrap16(gaStep & 0xFFFF)), 0);
            w.cvGa.v[2 * k + 1] = std::max<int16_t>(Add16(w.cvGa.v[2 * k + 1], Wrap16(gaStep >> 16)), 0);
        }
    }
    w.remaining -= 4;
    // Rebuilds the mask for the next group, which also drops the left-hand skip and earlier
    // rejections. With notest the lanes stay clear throughout.
    if (!key.notest)
        MaskRight(w.test, w.remaining);
}

}  // namespace

void LYR_MS_ABI DrawScanlineReference(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                      GSScanlineLocalData& local)
{
    // An empty or negative span draws nothing. The loop below processes a group before it looks at
    // the remaining count.
    if (pixels <= 0)
        return;
    SpanWalk w(local, top);
    const GSScanlineKey& key = w.key;
    SetUpSpan(w, pixels, left, scan);
    // The tables cover 2048 rows and 512 groups, as the GS wraps coordinates at 2048.
    const int32_t(*rows)[2] = w.p.pixelOffsets[0];
    const int32_t(*columns)[2] = w.p.pixelOffsets[1];
    const int32_t row = top & 2047;
    // Rounds down to a group of four, matching the skip of left & 3 in SetUpSpan: pixel 5 is lane
    // 1 of group 1.
    int32_t group = left >> 2;

    for (;;) {
        const uint32_t column = static_cast<uint32_t>(group) & 511;
        GroupPixels g;
        g.frameAddress = static_cast<uint32_t>(rows[row][0] + columns[column][0]) & kGSHalfwordMask;
        g.depthAddress = static_cast<uint32_t>(rows[row][1] + columns[column][1]) & kGSHalfwordMask;
        bool groupDone = TestDepth(w, g);
        if (!groupDone && w.textured)
            SampleGroup(w, g);
        // The masks are loaded afresh for each group before ShadeGroup runs, because a failing
        // alpha test adds bits to them.
        for (int k = 0; k < 4; k++) {
            g.fm[k] = key.fwrite ? w.p.fm[k] : 0xFFFFFFFFu;
            g.zm[k] = key.zwrite ? w.p.zm[k] : 0xFFFFFFFFu;
        }
        if (!groupDone && w.frame)
            groupDone = ShadeGroup(w, g);

        if (!groupDone) {
            // The rejected lanes are folded into the masks here, since the write steps look at the
            // masks and not at w.test.
            if (!key.notest)
                for (int k = 0; k < 4; k++) {
                    if (key.fwrite && w.test[k])
                        g.fm[k] = 0xFFFFFFFFu;
                    if (key.zwrite && w.test[k])
                        g.zm[k] = 0xFFFFFFFFu;
                }
            // The frame and any tested depth were read before this point, so neither write can
            // alter what the group was tested or blended against.
            if (key.zwrite)
                WriteDepth(w, g);
            if (key.fwrite) {
                if (key.abe || key.aa1)
                    BlendGroup(w, g);
                WriteFrame(w, g);
            }
        }

        // An edge span ends after its first group whatever its length, since it has a single
        // coverage value that is never stepped.
        if (key.edge || w.remaining <= 0)
            return;
        StepToNextGroup(w);
        group++;
    }
}
