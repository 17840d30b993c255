// The scanline parameter selection of a software draw: the selector of the
// scanline routines and every per-draw value they read, or the decision that
// the draw writes nothing and is dropped.
#include "GSRendererSW.h"

#include "GSFloatToInt.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace isa_native {

namespace {

template <typename T, size_t N>
void Fill(T (&lanes)[N], T value)
{
    std::fill(lanes, lanes + N, value);
}

// Texture wrap bounds of one axis: the region-repeat maximum is kept inside
// the texture, or both scanline paths would read past the level's copy.
void WrapBounds(uint32_t mode, uint32_t sizeExponent, uint32_t minField, uint32_t maxField, uint16_t& lo,
                uint16_t& hi, uint32_t& mask)
{
    // TW and TH can hold up to 15. Past 10 last is 0, so repeat and both clamp modes send each
    // coordinate to texel 0.
    const uint32_t last = sizeExponent > 10 ? 0 : (1u << sizeExponent) - 1;
    // All ones in mask makes lo an AND mask and hi an OR mask; zero makes them the lower and upper
    // limit. With 256 texels repeat stores 255 and 0, so coordinate 300 becomes (300 & 255) | 0 =
    // 44.
    switch (mode) {
    case kWrapRepeat: lo = static_cast<uint16_t>(last), hi = 0, mask = 0xFFFFFFFFu; break;
    case kWrapClamp: lo = 0, hi = static_cast<uint16_t>(last), mask = 0; break;
    case kWrapRegionClamp:
        lo = static_cast<uint16_t>(std::min(minField, last));
        hi = static_cast<uint16_t>(std::min(maxField, last));
        mask = 0;
        break;
    default: {
        // MAXU is not masked to the texture's size: with TW past 10 (a width
        // of 1) it still reaches the texels the copy holds. Only a maximum
        // past the copy's 2^10 texels (or past an unfitted mip-mapped
        // texture) is cut to it, where the copy has no texels to read.
        const uint32_t copyLast = (1u << std::min<uint32_t>(sizeExponent, GSTextureCacheSW::kMaxSizeExponent)) - 1;
        lo = static_cast<uint16_t>(last & minField);
        hi = static_cast<uint16_t>(maxField & copyLast);
        mask = 0xFFFFFFFFu;
        break;
    }
    }
}

// The texels to upload, inside the copy: guest sizes reach 32768, copies 1024.
GSRect InsideTexture(const GSState::TextureRange& range, const GSTextureCacheSW::Texture& t)
{
    const int32_t w = static_cast<int32_t>(t.Width()), h = static_cast<int32_t>(t.Height());
    return GSRect{std::clamp(range.rect[0], 0, w), std::clamp(range.rect[1], 0, h), std::clamp(range.rect[2], 0, w),
                  std::clamp(range.rect[3], 0, h)};
}

} // namespace

void BuildScanlineDitherTable(uint64_t dimx, int16_t (&table)[4][16])
{
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // A signed 3-bit entry.
            const int32_t raw = static_cast<int32_t>((dimx >> (16 * r + 4 * c)) & 7);
            // Two's complement by hand: raw 3 stays 3, raw 6 becomes -2.
            const int16_t v = static_cast<int16_t>(raw >= 4 ? raw - 8 : raw);
            table[r][2 * c] = table[r][2 * c + 1] = v;
            table[r][8 + 2 * c] = v;
            // The alpha lanes get zero, so adding a row leaves alpha undithered.
            table[r][8 + 2 * c + 1] = 0;
        }
    }
}

void GSRendererSW::BuildDitherTable(uint64_t dimx)
{
    BuildScanlineDitherTable(dimx, m_dither);
    m_ditherDimx = dimx;
    m_ditherValid = true;
}

namespace {

// The renderer's resources: textures from its cache, uploaded when the draw
// is queued, and ring-heap copies of the palette and dither table that live
// as long as the queued record.
class QueuedDrawResources final : public GSScanlineResources {
public:
    QueuedDrawResources(GSRendererSW& renderer, GSRendererSW::SharedData& data,
                        std::function<void(uint64_t)> buildDither)
        : r(renderer), d(data), build(std::move(buildDither))
    {
    }
    GSTextureCacheSW::Texture* FindTexture(int, uint64_t tex0, uint64_t texa, int pitchExponent) override
    {
        return r.m_tc->Lookup(tex0, texa, pitchExponent);
    }
    // The null entry ends the list of textures. It overwrites the next slot, so levels must come
    // in ascending order, and level 6 still needs a slot 7.
    bool UseTexture(int level, GSTextureCacheSW::Texture& t, const GSRect& rect, GSScanlineDrawParams&) override
    {
        d.textures[level] = {rect, &t};
        d.textures[level + 1] = {GSRect{}, nullptr};
        return true;
    }
    // Hands out 256 entries whatever the format, the unused ones zeroed: 16 entries copy 64 bytes
    // and leave 960 at zero. Null tells the caller to drop the draw.
    const uint32_t* Palette(uint32_t entries) override
    {
        d.clutCopy = r.m_heap.AllocateArray<uint32_t>(256);
        if (!d.clutCopy)
            return nullptr;
        std::memset(d.clutCopy, 0, 256 * sizeof(uint32_t));
        std::memcpy(d.clutCopy, r.mem.clut.Palette32(), std::min<uint32_t>(entries, 256) * sizeof(uint32_t));
        return d.clutCopy;
    }
    DitherRows Dither(uint64_t dimx) override
    {
        // ditherCopy has to be set before build runs, as the callback writes through
        // data.ditherCopy.
        d.ditherCopy = reinterpret_cast<int16_t(*)[16]>(r.m_heap.AllocateArray<int16_t>(4 * 16));
        if (!d.ditherCopy)
            return nullptr;
        build(dimx);
        return d.ditherCopy;
    }

private:
    GSRendererSW& r;
    GSRendererSW::SharedData& d;
    std::function<void(uint64_t)> build;
};

} // namespace

// The dither rows are copied into the record instead of pointed at, because m_dither is
// overwritten once a later draw brings another DIMX.
bool GSRendererSW::FillScanlineParams(SharedData& data)
{
    QueuedDrawResources resources(*this, data, [this, &data](uint64_t dimx) {
        if (!m_ditherValid || dimx != m_ditherDimx)
            BuildDitherTable(dimx);
        std::memcpy(data.ditherCopy, m_dither, sizeof(m_dither));
    });
    return FillScanlineParamsFor(*this, data, resources);
}

// False means drop the draw: nothing can be written, or a texture or a copy could not be had. The
// parameters are then partly filled and the key is not stored. Call it once per record, since it
// can shift the vertices' texture coordinates in place.
bool FillScanlineParamsFor(GSState& state, GSRasterizerData& data, GSScanlineResources& resources)
{
    const GSDrawContext& ctx = *state.context;
    const GSEnvRegisters& env = *state.activeEnv;
    GSLocalMemory& mem = state.mem;
    const PRIMRegister prim = state.Prim();
    const FRAMERegister frame(ctx.FRAME);
    const ZBUFRegister zbuf(ctx.ZBUF);
    const TESTRegister test(ctx.TEST);
    const TEX0Register contextTex0(ctx.TEX0);
    const VertexTrace& vt = state.vertexTrace;
    const uint32_t framePsm = static_cast<uint32_t>(frame.PSM);
    // The depth formats sit at 0x30 and up while ZBUF holds the low four bits, so a field of 0xA
    // becomes 0x3A.
    const uint32_t depthPsm = static_cast<uint32_t>(zbuf.PSM) | 0x30;
    const uint32_t primClass = data.primClass;

    GSScanlineDrawParams& p = data.scanlineParams;
    p.vm = mem.memoryBase;
    p.fbOffset = ctx.frameAddress;
    p.zbOffset = ctx.depthAddress;
    p.pixelOffsets[0] = ctx.offsetTable->rows;
    p.pixelOffsets[1] = ctx.offsetTable->columns;
    GSScanlineKey key = GSScanlineKey::Initial(primClass);

    uint32_t fm = static_cast<uint32_t>(frame.FBMSK);
    uint32_t zm = (zbuf.ZMSK || !test.ZTE) ? 0xFFFFFFFFu : 0;
    const uint32_t fmsk = GSLocalMemory::Format(framePsm).frameBitMask;

    // A 24-bit frame stores no alpha to test against, so a draw with the destination alpha test on
    // is dropped. The low four bits match both the colour and the depth variant, 0x01 and 0x31.
    if (test.DATE && (framePsm & 0xF) == 1)
        return false;
    if (test.ZTE && test.ZTST == kZtstNever)
        fm = zm = 0xFFFFFFFFu;

    const bool palette = prim.TME && GSLocalMemory::Format(static_cast<uint32_t>(contextTex0.PSM)).paletteSize != 0;
    if (palette)
        mem.clut.UpdatePalette(contextTex0, TEXARegister(env.TEXA));

    if (test.ATE && !state.ResolveAlphaTest(fm, zm)) {
        uint32_t atst = static_cast<uint32_t>(test.ATST);
        uint32_t afail = static_cast<uint32_t>(test.AFAIL);
        // Keeping the old alpha alone needs a 32-bit frame; in other formats this failure mode
        // acts as a plain frame-only write, which also keeps it from forcing rfb below.
        if (afail == kAfailRgbOnly && (framePsm & 0xF) != 0)
            afail = kAfailFbOnly;
        int32_t aref = static_cast<int32_t>(test.AREF);
        // Strict compares turn into inclusive ones: GREATER 127 becomes GEQUAL 128. The reference
        // is 32 bits wide, so GREATER 255 becomes GEQUAL 256 and fails for 8-bit alphas instead of
        // wrapping to 0.
        if (atst == kAtstGreater) {
            atst = kAtstGequal;
            aref++;
        } else if (atst == kAtstLess) {
            atst = kAtstLequal;
            aref--;
        }
        key.atst = atst;
        key.afail = afail;
        Fill(p.aref, static_cast<uint32_t>(aref));
    }

    // Bits the format lacks do not count as writable: with a frameBitMask of 0x00FFFFFF, an FBMSK
    // of 0x00FFFFFF already means no frame write.
    const bool fwrite = (fm & fmsk) != fmsk;
    const bool ftest = key.atst != kAtstAlways || (test.DATE && framePsm != PSM_C_24);
    key.fwrite = fwrite;
    key.ftest = ftest;
    if (zm == 0xFFFFFFFFu && (fm & fmsk) == fmsk)
        return false;

    if (fwrite || ftest) {
        key.fpsm = GSLocalMemory::Format(framePsm).formatClass;
        if ((primClass == GS_LINE_CLASS || primClass == GS_TRIANGLE_CLASS) &&
            (vt.equal & VertexTrace::kEqualRgba) != VertexTrace::kEqualRgba)
            key.iip = prim.IIP;

        if (prim.TME) {
            key.tfx = contextTex0.TFX;
            key.tcc = contextTex0.TCC;
            key.fst = prim.FST;
            key.ltf = (vt.filter & VertexTrace::kOptLinear) != 0;
            if (palette) {
                key.tlu = 1;
                p.clut = resources.Palette(GSLocalMemory::Format(static_cast<uint32_t>(contextTex0.PSM)).paletteSize);
                if (!p.clut)
                    return false;
            }
            const CLAMPRegister clamp(ctx.CLAMP);
            key.wms = clamp.WMS;
            key.wmt = clamp.WMT;
            const bool white = (vt.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba &&
                               vt.min.rgba[0] == 128 && vt.min.rgba[1] == 128 && vt.min.rgba[2] == 128 &&
                               vt.min.rgba[3] == 128;
            // Modulate multiplies by colour / 128, so a constant 128 changes nothing (200 * 128 >>
            // 7 = 200) and decal gives the same result without the multiply.
            if (key.tfx == kTfxModulate && key.tcc && white)
                key.tfx = kTfxDecal;

            state.ComputeCoverageFlags();
            const bool mipmap = state.MipMappingEnabled();
            const float used[4] = {vt.min.uvq[0], vt.min.uvq[1], vt.max.uvq[0], vt.max.uvq[1]};
            const uint64_t tex0Value = ctx.FitTextureSize(used, key.ltf, mipmap);
            GSState::TextureRange range;
            state.ComputeTextureRange(range, tex0Value, ctx.CLAMP, key.ltf, true);
            GSTextureCacheSW::Texture* t = resources.FindTexture(0, tex0Value, env.TEXA, 0);
            if (!t)
                return false;
            if (!resources.UseTexture(0, *t, InsideTexture(range, *t), p))
                key.tfx = kTfxNone;
            // The pitch exponent less 3, written as + 5 modulo 8: a shift of 10 gives 15 & 7 = 7.
            // Shifts from 3 to 10 fit the field.
            key.tw = static_cast<uint32_t>(t->m_pitchShift + 5) & 7;

            const TEX1Register tex1(ctx.TEX1);
            if (!mipmap) {
                // With a constant q, or on a sprite, the per-pixel division by q can be left out,
                // so the coordinates are treated as fixed point.
                key.fst = key.fst || (vt.equal & VertexTrace::kEqualQ) || primClass == GS_SPRITE_CLASS;
                if (key.ltf && key.fst) {
                    // Texel centres: the bilinear taps start half a texel earlier.
                    for (int i = 0; i < data.vertexCount; i++) {
                        // In 16.16 half a texel is 32768: U 10.0 is 655360 and becomes 622592, or
                        // 9.5. Without fst the shift cannot be done here, since the coordinates
                        // are still to be divided by q.
                        data.vertices[i].t.f[0] -= 32768.0f;
                        data.vertices[i].t.f[1] -= 32768.0f;
                    }
                }
            } else {
                if (vt.lodMin > 0)
                    key.ltf = (tex1.MMIN >> 2) & 1;
                key.mmin = 1 + (tex1.MMIN & 1);
                key.lcm = tex1.LCM;
                const uint32_t storedMxl = static_cast<uint32_t>(tex1.MXL);
                const int mxl = storedMxl == 7 ? 6 : static_cast<int>(storedMxl);
                int32_t maxLevel = mxl << 16;
                const int32_t lodFloor = static_cast<int32_t>(vt.lodMin);
                int32_t k;
                if (lodFloor < static_cast<int32_t>(storedMxl)) {
                    // K has four fraction bits, and 4096 brings it to 1/65536 units: 24, meaning
                    // 1.5, gives 98304.
                    k = static_cast<int32_t>(tex1.K) * 4096;
                } else {
                    // The whole draw lies at or past the last level, so one LOD serves it: with
                    // MXL 3 and lodMin 4.2, k is 262144 and the clamp below brings it to 196608,
                    // level 3.
                    k = lodFloor * 65536;
                    key.lcm = 1;
                    key.mmin = 1;
                }
                if (key.fst)
                    key.lcm = 1;
                // Blending reads level + 1 as well. For MXL 3 the limit 196607 means level 2 with
                // fraction 0xFFFF, so level 4 is not read.
                if (key.mmin == 2)
                    maxLevel--;
                if (!key.lcm) {
                    Fill(p.mxl, static_cast<float>(maxLevel));
                    Fill(p.k, static_cast<float>(k));
                    Fill(p.l, -65536.0f * static_cast<float>(1 << tex1.L));
                } else {
                    // The inner max matters for MXL 0 with blending, where maxLevel is -1 and
                    // std::clamp would get a lower limit above the upper one.
                    int32_t lod = std::clamp(k, 0, std::max(maxLevel, 0));
                    if (key.mmin == 1)
                        lod = (lod + 0x8000) & 0x7FFF0000;
                    Fill(p.lod, static_cast<uint32_t>(lod >> 16));
                    Fill(p.lodFrac, static_cast<uint16_t>(lod & 0xFFFF));
                }

                VertexTrace& trace = state.vertexTrace;
                // The loop halves the trace bounds in place, so they are saved here and put back
                // before the exit for a missing level too.
                const VertexTrace::Bounds savedMin = trace.min, savedMax = trace.max;
                bool found = true;
                for (int level = 1; level <= mxl && found; level++) {
                    const uint64_t levelTex0 = state.GetTex0ForMipLevel(level);
                    for (int c = 0; c < 4; c++) {
                        trace.min.uvq[c] *= 0.5f;
                        trace.max.uvq[c] *= 0.5f;
                    }
                    GSTextureCacheSW::Texture* lt =
                        resources.FindTexture(level, levelTex0, env.TEXA, static_cast<int>(key.tw) + 3);
                    if (!lt) {
                        found = false;
                        break;
                    }
                    CLAMPRegister levelClamp(ctx.CLAMP);
                    // Region bounds are in level 0 texels, so MAXU 255 becomes 127 at level 1. The
                    // wrap bounds stored further down use the unshifted fields.
                    levelClamp.MINU = clamp.MINU >> level;
                    levelClamp.MAXU = clamp.MAXU >> level;
                    levelClamp.MINV = clamp.MINV >> level;
                    levelClamp.MAXV = clamp.MAXV >> level;
                    GSState::TextureRange levelRange;
                    state.ComputeTextureRange(levelRange, levelTex0, levelClamp.u64, key.ltf, true);
                    if (!resources.UseTexture(level, *lt, InsideTexture(levelRange, *lt), p))
                        key.tfx = kTfxNone;
                }
                trace.min = savedMin;
                trace.max = savedMax;
                if (!found)
                    return false;
            }

            const TEX0Register tex0(tex0Value);
            uint16_t minU, maxU, minV, maxV;
            uint32_t maskU, maskV;
            WrapBounds(clamp.WMS, static_cast<uint32_t>(tex0.TW), static_cast<uint32_t>(clamp.MINU),
                       static_cast<uint32_t>(clamp.MAXU), minU, maxU, maskU);
            WrapBounds(clamp.WMT, static_cast<uint32_t>(tex0.TH), static_cast<uint32_t>(clamp.MINV),
                       static_cast<uint32_t>(clamp.MAXV), minV, maxV, maskV);
            for (int i = 0; i < 4; i++) {
                p.texMin[i] = minU, p.texMin[4 + i] = minV;
                p.texMax[i] = maxU, p.texMax[4 + i] = maxV;
            }
            p.texMinMax[0] = minU, p.texMinMax[1] = minV, p.texMinMax[2] = maxU, p.texMinMax[3] = maxV;
            p.texMask[0] = p.texMask[1] = maskU;
            p.texMask[2] = p.texMask[3] = maskV;
            for (int i = 0; i < 4; i++)
                p.texInvMask[i] = ~p.texMask[i];
        }

        if (prim.FGE) {
            key.fge = 1;
            // Two channels per word in 16-bit lanes: FOGCOL 0x00332211 gives 0x00330011 here and
            // 0x00000022 below.
            Fill(p.fogRB, static_cast<uint32_t>(env.FOGCOL) & 0x00FF00FFu);
            Fill(p.fogGA, static_cast<uint32_t>(env.FOGCOL >> 8) & 0x00FF00FFu);
        }
        if (framePsm != PSM_C_24) {
            key.date = test.DATE;
            key.datm = test.DATM;
        }
        if (!state.BlendingHasNoEffect()) {
            const ALPHARegister alpha(ctx.ALPHA);
            key.abe = prim.ABE;
            key.aba = alpha.A;
            key.abb = alpha.B;
            key.abc = alpha.C;
            key.abd = alpha.D;
            key.pabe = env.PABE & 1;
            key.aa1 = state.IsAA1LineOrTriangle();
            Fill(p.afix, static_cast<uint16_t>(alpha.FIX << 7));
        }
        const uint32_t frameBits = fm & fmsk;
        // The frame is read back when the result depends on it: destination alpha test, a blend
        // selector of 1 (destination colour or alpha), a failed alpha test that keeps the old
        // alpha, or a mask covering part of the pixel.
        key.rfb = key.date || key.aba == 1 || key.abb == 1 || key.abc == 1 || key.abd == 1 ||
                  (key.atst != kAtstAlways && key.afail == kAfailRgbOnly) ||
                  (key.fpsm <= 2 && frameBits != 0 && frameBits != fmsk);
        key.colclamp = env.COLCLAMP & 1;
        key.fba = ctx.FBA & 1;
        if (env.DTHE & 1) {
            key.dthe = 1;
            p.dimx = resources.Dither(env.DIMX);
            if (!p.dimx)
                return false;
        }
    }

    const bool zwrite = zm != 0xFFFFFFFFu;
    const bool ztest = test.ZTE && test.ZTST >= kZtstGequal;
    key.zwrite = zwrite;
    key.ztest = ztest;
    if (zwrite || ztest) {
        key.zpsm = GSLocalMemory::Format(depthPsm).formatClass;
        key.ztst = ztest ? static_cast<uint32_t>(test.ZTST) : kZtstAlways;
        key.zequal = (vt.equal & VertexTrace::kEqualZ) != 0;
        const uint32_t zmax = static_cast<uint32_t>(GSTruncToInt32(vt.max.xyzf[2]));
        key.zoverflow = zmax == 0x80000000u;
        // The limit follows from the format class: class 1 allows 0xFFFFFF, class 2 allows 0xFFFF,
        // so a largest depth of 70000 needs clamping in class 2.
        key.zclamp = zmax > (0xFFFFFFFFu >> (8 * key.zpsm));
    }

    // Masks must match the stored pixel. Class 1 protects the top byte; class 2 packs the channel
    // masks to 5, 5, 5 and 1 bits and protects the upper half: 0x0000FF00 becomes 0xFFFF03E0.
    if (key.fpsm == 1)
        fm |= 0xFF000000u;
    else if (key.fpsm == 2)
        fm = ((fm >> 3) & 0x1F) | ((fm >> 6) & 0x3E0) | ((fm >> 9) & 0x7C00) | ((fm >> 16) & 0x8000) | 0xFFFF0000u;
    if (key.zpsm == 1)
        zm |= 0xFF000000u;
    else if (key.zpsm == 2)
        zm |= 0xFFFF0000u;
    Fill(p.fm, fm);
    Fill(p.zm, zm);

    if (primClass == GS_SPRITE_CLASS && !key.ftest && !key.ztest && data.bbox[0] >= data.scissor[0] &&
        data.bbox[1] >= data.scissor[1] && data.bbox[2] <= data.scissor[2] && data.bbox[3] <= data.scissor[3]) {
        const int32_t ofx = static_cast<int32_t>(XYOFFSETRegister(ctx.XYOFFSET).OFX);
        bool aligned = true;
        // All x edges must fall on a multiple of four pixels. X is in sixteenths of a pixel, so +
        // 15 rounds up and 0x30 keeps the pixel number modulo 4: a distance of 64 gives 79 & 0x30
        // = 0 and passes, 80 gives 0x10 and fails.
        for (uint32_t i = 0; i < state.vertexQueue->tail && aligned; i++)
            aligned = ((static_cast<int32_t>(state.vertexQueue->buffer[i].X) - ofx + 15) & 0x30) == 0;
        key.notest = aligned;
    }
    p.key = key;
    return true;
}

} // namespace isa_native
