// TEX0 application with its CLUT load decisions, the values derived from a
// context's registers, and the mip-level queries.
#include "GSState.h"

#include "GSDataAccess.h"
#include "GSLog.h"
#include "GSPsm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The TEX0 bits whose change marks the drawn context dirty; palette formats compare additional
// upper bits.
constexpr uint64_t kTex0DirectMask = 0x1FFFFFFFFFull;
constexpr uint64_t kTex0PaletteMask = 0x1F78001FFFFFFFFFull;
constexpr uint64_t kCpsmReservedBits = (uint64_t{1} << 51) | (uint64_t{1} << 53);

// Tests the low three bits of the format: 0x13 and 0x14 give 3 and 4 and use a palette, 0x02 gives
// 2 and does not.
bool IsPaletteFormat(uint64_t psm) { return (psm & 7) >= 3; }

}  // namespace

// The pixel box has exclusive right and bottom edges, while the subpixel box reaches half a pixel,
// 8 units, past the outer pixels. SCAX 0 to 639 gives 0 to 640 and -8 to 10232.
void GSDrawContext::UpdateScissor()
{
    const SCISSORRegister s(SCISSOR);
    const int32_t x0 = static_cast<int32_t>(s.SCAX0), x1 = static_cast<int32_t>(s.SCAX1);
    const int32_t y0 = static_cast<int32_t>(s.SCAY0), y1 = static_cast<int32_t>(s.SCAY1);
    pixelScissor[0] = x0;
    pixelScissor[1] = y0;
    pixelScissor[2] = x1 + 1;
    pixelScissor[3] = y1 + 1;
    subpixelScissor[0] = x0 * 16 - 8;
    subpixelScissor[1] = y0 * 16 - 8;
    subpixelScissor[2] = x1 * 16 + 8;
    subpixelScissor[3] = y1 * 16 + 8;
    xyOffset[0] = xyOffset[2] = static_cast<int32_t>(static_cast<uint32_t>(XYOFFSET));
    xyOffset[1] = xyOffset[3] = static_cast<int32_t>(static_cast<uint32_t>(XYOFFSET >> 32));
}

// Frame and depth bases count pages of 32 blocks, so a base of 70 becomes block 2240. Depth uses
// the frame's width because ZBUF has none, so a change to FRAME affects both addresses.
void GSDrawContext::UpdateAddressing(GSLocalMemory& mem)
{
    const FRAMERegister f(FRAME);
    const ZBUFRegister z(ZBUF);
    frameAddress = GSAddressHelper::Make(static_cast<uint32_t>(f.FBP) * 32, static_cast<uint32_t>(f.FBW),
                                         static_cast<uint32_t>(f.PSM));
    depthAddress = GSAddressHelper::Make(static_cast<uint32_t>(z.ZBP) * 32, static_cast<uint32_t>(f.FBW),
                                         static_cast<uint32_t>(z.PSM));
    offsetTable = mem.FrameZPixelOffsets(FRAME, ZBUF);
}

// Returns a TEX0 value with TW and TH fitted to the texels the draw reaches; the context itself is
// not changed. The sizes are exponents of two.
uint64_t GSDrawContext::FitTextureSize(const float rect[4], bool linear, bool keep) const
{
    TEX0Register tex0(TEX0);
    if (keep)
        return tex0.u64;
    float s0 = rect[0], t0 = rect[1], s1 = rect[2], t1 = rect[3];
    // Linear filtering also reads neighbouring texels, so the range grows by half a texel each
    // way.
    if (linear) {
        s0 -= 0.5f;
        t0 -= 0.5f;
        s1 += 0.5f;
        t1 += 0.5f;
    }
    const int32_t lo[2] = {GSFloatToInt32Floor(s0), GSFloatToInt32Floor(t0)};
    const int32_t hi[2] = {GSFloatToInt32Ceil(s1), GSFloatToInt32Ceil(t1)};
    const CLAMPRegister clamp(CLAMP);
    const uint32_t size[2] = {static_cast<uint32_t>(tex0.TW), static_cast<uint32_t>(tex0.TH)};
    const uint32_t wm[2] = {static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(clamp.WMT)};
    const int32_t minv[2] = {static_cast<int32_t>(clamp.MINU), static_cast<int32_t>(clamp.MINV)};
    const int32_t maxv[2] = {static_cast<int32_t>(clamp.MAXU), static_cast<int32_t>(clamp.MAXV)};
    uint32_t fitted[2];
    for (int a = 0; a < 2; a++) {
        const int32_t mask = size[a] <= 10 ? (1 << size[a]) - 1 : 0;
        int32_t h = 0;
        // Finds the highest texel each wrap mode can reach. When repeating, a negative start wraps
        // round to the far end, so the whole size counts; region repeat combines the MIN mask with
        // the MAX bits.
        switch (wm[a]) {
        case 0: h = lo[a] < 0 ? mask : std::min(hi[a], mask); break;
        case 1: h = std::min(hi[a], mask); break;
        case 2: h = std::min(std::max(hi[a], minv[a]), maxv[a]); break;
        default: h = lo[a] < 0 ? ((mask & minv[a]) | maxv[a]) : (std::min(mask & minv[a], hi[a]) | maxv[a]); break;
        }
        uint32_t n = size[a];
        // Shrinks only when the exponents add up to more than 18. Size 10 with highest texel 200
        // goes to 8, as 200 fits in 256 but not in 128. It stops at 3, and a smaller size keeps
        // its value.
        if (size[0] + size[1] > 18) {
            while (n >= 4 && n - 1 < 31 && static_cast<int64_t>(h) < (int64_t{1} << (n - 1)))
                n--;
            if (n < 4)
                n = std::min<uint32_t>(size[a], 3);
        }
        // Region modes can reach beyond the stated size, so it may grow, up to 10: texel 600 lifts
        // 9 to 10.
        if (wm[a] >= 2)
            while (n <= 9 && static_cast<int64_t>(h) >= (int64_t{1} << n))
                n++;
        fitted[a] = n;
    }
    tex0.TW = fitted[0] > 10 ? 0 : fitted[0];
    tex0.TH = fitted[1] > 10 ? 0 : fitted[1];
    return tex0.u64;
}

// Stores TEX0 for context i and loads the palette if needed. Queued draws, pending uploads and
// memory reads are settled before clut.Load, since the load replaces the palette those draws would
// use.
void GSState::WriteTex0(int i, uint64_t value)
{
    GSDrawContext& c = env.ctxt[i];
    TEX0Register tex0(value);
    GSClut& clut = mem.clut;
    if (IsPaletteFormat(tex0.PSM) && clut.CanLoad(tex0, false)) {
        clut.ClearPendingReload();
        clut.SetPendingTex0(tex0.u64);
        if (!(clut.GetWriteState() & GSClut::kInvalidByDraw))
            ScanQueuedDrawsForClut();
    }
    const TEXCLUTRegister texclut(env.TEXCLUT);
    if (clut.NeedsLoad(tex0, texclut)) {
        for (int32_t d = 0; d < queuedDrawCount; d++) {
            if (indexQueues[d].count == 0)
                continue;
            const GSQueuedDrawView draw = QueuedDrawView(d);
            const PRIMRegister p(draw.env.PRIM);
            const TEX0Register dt(draw.Context().TEX0);
            // One queued draw that samples through a palette, or a CLUT already invalidated by a
            // draw, is enough to flush, so the search ends there.
            if ((p.TME && IsPaletteFormat(dt.PSM)) || (clut.GetWriteState() & GSClut::kInvalidByDraw)) {
                FlushForReason(GSFlushClutChange);
                break;
            }
        }
        FlushPendingTransfer();
        // Compared before Load runs, while the CLUT still reports the earlier base.
        if (tex0.CBP != clut.GetLastCBP())
            clutBaseChanged = 1;
        c.TEX0 = tex0.u64 & ~kCpsmReservedBits;
        const TEX0Register stored(c.TEX0);
        const uint32_t cpsm = static_cast<uint32_t>(stored.CPSM);
        const GSPixelFormatDesc& cf = GSLocalMemory::Format(cpsm);
        if (stored.CSM == 0) {
            // Blocks to read: 4 for a 32-bit palette and 2 for a 16-bit one, halved for 4-bit
            // textures.
            uint32_t n = cf.transferBpp == 16 ? 2 : 4;
            if (GSLocalMemory::Format(static_cast<uint32_t>(stored.PSM)).transferBpp == 4)
                n /= 2;
            for (uint32_t k = 0; k < n; k++) {
                BITBLTBUFRegister b;
                // Block numbers wrap at the end of local memory: 0x3FFF + 1 becomes 0.
                b.SBP = b.DBP = (stored.CBP + k) & 0x3FFF;
                b.SBW = b.DBW = 1;
                b.SPSM = b.DPSM = cpsm;
                OnLocalMemoryRead(b, GSRect{0, 0, cf.blockSize[0], cf.blockSize[1]}, true);
            }
        } else {
            // In the other storage mode the palette is a single row, placed by TEXCLUT.
            BITBLTBUFRegister b;
            b.SBP = b.DBP = stored.CBP;
            b.SBW = b.DBW = texclut.CBW;
            b.SPSM = b.DPSM = cpsm;
            const int32_t cou = static_cast<int32_t>(texclut.COU), cov = static_cast<int32_t>(texclut.COV);
            OnLocalMemoryRead(b, GSRect{cou, cov, cou + cf.paletteSize, cov + 1}, true);
        }
        clut.Load(stored, texclut);
    } else {
        c.TEX0 = tex0.u64 & ~kCpsmReservedBits;
    }
    if (DrawnContextIs(i)) {
        const TEX0Register stored(c.TEX0);
        if (stored.TBP0 != TEX0Register(drawnEnv.ctxt[i].TEX0).TBP0)
            texFlushPending = 0;
        UpdateDirty(kDirtyTex0, c.TEX0, drawnEnv.ctxt[i].TEX0,
                    IsPaletteFormat(stored.PSM) ? kTex0PaletteMask : kTex0DirectMask);
    }
}

// Levels 1 to 3 come from MIPTBP1 and 4 to 6 from MIPTBP2, 20 bits each. Level 5 is the second
// field of MIPTBP2, shifted by 20, and replaces the base and width in the low bits of TEX0.
uint64_t GSState::GetTex0ForMipLevel(int level) const
{
    TEX0Register tex0(context->TEX0);
    if (level == 0)
        return tex0.u64;
    if (level >= 1 && level <= 6) {
        const uint64_t m = level <= 3 ? context->MIPTBP1 : context->MIPTBP2;
        const uint64_t field = (m >> (20 * ((level - 1) % 3))) & 0xFFFFF;
        tex0.u64 = (tex0.u64 & ~uint64_t{0xFFFFF}) | field;
    } else {
        // Other levels keep the base address and are reported once per run; their size is still
        // reduced below.
        static bool reported = false;
        if (!reported) {
            reported = true;
            GSErrorPrintf("GS: Invalid guest lod setting. Please report:");
        }
    }
    const uint32_t l = static_cast<uint32_t>(level);
    // Each level halves the size and stops at one texel: TW 8 at level 3 gives 5, TW 2 gives 0.
    tex0.TH = tex0.TH > l ? tex0.TH - l : 0;
    tex0.TW = tex0.TW > l ? tex0.TW - l : 0;
    return tex0.u64;
}

bool GSState::UsesMipLevels() const
{
    const TEX1Register tex1(context->TEX1);
    // Besides a nonzero top level and one of the mipmap filters, this needs lodMax above zero, so
    // the answer depends on the measured draw and not on registers alone.
    return tex1.MXL != 0 && tex1.MMIN >= 2 && tex1.MMIN <= 5 && vertexTrace.lodMax > 0;
}
