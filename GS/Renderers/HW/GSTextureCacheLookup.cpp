// Source lookup for a draw: a cached source of the same layout, a render or
// depth target that holds the texels (at the texture's base or with the
// texture inside it), or a new source from GS memory; and the lookup for
// depth-format textures.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GSLog.h"
#include "GSRegisterFields.h"
#include "GSState.h"

#include <algorithm>
#include <cstring>

namespace {

using TargetGeometry::Contains;
using TargetGeometry::Fmt;
using TargetGeometry::Meets;

constexpr uint64_t kTex0LayoutBits = 0x3FFFFFFFFull;  // TBP, TBW, PSM, TW, TH

bool TexaApplies(uint32_t psm)
{
    const GSPixelFormatDesc& f = Fmt(psm);
    return f.paletteSize == 0 && (f.formatClass == 1 || f.formatClass == 2);
}

uint32_t Width64(const GSTextureCache::Surface* s) { return std::max<uint32_t>(static_cast<uint32_t>(s->TEX0.TBW), 1); }

// Block of a pixel without the final wrap to 14 bits, counted from bp.
uint32_t UnwrappedBlock(const GSPixelFormatDesc& f, int32_t x, int32_t y, uint32_t bp, uint32_t bw)
{
    const uint32_t b = f.BlockNumber(x, y, bp, bw);
    return b < (bp & ~31u) ? b + kGSBlockCount : b;
}

// CLAMP with both modes REGION_CLAMP from 0 to the given maxima.
uint64_t MakeRegionClamp(int32_t maxU, int32_t maxV)
{
    return 2 | (2 << 2) | (static_cast<uint64_t>(maxU & 0x3FF) << 14) | (static_cast<uint64_t>(maxV & 0x3FF) << 34);
}

bool SameDepthFlag(uint32_t a, uint32_t b) { return (Fmt(a).isDepth != 0) == (Fmt(b).isDepth != 0); }

int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A rectangle grown outward to whole pages of `unit`, each page counted as
// one page of `to` (the same format: plain page alignment).
GSRect AlignToPages(const GSRect& r, const GSPixelFormatDesc& unit, const GSPixelFormatDesc& to)
{
    const int32_t uw = unit.pageSize[0], uh = unit.pageSize[1];
    const int32_t tw = to.pageSize[0], th = to.pageSize[1];
    return {FloorDiv(r.x0, uw) * tw, FloorDiv(r.y0, uh) * th, FloorDiv(r.x1 + uw - 1, uw) * tw,
            FloorDiv(r.y1 + uh - 1, uh) * th};
}
GSRect AlignToPages(const GSRect& r, const GSPixelFormatDesc& f) { return AlignToPages(r, f, f); }

bool ClutMatches(const GSTextureCache::Source* s, uint16_t pal, const uint32_t* clut)
{
    return s->palette && s->palette->entries == pal && clut &&
           std::memcmp(s->palette->clut, clut, pal * sizeof(uint32_t)) == 0;
}

}  // namespace

// What a cached source must match for a draw.
struct GSTextureCache::SourceQuery {
    uint64_t tex0, texa, clamp;
    GSRect area;
    uint64_t region;
    bool beyond;
    uint16_t pal;
    const uint32_t* clut;
    bool clutTexture;
    int32_t lod[2];
};

namespace {

bool CachedSourceMatches(const GSTextureCache::Source* s, const GSTextureCache::SourceQuery& q)
{
    if ((s->TEX0.u64 & kTex0LayoutBits) != (q.tex0 & kTex0LayoutBits))
        return false;
    if (s->fromTarget)
        return true;
    const uint32_t psm = s->Psm();
    if (q.pal) {
        if (q.clutTexture ? !s->paletteTexture : !(s->paletteTexture || ClutMatches(s, q.pal, q.clut)))
            return false;
    } else if (TexaApplies(psm) && (s->TEXA.u64 & kTexaBits) != (q.texa & kTexaBits)) {
        return false;
    }
    if (s->mipRange[0] != q.lod[0] || s->mipRange[1] != q.lod[1])
        return false;
    if (s->region == 0 && !q.beyond)
        return true;
    const GSTextureCache::SourceRegion sr{s->region};
    if (GSWrapClampsBoth(q.clamp) && sr.MinX() == 0 && sr.MinY() == 0) {
        // Clamped both ways: a region from the origin that covers the area.
        const GSRect want = {0, 0, q.area.x1, q.area.y1};
        const GSRect have = s->RegionRect(1 << static_cast<uint32_t>(s->TEX0.TW), 1 << static_cast<uint32_t>(s->TEX0.TH));
        return GSRect{0, 0, std::min(have.x1, want.x1), std::min(have.y1, want.y1)} == want;
    }
    return s->region == q.region;
}

}  // namespace

GSTextureCache::Source* GSTextureCache::FindCachedSource(uint32_t page, const SourceQuery& q)
{
    FastList<Source*>& list = *sourceMap.pageLists[page & (kGSPageCount - 1)];
    for (uint16_t i = list.First(); i; i = list.Next(i)) {
        if (CachedSourceMatches(list[i], q)) {
            list.MoveFront(i);
            return list[i];
        }
    }
    return nullptr;
}

// ---- Target predicates ----

bool GSTextureCache::Target::OverlapsBlocks(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r) const
{
    return RectOverlapsBlockRange(BaseBlock(), UnwrappedEndBlock(), bp, bw, psm, r);
}

bool GSTextureCache::Target::ValidAreaOverlapsBlocks(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r) const
{
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(BaseBlock(), static_cast<uint32_t>(TEX0.TBW), Psm(), valid);
    const uint32_t end = UnwrappedEndBlock();
    return RectOverlapsBlockRange(first, first <= end ? end : end + kGSBlockCount, bp, bw, psm, r);
}

bool GSTextureCache::Target::ContainsRectBlocks(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r) const
{
    if (r.IsEmpty())
        return false;
    const GSPixelFormatDesc& f = Fmt(psm);
    const uint32_t first = UnwrappedBlock(f, r.x0, r.y0, bp, bw);
    uint32_t last = f.BlockNumber(r.x1 - 1, r.y1 - 1, bp, bw);
    if (last < first)
        last += kGSBlockCount;
    return first >= BaseBlock() && last <= UnwrappedEndBlock();
}

bool GSTextureCache::Target::HasValidChannels(uint32_t psm, bool needsColor, bool needsAlpha)
{
    switch (psm) {
    case PSM_P_4: return colorValid && alphaLowValid && alphaHighValid;
    case PSM_P_4HH: return alphaHighValid;
    case PSM_P_8H: return alphaHighValid || alphaLowValid;
    case PSM_P_4HL: return alphaLowValid;
    default: break;
    }
    bool alpha = alphaLowValid || alphaHighValid;
    if (needsAlpha && colorValid && !alpha && (psm & 0xF) == 0 && (Psm() & 0xE) == 0) {
        // A 24-bit target read as 32 bits: its alpha comes from GS memory at
        // the next upload.
        TEX0.PSM = Psm() & ~0xFu;
        alpha = true;
        if (!(dirty.CombinedWriteMask() & 8))
            AddDirtyArea(valid, Psm(), static_cast<uint32_t>(TEX0.TBW), 8, 0);
    }
    return (!needsColor || colorValid) && (!needsAlpha || alpha);
}

// ---- Sources from targets ----

GSTextureCache::Source* GSTextureCache::SourceFromTarget(uint64_t tex0, uint64_t texa, Target* t, bool translated,
                                                         const GSRect& tr, bool attachPalette)
{
    auto* s = new Source;
    s->TEX0 = TEX0Register(tex0);
    s->TEXA = TEXARegister(texa);
    s->texture = t->texture;
    s->shared = 1;
    s->scale = t->scale;
    s->unscaledSize[0] = t->unscaledSize[0];
    s->unscaledSize[1] = t->unscaledSize[1];
    s->fromTarget = 1;
    s->direct = 1;
    s->target = t;
    s->targetTEX0 = t->TEX0.u64;
    s->is32Bit = t->is32Bit;
    s->targetValid = t->valid;
    s->endBlock = t->endBlock;
    if (translated) {
        SourceRegion region;
        region.SetX(tr.x0, std::max(tr.x1, t->valid.x1));
        region.SetY(tr.y0, std::max(tr.y1, t->valid.y1));
        s->region = region.bits;
    }
    if (renderer && renderer->TextureIsDrawTarget(t->BaseBlock(), false)) {
        SetTemporarySource(s);
    } else {
        s->ComputePageRange();
        sourceMap.Add(s);
    }
    if (attachPalette && Fmt(s->Psm()).paletteSize)
        AttachPalette(s, Fmt(s->Psm()).paletteSize, true, true);
    return s;
}

// ---- Depth-format textures ----

GSTextureCache::Source* GSTextureCache::FindDepthSourceForDraw(uint64_t tex0w, uint64_t texaw, uint64_t clamp,
                                                               const GSRect& area, uint64_t frame, const SourceUse& use)
{
    const bool allowColor = use.otherKind, attachPalette = use.attachPalette;
    if (ActiveGSConfig.DepthIsolation)
        return nullptr;
    const TEX0Register TEX0(tex0w);
    const uint32_t psm = static_cast<uint32_t>(TEX0.PSM), tbp = static_cast<uint32_t>(TEX0.TBP0);
    const uint32_t tbw = static_cast<uint32_t>(TEX0.TBW);
    const GSPixelFormatDesc& f = Fmt(psm);
    const SourceRegion region = SourceRegion::FromClamp(tex0w, clamp);
    const int32_t tw = 1 << static_cast<uint32_t>(TEX0.TW), th = 1 << static_cast<uint32_t>(TEX0.TH);
    const bool beyond = region.MaxX() > tw || static_cast<uint32_t>(th) < static_cast<uint32_t>(region.MaxY());
    const uint16_t pal = f.paletteSize;
    GSTexture* clutTexture = memory.clut.CurrentPaletteTexture();
    const bool compareClut = pal == 0 || !clutTexture;
    const uint32_t* clut = memory.clut.Palette32();

    const SourceQuery query = {tex0w, texaw, clamp, area, region.bits, beyond, pal, clut, !compareClut, {0, 0}};
    if (Source* s = FindCachedSource(tbp >> 5, query)) {
        s->UploadArea(area, 0);
        return s;
    }

    const int32_t bw = f.blockSize[0], bh = f.blockSize[1];
    const GSRect B = {area.x0 & ~(bw - 1), area.y0 & ~(bh - 1),
                      std::max((area.x1 + bw / 2) & ~(bw - 1), area.x0 + 1),
                      std::max((area.y1 + bh / 2) & ~(bh - 1), area.y0 + 1)};
    Target* chosen = nullptr;
    bool translated = false;
    GSRect tr = {0, 0, 0, 0};
    FastList<Target*>& depth = targets[1];
    for (uint16_t i = depth.First(); i; i = depth.Next(i)) {
        Target* d = depth[i];
        if (d->used != 1 || !(allowColor || d->dirty.empty()))
            continue;
        if (GSPsmBitsOverlap(tbp, psm, d->BaseBlock(), d->Psm())) {
            if (d->age == 0) {
                chosen = d;
                translated = false;
                break;
            }
            if (d->age == 1) {
                chosen = d;
                translated = false;
            }
        } else if (!chosen && tbp >= d->BaseBlock() && tbp < d->UnwrappedEndBlock() &&
                   CanTranslatePages(tbp, tbw, psm, area, d->BaseBlock(), d->Psm(),
                                     static_cast<uint32_t>(d->TEX0.TBW))) {
            GSRect q = B;
            uint32_t from = tbp;
            if (!SameDepthFlag(psm, d->Psm())) {
                q = AlignToPages(q, f);
                from = tbp & ~31u;
            }
            const GSRect t = TranslateTargetRect(d, from, psm, tbw, q, true);
            if (!t.IsEmpty()) {
                chosen = d;
                translated = true;
                tr = t;
            }
        }
    }

    if (chosen) {
        if (f.transferBpp != 24 && !chosen->alphaLowValid && !chosen->alphaHighValid && !targets[0].empty()) {
            FastList<Target*>& render = targets[0];
            for (uint16_t i = render.First(); i; i = render.Next(i)) {
                Target* k = render[i];
                if (k->age > 1 || k->BaseBlock() != tbp || k->TEX0.TBW != tbw ||
                    !(k->alphaLowValid || k->alphaHighValid))
                    continue;
                const GSRect a = k->dirty.size() == 1
                                     ? k->dirty.front().RectForPsm(static_cast<uint32_t>(k->TEX0.u64), false)
                                     : GSRect{0, 0, 0, 0};
                if (k->dirty.size() == 1 && (((k->dirty.front().writeMask & 7) == 7 && Contains(a, k->valid)) ||
                                             (k->otherKindColor && Contains(a, k->drawn)))) {
                    // Its old texels are no stand-in: the draw waits.
                    if (!k->UploadDirtyAreas(false))
                        return nullptr;
                } else {
                    const bool sameSize = k->unscaledSize[0] == chosen->unscaledSize[0] &&
                                          k->unscaledSize[1] == chosen->unscaledSize[1];
                    if (!(k->colorValid && sameSize)) {
                        if (!sameSize)
                            ResizeTexture(k, k->unscaledSize[0], k->unscaledSize[1], true, false, {0, 0, 0, 0}, false);
                        CopyDepthIntoColourTarget(k, chosen);
                    }
                }
                // The colour target stands in for the depth one only with
                // its colour held (a failed copy leaves it without).
                if (!k->colorValid)
                    break;
                k->ReplaceValidRect({std::min(k->valid.x0, chosen->valid.x0), std::min(k->valid.y0, chosen->valid.y0),
                                     std::max(k->valid.x1, chosen->valid.x1), std::max(k->valid.y1, chosen->valid.y1)});
                translated = false;
                chosen = k;
                break;
            }
        }
        return SourceFromTarget(tex0w, texaw, chosen, translated, tr, attachPalette);
    }

    if (!allowColor)
        return nullptr;
    FastList<Target*>& render = targets[0];
    for (uint16_t i = render.First(); i; i = render.Next(i)) {
        Target* t = render[i];
        if (t->age <= 1 && t->used == 1 && t->dirty.empty() && GSPsmBitsOverlap(tbp, psm, t->BaseBlock(), t->Psm()))
            return SourceFromTarget(tex0w, texaw, t, false, tr, attachPalette);
    }
    SourceUse colourUse = use;
    colourUse.otherKind = false;
    return FindSourceForDraw(tex0w, texaw, clamp, area, nullptr, frame, colourUse);
}

// ---- Colour and palette textures ----

// One colour or palette lookup, as a sequence of steps over the draw's
// texture: a cached source, a colour target at the texture's base or with the
// texture inside it (or its pages preloaded), a depth target, or GS memory.
// The steps share the target chosen so far and the region, which a texture
// inside a target replaces.
struct GSTextureCache::SourceSearch {
    // What the steps decide for one target of the walk.
    enum class Step { Next, Stop };

    // A target of the walk as it was when the walk reached it.
    struct Seen {
        Target* t;
        uint32_t tpsm, tBase;
        const GSPixelFormatDesc& tf;
        int32_t Pg;  // pages across the target's rows
        uint32_t E;  // the format the target's held channels read as
    };

    GSTextureCache& cache;
    TEX0Register TEX0;
    const TEXARegister TEXA;
    const uint64_t tex0w, texaw, clamp;
    const GSRect area;
    const int32_t* const mips;
    const uint64_t frame;
    const SourceUse use;
    const bool possibleShuffle;
    const uint32_t psm, tbp, tbw, TW, TH;
    const GSPixelFormatDesc& f;
    const uint16_t pal;
    GSTexture* const clutTexture;
    const uint32_t* const clut;
    SourceRegion region;
    const int32_t tw, th;
    const uint8_t insideLevel;
    const uint32_t frameBase;
    const bool repeatX, repeatY;
    // The texture's rectangle from the region's origin (O), grown to whole
    // blocks (B), and the pages across its rows (Pt).
    GSRect O{}, B{};
    int32_t Pt = 0;

    // The choice so far.
    Target* candidate = nullptr;
    int32_t xOffset = 0, yOffset = 0;
    bool staleBase = false;
    bool preload = false;  // the candidate's pages (and GS memory) make the texture
    bool haveCandidate = false;
    bool partial = false;  // the candidate covers the texture only partly
    // A target the texture reads could not be brought up to date: no source
    // this draw, its dirty areas kept for the next.
    bool uploadFailed = false;
    int64_t now = 0;       // the draw serial the walk started at

    SourceSearch(GSTextureCache& c, uint64_t tex0, uint64_t texa, uint64_t clampBits, const GSRect& drawArea,
                 const int32_t* levels, uint64_t frameBits, const SourceUse& how)
        : cache(c),
          TEX0(tex0),
          TEXA(texa),
          tex0w(tex0),
          texaw(texa),
          clamp(clampBits),
          area(drawArea),
          mips(levels),
          frame(frameBits),
          use(how),
          possibleShuffle(how.possibleShuffle),
          psm(static_cast<uint32_t>(TEX0.PSM)),
          tbp(static_cast<uint32_t>(TEX0.TBP0)),
          tbw(static_cast<uint32_t>(TEX0.TBW)),
          TW(static_cast<uint32_t>(TEX0.TW)),
          TH(static_cast<uint32_t>(TEX0.TH)),
          f(Fmt(psm)),
          pal(f.paletteSize),
          clutTexture(pal ? c.memory.clut.CurrentPaletteTexture() : nullptr),
          clut(c.memory.clut.Palette32()),
          // Levels the shader blends are read whole, each level at its own
          // size: a source of several levels holds no region.
          region(levels && levels[1] > levels[0] ? SourceRegion{} : SourceRegion::FromClamp(tex0, clampBits)),
          tw(1 << TW),
          th(1 << TH),
          insideLevel(ActiveGSConfig.TextureInsideTargetLevel),
          frameBase(static_cast<uint32_t>(FRAMERegister(frameBits).FBP) * 32),
          repeatX(GSWrapRepeats(CLAMPRegister(clampBits).WMS)),
          repeatY(GSWrapRepeats(CLAMPRegister(clampBits).WMT))
    {}

    Source* Refresh(Source* s);
    Source* ReuseCached();
    bool TargetsMaySupply() const { return !(psm == PSM_P_4 && !ActiveGSConfig.TargetsFor4BitTextures); }
    void MeasureRead();
    void ChooseColourTarget();
    Seen Look(Target* t) const;
    Step ConsiderTarget(Target* t);
    bool WidthsAgree(const Target* t) const { return (t->is32Bit != 0) != (f.transferBpp == 16); }
    bool DirtyAndHoldsTexture(const Seen& s) const;
    bool GrowsAtItsBase(const Seen& s) const;
    bool WalkGrows(Target* t);
    bool DropIfStaleAfterUpload(const Seen& s);
    bool PrepareDirtyTarget(const Seen& s, bool& prepared);
    void ExtendPastValidArea(const Seen& s);
    // The rows from the texture's origin to the end of the repeat period a
    // wrapping read covers (1 << TH, at most 1024, for a repeat; the region's
    // end for a region repeat), no further than GS memory reaches from TBP;
    // 0 for a read inside one period. The device repeats a source at its own
    // size: a target grown short of the period repeats its top rows where GS
    // memory holds other ones.
    int32_t WrappedPeriodRows() const;
    bool StaleByLayout(const Seen& s) const;
    bool DirtyAreaIsRead(const Seen& s) const;
    bool SameShape(const Seen& s) const;
    void BringOverDepthColour(const Seen& s);
    Step TakeTargetAtBase(const Seen& s);
    Step TakeTextureInsideTarget(const Seen& s);
    Source* PreloadCandidatePages();
    Source* DepthTargetSource();
    Source* CreateFromMemory();
};

// A found or preloaded source brought up to date for this draw.
GSTextureCache::Source* GSTextureCache::SourceSearch::Refresh(Source* s)
{
    Target* t = s->target;
    if (!s->paletteTexture && s->fromTarget && t) {
        if (s->direct)
            s->scale = t->scale;
        InheritAlphaRange(s, t, TEXA);
    }
    if (t && s->direct) {
        const GSRect read = {region.HasX() ? region.MinX() : 0, region.HasY() ? region.MinY() : 0, area.x1, area.y1};
        // The shared texture read as current would show its old texels.
        if (t->DirtyUnionOverlaps(read) && !t->UploadDirtyAreas(false)) {
            uploadFailed = true;
            return nullptr;
        }
        if (s->region) {
            SourceRegion r;
            if (t->BaseBlock() == tbp) {
                r.SetX(0, region.HasX() ? region.MaxX() : tw);
                r.SetY(0, region.HasY() ? region.MaxY() : th);
                s->region = r.bits;
            } else if (t->BaseBlock() < tbp) {
                const GSRect at = cache.TranslateTargetRect(t, tbp, psm, tbw, {0, 0, 1, 1}, true);
                const int32_t wx = region.HasX() && region.MaxX() <= tw ? region.MaxX() : tw;
                const int32_t wy = region.HasY() && region.MaxY() <= th ? region.MaxY() : th;
                r.SetX(at.x0, at.x0 + wx);
                r.SetY(at.y0, at.y0 + wy);
                s->region = r.bits;
            }
        }
    }
    if (clutTexture) {
        s->palette.reset();
        s->paletteTexture = clutTexture;
        s->alphaRangeValid = 0;
        s->alphaMin = 0;
        s->alphaMax = 255;
    } else if (s->paletteTexture && !ClutMatches(s, pal, clut)) {
        cache.AttachPalette(s, pal, true, true);
    }
    s->UploadArea(area, 0);
    return s;
}

// Cached sources: the page of the region's origin first, then TBP's. A
// source whose target ends before the texture does is dropped at
// texture-inside-target level 2. Below it, only when the walk will grow
// the target over the rows the draw reads and fill them from GS memory:
// kept, the source would be sampled past its texture's end (undefined on
// OpenGL, 0 on Direct3D 11). A target the walk leaves as it is (the draw's
// own frame) would give the same short source again, made anew each draw.
GSTextureCache::Source* GSTextureCache::SourceSearch::ReuseCached()
{
    const int32_t lod[2] = {mips ? mips[0] : 0, mips ? mips[1] : 0};
    const bool beyond = region.MaxX() > tw || static_cast<uint32_t>(th) < static_cast<uint32_t>(region.MaxY());
    const SourceQuery query = {tex0w, texaw, clamp, area, region.bits, beyond, pal, clut, clutTexture != nullptr,
                               {lod[0], lod[1]}};
    Source* found = nullptr;
    if (region.MinX() || region.MinY()) {
        const uint32_t page = f.BlockNumber(region.MinX(), region.MinY(), tbp, tbw) >> 5;
        if (page != (tbp >> 5))
            found = cache.FindCachedSource(page, query);
    }
    if (!found)
        found = cache.FindCachedSource(tbp >> 5, query);
    if (!found)
        return nullptr;
    Target* t = found->target;
    if (t && GSLocalMemory::LastBlockOfRectUnwrapped(tbp, tbw, psm, area) > t->UnwrappedEndBlock() &&
        (insideLevel >= 2 || WalkGrows(t))) {
        cache.RemoveSource(found);
        return nullptr;
    }
    return Refresh(found);
}

// O, B and Pt of this read.
void GSTextureCache::SourceSearch::MeasureRead()
{
    O = {region.HasX() ? region.MinX() : 0, region.HasY() ? region.MinY() : 0, area.x1, area.y1};
    const int32_t bw = f.blockSize[0], bh = f.blockSize[1];
    B = {O.x0 & ~(bw - 1), O.y0 & ~(bh - 1), std::max((O.x1 + bw / 2) & ~(bw - 1), O.x0 + 1),
         std::max((O.y1 + bh / 2) & ~(bh - 1), O.y0 + 1)};
    Pt = std::max<int32_t>(static_cast<int32_t>(tbw) * 64, 64) / f.pageSize[0];
}

// The walk of the colour targets, newest use first wins.
void GSTextureCache::SourceSearch::ChooseColourTarget()
{
    MeasureRead();
    now = GSState::drawSerial;

    FastList<Target*>& list = cache.targets[0];
    for (uint16_t i = list.First(); i;) {
        const uint16_t next = list.Next(i);
        Target* t = list[i];
        i = next;
        if (ConsiderTarget(t) == Step::Stop || uploadFailed)
            break;
    }
}

GSTextureCache::SourceSearch::Seen GSTextureCache::SourceSearch::Look(Target* t) const
{
    const uint32_t tpsm = t->Psm();
    const GSPixelFormatDesc& tf = Fmt(tpsm);
    const int32_t Pg = std::max<int32_t>(static_cast<int32_t>(t->TEX0.TBW) * 64, 64) / tf.pageSize[0];
    const uint32_t E = (t->alphaLowValid || t->alphaHighValid) ? (tpsm & ~1u) : (tpsm == PSM_C_32 ? PSM_C_24 : tpsm);
    return {t, tpsm, t->BaseBlock(), tf, Pg, E};
}

// A dirty target the texture lies in, of the texture's page width: the walk
// uploads and grows it.
bool GSTextureCache::SourceSearch::DirtyAndHoldsTexture(const Seen& s) const
{
    const bool compatible = GSPsmReusable(psm, s.E) || (s.E == PSM_C_32 && possibleShuffle && f.bpp == 16);
    const bool inside = tbp >= s.tBase && tbp < s.t->UnwrappedEndBlock();
    return compatible && inside && !s.t->dirty.empty() && s.Pg == Pt;
}

// A clean target at the texture's base in its layout, not the draw's frame:
// the walk grows it over what the draw reads past its valid area.
bool GSTextureCache::SourceSearch::GrowsAtItsBase(const Seen& s) const
{
    return !possibleShuffle && s.t->dirty.empty() && s.tBase != frameBase && s.tBase == tbp &&
           GSPsmSameLayout(psm, s.tpsm) && s.Pg == Pt && WidthsAgree(s.t) && !partial &&
           s.t->OverlapsBlocks(tbp, tbw, psm, O);
}

// Whether the walk will grow the target over the rows this draw reads.
bool GSTextureCache::SourceSearch::WalkGrows(Target* t)
{
    MeasureRead();
    const Seen s = Look(t);
    if (DirtyAndHoldsTexture(s))
        return !possibleShuffle && GSPsmSameLayout(psm, s.tpsm) && WidthsAgree(t);
    return GrowsAtItsBase(s);
}

GSTextureCache::SourceSearch::Step GSTextureCache::SourceSearch::ConsiderTarget(Target* t)
{
    if (t->used != 1 || !t->OverlapsBlocks(tbp, tbw, psm, B))
        return Step::Next;
    if (haveCandidate && static_cast<uint64_t>(now - candidate->lastDraw) < static_cast<uint64_t>(now - t->lastDraw))
        return Step::Next;
    if ((tbp & 31) && (tbp & 31) != (t->BaseBlock() & 31))
        return Step::Next;
    const Seen s = Look(t);

    if (DropIfStaleAfterUpload(s))
        return Step::Next;

    bool prepared = t->dirty.empty();
    if (DirtyAndHoldsTexture(s)) {
        if (!PrepareDirtyTarget(s, prepared))
            return Step::Next;
    } else if (GrowsAtItsBase(s)) {
        ExtendPastValidArea(s);
    }

    if (StaleByLayout(s)) {
        cache.RemoveTarget(t);
        return Step::Next;
    }

    const bool dirtyHit = prepared || DirtyAreaIsRead(s);
    if (!prepared && dirtyHit && (psm == PSM_P_8 || psm == PSM_P_4))
        return Step::Next;

    const bool channelsClean = !(t->dirty.CombinedWriteMask() & GSPsmChannelBits(psm));
    const bool sameShape = SameShape(s);
    BringOverDepthColour(s);

    if ((sameShape || prepared || channelsClean || !dirtyHit) && GSPsmBitsOverlap(tbp, psm, s.tBase, s.E))
        return TakeTargetAtBase(s);
    return TakeTextureInsideTarget(s);
}

// Stale after an upload of this layout in the newest draw: the target goes.
bool GSTextureCache::SourceSearch::DropIfStaleAfterUpload(const Seen& s)
{
    Target* t = s.t;
    if (!(!(t->dirty.empty() && t->ValidAreaOverlapsBlocks(tbp, tbw, psm, O)) && s.tBase == tbp &&
          GSPsmChannelBits(psm) == GSPsmChannelBits(s.tpsm) && !possibleShuffle && !(f.bpp == 16 && s.tf.bpp == 32) &&
          s.Pg != Pt && cache.renderer))
        return false;
    const std::vector<GSTransferRecord>* transfers = cache.renderer->RecentTransfers();
    const GSRect u = t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), t->unscaledSize[0], t->unscaledSize[1]);
    if (!transfers || transfers->empty() || u == t->valid)
        return false;
    bool stale = false;
    const int64_t newest = transfers->back().drawSerial;
    for (auto it = transfers->rbegin(); it != transfers->rend() && it->drawSerial == newest; ++it)
        stale |= it->bitbltbuf.DBP == tbp && GSPsmSameLayout(static_cast<uint32_t>(it->bitbltbuf.DPSM), psm) &&
                 Contains(it->rect, O);
    if (!stale)
        return false;
    cache.RemoveTarget(t);
    return true;
}

// A dirty target the texture lies in: the part the draw reads is uploaded,
// and the target grows toward it. False: the target was dropped.
bool GSTextureCache::SourceSearch::PrepareDirtyTarget(const Seen& s, bool& prepared)
{
    Target* t = s.t;
    const uint32_t tBase = s.tBase, tpsm = s.tpsm;
    const uint32_t targetWidth = static_cast<uint32_t>(t->TEX0.TBW);
    const bool widthsAgree = WidthsAgree(t);
    GSRect R = O;
    if (use.linear) {
        R.x1--;
        R.y1--;
    }
    // An empty translation leaves nothing to walk or grow: only
    // the upload test runs, and it finds nothing to upload.
    bool translated = true;
    if (tbp > tBase) {
        if (!CanTranslatePages(tbp, tbw, psm, R, tBase, tpsm, targetWidth)) {
            const TranslationMemoValue v =
                cache.TranslateRectMemoised({psm & 0x3F, tbp, tbw & 0x3F, R, tpsm, tBase, targetWidth, t->valid});
            if (v.found)
                R = v.rect;
        } else if (!SameDepthFlag(psm, tpsm)) {
            // Depth and colour swizzle blocks differently inside a
            // page: only whole pages translate.
            R = cache.TranslateTargetRect(t, tbp & ~31u, psm, tbw, AlignToPages(R, s.tf, f), true);
            translated = !R.IsEmpty();
        } else {
            R = cache.TranslateTargetRect(t, tbp, psm, tbw, R, true);
            translated = !R.IsEmpty();
        }
    }
    bool partlyDirty = false;
    prepared = translated;
    bool dropped = false;
    for (size_t k = 0; translated && k < t->dirty.size(); k++) {
        const GSRect all = {0, 0, 1 << 16, 1 << 16};
        const GSRect d = t->dirty.RectForPsmAt(k, static_cast<uint32_t>(t->TEX0.u64), all, true);
        if (!Meets(d, R))
            continue;
        // Only a write over everything the target holds leaves it nothing
        // GS memory lacks; a part of it goes up with the dirty areas. The
        // pixels written decide, not their blocks: a write that starts
        // inside a block leaves the drawn pixels before it only in the
        // target.
        const GSRect written = t->dirty.RectForPsmAt(k, static_cast<uint32_t>(t->TEX0.u64), all, false);
        if (Contains(written, t->valid) && t->dirty.CombinedWriteMask() == GSPsmChannelBits(tpsm)) {
            dropped = true;
        } else {
            partlyDirty = !Contains(d, R) || R == d;
            prepared = false;
        }
        break;
    }
    if (dropped) {
        cache.RemoveTarget(t);
        return false;
    }
    if (translated && !possibleShuffle && GSPsmSameLayout(psm, tpsm) && widthsAgree) {
        // Grow toward what the draw reads. A repeating axis stops at the
        // buffer width across and at twice the valid rows down, or at the
        // end of the period a read that wraps covers.
        int32_t right = R.x1, bottom = R.y1;
        if (repeatX)
            right = std::min(right, static_cast<int32_t>(targetWidth) * 64);
        if (repeatY && bottom > 2 * t->valid.y1) {
            const int32_t known = targetWidth != tbw
                                      ? 2 * t->valid.y1
                                      : t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), R.x1, R.y1).y1;
            // The texture's origin in the target's rows: the period ends
            // that far below it.
            const int32_t origin = tbp > tBase ? cache.TranslateTargetRect(t, tbp, psm, tbw, {0, 0, 1, 1}, true).y0 : 0;
            const int32_t period = WrappedPeriodRows();
            bottom = std::min(std::max({known, 2 * t->valid.y1, period ? origin + period : 0}), bottom);
        }
        if (t->OverlapsBlocks(tbp, tbw, psm, R))
            cache.GrowTargetToRect(t, {R.x0, R.y0, right, bottom}, tbp, psm, tbw);
    }
    if (t->DirtyUnionOverlaps(R) &&
        ((t->dirty.CombinedWriteMask() & GSPsmChannelBits(psm)) != GSPsmChannelBits(psm) || partlyDirty)) {
        if (!t->UploadDirtyAreas(false)) {
            uploadFailed = true;
            return false;
        }
        prepared = true;
    }
    return true;
}

// The draw reads past what a clean target at its base holds: that part comes
// from GS memory.
void GSTextureCache::SourceSearch::ExtendPastValidArea(const Seen& s)
{
    Target* t = s.t;
    const uint32_t targetWidth = static_cast<uint32_t>(t->TEX0.TBW);
    const GSRect V = t->valid;
    const uint32_t channels = (use.needsColor ? 7u : 0u) | (use.needsAlpha ? 8u : 0u);
    if (f.bpp == s.tf.bpp && !Contains(V, B) && channels) {
        if (B.x1 > V.x1)
            t->AddDirtyArea({V.x1, V.y0, B.x1, std::max(V.y1, B.y1)}, s.tpsm, static_cast<uint32_t>(t->TEX0.TBW),
                            channels, 0);
        if (B.y1 > V.y1)
            t->AddDirtyArea({V.x0, V.y1, std::max(V.x1, B.x1), B.y1}, s.tpsm, static_cast<uint32_t>(t->TEX0.TBW),
                            channels, 0);
    }
    GSRect grow = O;
    if (repeatX)
        grow.x1 = std::min(grow.x1, static_cast<int32_t>(targetWidth) * 64);
    if (repeatY)
        grow.y1 = std::min(grow.y1, std::max(2 * V.y1, WrappedPeriodRows()));
    if (Contains(V, grow))
        return;
    cache.GrowTargetToRect(t, grow, tbp, psm, tbw);
    // A read that still passes the texture's own rows or columns (the growth
    // stopped short or declined an overshoot) would sample it at its edge
    // (the device clamps there, the GS at 2^TW and 2^TH): the texture takes
    // the rest of the read, and what it gains comes from GS memory in every
    // channel, as it now holds it for later draws too. That is the whole
    // read: the columns left of the valid area and the rows above it are no
    // more the texture's than those below.
    const int32_t w = std::max(grow.x1, t->unscaledSize[0]), h = std::max(grow.y1, t->unscaledSize[1]);
    if (f.bpp != s.tf.bpp || !channels || (w == t->unscaledSize[0] && h == t->unscaledSize[1]))
        return;
    if (!cache.ResizeTexture(t, w, h, true, false, {0, 0, 0, 0}, false))
        return;
    cache.RecordTargetHeight(tbp, tbw, psm, w, h, true);
    t->ExtendValidRect({std::min(V.x0, grow.x0), std::min(V.y0, grow.y0), std::max(V.x1, grow.x1),
                        std::max(V.y1, grow.y1)},
                       true);
    t->MarkNewlyValidDirty(V);
}

int32_t GSTextureCache::SourceSearch::WrappedPeriodRows() const
{
    const CLAMPRegister c(clamp);
    const bool region = c.WMT == kWrapRegionRepeat;
    const int32_t first = region ? static_cast<int32_t>(c.MAXV) : 0;
    const int32_t end = region ? static_cast<int32_t>(c.MAXV | c.MINV) + 1 : 1 << std::min<uint32_t>(TH, 10);
    if (area.y0 > first || area.y1 < end)
        return 0;
    const int32_t pageRows = (static_cast<int32_t>(kGSPageCount) - static_cast<int32_t>(tbp >> 5)) /
                             static_cast<int32_t>(std::max<uint32_t>(tbw, 1));
    return std::min(end, std::max(pageRows, 0) * f.pageSize[1]);
}

// Stale by layout: a buffer of another width whose pages this texture
// reaches past the target's row.
bool GSTextureCache::SourceSearch::StaleByLayout(const Seen& s) const
{
    Target* t = s.t;
    const uint32_t tBase = s.tBase;
    if (!(!possibleShuffle && tBase < tbp && tBase != frameBase && t->OverlapsBlocks(tbp, tbw, psm, O) &&
          GSPsmChannelBits(psm) == GSPsmChannelBits(s.tpsm) && s.Pg != Pt))
        return false;
    const int32_t pw = f.pageSize[0], ph = f.pageSize[1];
    const int32_t k = static_cast<int32_t>((tbp - tBase) >> 5) + O.x0 / pw +
                      (O.y0 / ph) * static_cast<int32_t>(std::max<uint32_t>(tbw, 1));
    const int32_t pg = std::max(static_cast<int32_t>(t->TEX0.TBW) * 64 / s.tf.pageSize[0], 1);
    if (pg >= std::max(static_cast<int32_t>(tbw) * 64 / pw, 1) + k % pg)
        return false;
    GSRect q = O;
    if (use.linear) {
        q.x1--;
        q.y1--;
    }
    return !q.IsEmpty() && tBase < GSLocalMemory::FirstBlockOfRect(tbp, tbw, psm, q) &&
           GSLocalMemory::LastBlockOfRect(tbp, tbw, psm, q) < t->endBlock;
}

// Whether the target's dirty area reaches the blocks the texture reads.
bool GSTextureCache::SourceSearch::DirtyAreaIsRead(const Seen& s) const
{
    Target* t = s.t;
    const GSRect u = t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), t->unscaledSize[0], t->unscaledSize[1]);
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(s.tBase, static_cast<uint32_t>(t->TEX0.TBW), s.tpsm, u);
    const uint32_t last =
        GSLocalMemory::LastBlockOfRectUnwrapped(s.tBase, static_cast<uint32_t>(t->TEX0.TBW), s.tpsm, u);
    return !u.IsEmpty() && RectOverlapsBlockRange(first, last, tbp, tbw, psm, B);
}

// Whether the texture has the target's layout and row width (or a shuffle
// reads it as such).
bool GSTextureCache::SourceSearch::SameShape(const Seen& s) const
{
    Target* t = s.t;
    const bool shuffleRule = (tbw == t->TEX0.TBW || tbw < 3 || tbw == 2 * t->TEX0.TBW) && s.tf.bpp == 32;
    if (GSPsmSameLayout(psm, s.E) && tbw == t->TEX0.TBW)
        return true;
    if (GSPsmSameLayout(psm, s.E) && tbw <= 1)
        return O.y1 < f.pageSize[1] || (possibleShuffle && shuffleRule);
    return possibleShuffle && shuffleRule;
}

// Colour bits the depth target at this base holds come over before the
// target is sampled.
void GSTextureCache::SourceSearch::BringOverDepthColour(const Seen& s)
{
    Target* t = s.t;
    if (!t->otherKindColor || t->colorValid)
        return;
    const bool anyAlpha = t->alphaLowValid || t->alphaHighValid;
    const bool indexed = psm == PSM_P_8 || psm == PSM_P_4;
    const bool alphaSuits =
        f.transferBpp >= 16 ? !(use.needsAlpha && !anyAlpha) && (indexed || use.needsColor) : indexed && anyAlpha;
    if (!alphaSuits)
        return;
    FastList<Target*>& depth = cache.targets[1];
    for (uint16_t j = depth.First(); j; j = depth.Next(j)) {
        Target* d = depth[j];
        if (d->BaseBlock() != s.tBase || !d->colorValid || d->DirtyUnionOverlaps(B))
            continue;
        if (!cache.CopyDepthIntoColourTarget(t, d))
            GSDevWarningPrintf("Failed to update dst matched texture");
        t->colorValid = 1;
        t->TEX0 = d->TEX0;
        break;
    }
}

// A target that holds the texture at its base.
GSTextureCache::SourceSearch::Step GSTextureCache::SourceSearch::TakeTargetAtBase(const Seen& s)
{
    Target* t = s.t;
    const GSPixelFormatDesc& tf = s.tf;
    bool ok = !(haveCandidate && (t->TEX0.TBW != tbw || s.tpsm != psm));
    if (f.transferBpp < 9 && !possibleShuffle && f.bpp == 32 && t->TEX0.TBW != tbw)
        ok = ok && (t->valid.x1 == static_cast<int32_t>(tbw) * 64 || area.y1 <= f.pageSize[1]);
    if (!ok)
        return Step::Next;
    if (psm == PSM_P_4 || (psm == PSM_P_8H && tf.bpp == 16)) {
        // Not samplable from the target: the drawn part goes back
        // to GS memory and the texture comes from there. The
        // 32-bit readback takes corrected alpha back itself; the
        // 16-bit one keeps only its top bit, so that needs the
        // redraw first.
        if (tf.bpp == 16 && !t->drawn.IsEmpty())
            t->RemoveRtaCorrection();
        cache.ReadDrawnToMemory(t);
        return Step::Next;
    }
    if (!possibleShuffle && !t->ValidAreaOverlapsBlocks(tbp, tbw, psm, area)) {
        staleBase = true;
        return Step::Next;
    }
    if (!t->HasValidChannels(psm, use.needsColor, use.needsAlpha) && !(possibleShuffle && f.bpp == 16 && tf.bpp == 32))
        return Step::Next;
    // A texture of another width than the target reaches pages
    // the target's rows do not hold in its layout.
    const uint32_t ttbw = static_cast<uint32_t>(t->TEX0.TBW);
    const bool needsPages =
        !possibleShuffle && ActiveGSConfig.PreloadMismatchedWidths && tbw >= 2 && psm == s.tpsm && tbw != ttbw &&
        (area.x1 > static_cast<int32_t>(ttbw) * 64 || (area.y1 + f.pageSize[1] - 1) / f.pageSize[1] >= 2);
    candidate = t;
    haveCandidate = true;
    partial = false;
    xOffset = yOffset = 0;
    if (insideLevel < 2 || GSLocalMemory::LastBlockOfRectUnwrapped(tbp, tbw, psm, O) <= t->UnwrappedEndBlock()) {
        preload = needsPages;
        return Step::Stop;
    }
    return Step::Next;
}

// The texture inside the target at an offset.
GSTextureCache::SourceSearch::Step GSTextureCache::SourceSearch::TakeTextureInsideTarget(const Seen& s)
{
    Target* t = s.t;
    const GSPixelFormatDesc& tf = s.tf;
    const uint32_t tpsm = s.tpsm, tBase = s.tBase;
    const bool needsColor = use.needsColor, needsAlpha = use.needsAlpha;
    const int32_t bw = f.blockSize[0], bh = f.blockSize[1];
    const uint32_t ceBpp = Fmt((psm & 0x30) == 0x30 ? psm & ~0x30u : psm).bpp;
    if (insideLevel == 0 || (ceBpp < 16 && !(ceBpp == 8 && tf.bpp >= 16)) || t->age > 1 ||
        (haveCandidate && t->lastDraw <= candidate->lastDraw))
        return Step::Next;
    if (f.bpp == tf.bpp && tbw != Width64(t) && B.Height() > f.pageSize[1])
        return Step::Next;
    if (!possibleShuffle && (f.bpp > tf.bpp ? f.bpp - tf.bpp : tf.bpp - f.bpp) == 16)
        return Step::Next;
    // A texture whose blocks wrap past the end of memory into a
    // target that wraps too is compared in the target's unwrapped range.
    const uint32_t at =
        GSLocalMemory::LastBlockOfRect(tbp, tbw, psm, area) < tBase && t->UnwrappedEndBlock() >= kGSBlockCount + 1
            ? tbp + kGSBlockCount
            : tbp;
    const uint32_t column = at > tBase ? ((at - tBase) >> 5) % Width64(t) : 0;
    const uint32_t pagesAcross = static_cast<uint32_t>((B.x1 + f.pageSize[0] - 1) / f.pageSize[0]);
    if (ceBpp == 16 && tf.bpp == 32 && tbw != 1 &&
        (t->TEX0.TBW < column + pagesAcross || (t->TEX0.TBW != tbw && B.y1 > f.pageSize[1])))
        return Step::Next;
    if (!possibleShuffle) {
        if (f.transferBpp <= 8 && GSPsmChannelBits(tpsm) != 15)
            return Step::Next;
        const uint32_t w = f.bpp == 32 ? tbw : (tbw + 1) / 2;
        if (!(tf.bpp == 16 && f.bpp >= 16) && (B.y1 > f.pageSize[1] || t->TEX0.TBW < w) && w != Width64(t))
            return Step::Next;
        if (f.bpp <= 8 && tbw == 1)
            return Step::Next;
        if ((psm & 7) == 2 && (tpsm & 0xE) == 0)
            return Step::Next;
    }
    const bool shuffleChannels = possibleShuffle && (psm & 7) == 2 && tf.bpp == 32;
    // A shuffle reads a 16-bit texture as the 32-bit pixels of the
    // target: the rectangle in that layout is half as tall (or wide).
    GSRect shuffleRect = B;
    uint32_t layoutPsm = psm;
    if (possibleShuffle && (psm & 7) == 2 && (tpsm & 0xE) == 0) {
        if (tbw != 2 * Width64(t)) {
            shuffleRect.y0 /= 2;
            shuffleRect.y1 /= 2;
        } else {
            shuffleRect.x0 /= 2;
            shuffleRect.x1 /= 2;
        }
        layoutPsm = tpsm;
    }
    const GSPixelFormatDesc& lf = Fmt(layoutPsm);
    if (tBase >= at) {
        // The texture starts at or before the target.
        const uint32_t tbw1 = std::max<uint32_t>(tbw, 1);
        const int32_t pw = lf.pageSize[0], ph = lf.pageSize[1];
        const bool pageAligned = region.HasX() && region.HasY() && region.MinX() % pw == 0 && region.MinY() % ph == 0;
        const uint32_t b0 = lf.BlockNumber(region.MinX(), region.MinY(), tbp, tbw);
        if (tbp < tBase && pageAligned &&
            (b0 == tBase ||
             (b0 > tBase && tbw1 >= ((b0 - tBase) >> 5) % tbw1 + static_cast<uint32_t>(shuffleRect.Width() / pw)))) {
            // The region's origin lies on a page of the target.
            if (!(t->HasValidChannels(psm, needsColor, needsAlpha) || shuffleChannels))
                return Step::Next;
            const uint32_t pages = (b0 - tBase) >> 5;
            candidate = t;
            haveCandidate = true;
            partial = false;
            xOffset = static_cast<int32_t>(pages % tbw1) * pw - region.MinX();
            yOffset = static_cast<int32_t>(pages / tbw1) * ph - region.MinY();
            if (frameBase == tbp) {
                if (cache.renderer)
                    cache.renderer->ShiftDrawBuffers(static_cast<int32_t>((tBase - frameBase) >> 5), xOffset, yOffset);
                return Step::Stop;
            }
            if (possibleShuffle && tBase == frameBase)
                return Step::Stop;
            return Step::Next;
        }
        // The texture covers the target only partly: at level 2 the
        // first such target is completed from GS memory page by page.
        if (insideLevel >= 2 && !partial) {
            partial = true;
            haveCandidate = false;
            candidate = t;
            xOffset = yOffset = 0;
            if (possibleShuffle && tBase == frameBase)
                return Step::Stop;
            return Step::Next;
        }
        // Otherwise only when the sampled texels lie inside the target.
        const GSRect A = {(area.x0 + bw - 1) & ~(bw - 1), (area.y0 + bh - 1) & ~(bh - 1), area.x1 & ~(bw - 1),
                          area.y1 & ~(bh - 1)};
        if (t->TEX0.TBW != tbw || f.bpp != tf.bpp || !t->ContainsRectBlocks(tbp, tbw, psm, A) ||
            !t->HasValidChannels(psm, needsColor, needsAlpha))
            return Step::Next;
        const GSRect q = cache.TranslateTargetRect(t, tbp, psm, tbw, B, true);
        if (q.IsEmpty())
            return Step::Next;
        region = SourceRegion::FromClamp(tex0w, MakeRegionClamp(std::min(1 << TW, 1022), std::min(1 << TH, 1022)));
        candidate = t;
        haveCandidate = true;
        partial = false;
        xOffset = q.x0;
        yOffset = q.y0;
        return Step::Next;
    }
    if (!possibleShuffle && !t->ContainsRectBlocks(at, tbw, psm, B))
        return Step::Next;
    if (region.bits == 0 && f.bpp == 32 && static_cast<int32_t>(Width64(t) - column) < (B.Width() + 63) / 64)
        return Step::Next;
    int32_t ox = 0, oy = 0;
    bool accepted = false;
    const GSRect Q = ((psm & 7) == 2 || tf.bpp == ceBpp) ? shuffleRect : B;
    if (CanTranslatePages(at, tbw, layoutPsm, Q, tBase, tpsm, Width64(t))) {
        GSRect q;
        GSRect from = Q;
        if (!SameDepthFlag(layoutPsm, tpsm)) {
            // Depth and colour swizzle blocks differently inside a
            // page: only whole pages translate.
            from = AlignToPages(Q, tf);
            q = cache.TranslateTargetRect(t, at & ~31u, layoutPsm, tbw, from, true);
        } else {
            q = cache.TranslatePages(tBase, t->endBlock, Width64(t), tpsm, t->valid, at, layoutPsm, tbw, Q, true);
        }
        ox = q.x0 - from.x0;
        oy = q.y0 - from.y0;
        const GSRect placed = {ox, oy, q.x1, q.y1};
        const GSRect v = {t->valid.x0, t->valid.y0 - 1, t->valid.x1, t->valid.y1 - 1};
        accepted = !q.IsEmpty() && Meets(placed, v) &&
                   !(t->DirtyUnionOverlaps(placed) &&
                     Contains(t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), q.x1, q.y1), placed));
    } else {
        // The translation compares wrapped block numbers, so a texture
        // in the wrapped part of a target needs no second try at
        // TBP + 0x4000.
        const TranslationMemoValue v = cache.TranslateRectIntoTarget(at, tbw, layoutPsm, Q, t);
        accepted = v.found;
        ox = v.rect.x0;
        oy = v.rect.y0;
    }
    if (!accepted ||
        !(t->HasValidChannels(psm, needsColor, needsAlpha) || (possibleShuffle && (psm & 7) == 2 && tf.bpp == 32)))
        return Step::Next;
    candidate = t;
    haveCandidate = true;
    partial = false;
    xOffset = ox;
    yOffset = oy;
    if (possibleShuffle && tBase == frameBase)
        return Step::Stop;
    return Step::Next;
}

// Page preload: the candidate's pages and, with the page-fill setting, GS
// memory assembled into one texture.
GSTextureCache::Source* GSTextureCache::SourceSearch::PreloadCandidatePages()
{
    preload = candidate && (preload || (partial && !haveCandidate));
    if (!preload)
        return nullptr;
    Source* p = cache.PreloadTargetPages(TEX0.u64, texaw, region, candidate->scale);
    return p ? Refresh(p) : nullptr;
}

// With no colour target, a depth target whose blocks hold the texture.
GSTextureCache::Source* GSTextureCache::SourceSearch::DepthTargetSource()
{
    if (candidate || ActiveGSConfig.DepthIsolation || !use.otherKind || staleBase)
        return nullptr;
    SourceUse depthUse = use;
    depthUse.otherKind = false;
    FastList<Target*>& depth = cache.targets[1];
    for (uint16_t i = depth.First(); i; i = depth.Next(i)) {
        Target* d = depth[i];
        if (d->age > 1 || d->used != 1 || !d->dirty.empty() || !GSPsmSharesBits(psm, d->Psm()))
            continue;
        const uint32_t first = UnwrappedBlock(f, B.x0, B.y0, tbp, tbw);
        uint32_t last = f.BlockNumber(B.x1 - 1, B.y1 - 1, tbp, tbw);
        if (last < first)
            last += kGSBlockCount;
        const bool inside = first >= d->BaseBlock() && last <= d->UnwrappedEndBlock();
        if (!inside || (tbp & 31) != (d->BaseBlock() & 31)) {
            // Past the target's end, or from another block of its page (the
            // texture's pages straddle the target's): no rectangle of the
            // target holds the texture.
            if (last >= d->BaseBlock() && first <= d->UnwrappedEndBlock())
                cache.ReadDrawnToMemory(d);
            continue;
        }
        // The index byte or nibble of a 32-bit palette format is the top of
        // a word, which a 16-bit target holds as two depth values of its own.
        const bool indexOverHalfWords = f.paletteSize != 0 && f.bpp == 32 && Fmt(d->Psm()).bpp == 16;
        Source* s = nullptr;
        if (f.bpp >= 9 && !indexOverHalfWords) {
            TEX0Register z = TEX0;
            z.PSM = psm | 0x30;
            depthUse.attachPalette = false;
            s = cache.FindDepthSourceForDraw(z.u64, texaw, clamp, B, frame, depthUse);
        } else {
            // An 8- or 4-bit texel is part of a word at other coordinates:
            // the raw reads of depth bits give none of it. A channel
            // shuffle's fetch takes its byte by the colour layout's blocks,
            // which a depth format does not share, so it too reads memory.
            cache.ReadDrawnToMemory(d);
            continue;
        }
        if (s) {
            // The formats indexing by a byte or nibble of the word.
            if (pal && f.bpp == 32)
                cache.AttachPalette(s, pal, true, true);
            return s;
        }
    }
    return nullptr;
}

// Creation from GS memory, or from the chosen target at its offset.
GSTextureCache::Source* GSTextureCache::SourceSearch::CreateFromMemory()
{
    GSRect createArea = area;
    SourceRegion createRegion = region;
    if (possibleShuffle && !candidate && f.bpp == 16) {
        // A 16-bit shuffle reads the 32-bit pixels as pairs.
        const FRAMERegister fr(frame);
        const uint32_t fbw = static_cast<uint32_t>(fr.FBW);
        const bool halveY = fbw == tbw && fbw < 15;
        if (halveY) {
            createArea.y0 /= 2;
            createArea.y1 /= 2;
            if (createRegion.HasY())
                createRegion.SetY(createRegion.MinY() / 2, createRegion.MaxY() / 2);
        } else {
            createArea.x0 /= 2;
            createArea.x1 /= 2;
            if (createRegion.HasX())
                createRegion.SetX(createRegion.MinX() / 2, createRegion.MaxX() / 2);
        }
        if (tbp != frameBase) {
            TEX0.PSM = PSM_C_32;
        } else {
            // The shuffle reads its own frame buffer: a C_32 target for it,
            // preloaded from GS memory, is what it samples.
            TEX0Register layout;
            layout.TBP0 = tbp;
            layout.TBW = fbw < 15 ? fbw : fbw / 2;
            layout.PSM = PSM_C_32;
            const int32_t size[2] = {createArea.x1, createArea.y1};
            candidate = cache.CreateTargetForDraw(static_cast<uint32_t>(layout.u64), size, size,
                                                  cache.renderer ? cache.renderer->UpscaleFactor() : 1.0f,
                                                  f.isDepth ? 1 : 0, true, 0, false, true, true, createArea, nullptr);
        }
    }
    Source* s = cache.CreateSource(TEX0.u64, texaw, clamp, candidate, xOffset, yOffset, mips, &createArea, clutTexture,
                                   createRegion, staleBase && psm != PSM_P_8);
    if (!s)
        return nullptr;
    s->UploadArea(area, 0);
    return s;
}

GSTextureCache::Source* GSTextureCache::FindSourceForDraw(uint64_t tex0w, uint64_t texaw, uint64_t clamp,
                                                          const GSRect& area, const int32_t* mips, uint64_t frame,
                                                          const SourceUse& use)
{
    SourceSearch search(*this, tex0w, texaw, clamp, area, mips, frame, use);
    if ((search.TW >= 11 && !search.region.HasX()) || (search.TH >= 11 && !search.region.HasY()))
        return nullptr;
    if (search.tbw > 32 && !GSPsmIsValid(search.psm))
        return CreateSource(tex0w, texaw, clamp, nullptr, 0, 0, nullptr, nullptr, nullptr, {}, true);
    if (Source* s = search.ReuseCached())
        return s;
    if (search.uploadFailed)
        return nullptr;
    if (search.TargetsMaySupply()) {
        search.ChooseColourTarget();
        if (search.uploadFailed)
            return nullptr;
        if (Source* p = search.PreloadCandidatePages())
            return p;
        if (search.uploadFailed)
            return nullptr;
        if (Source* s = search.DepthTargetSource())
            return s;
    }
    return search.CreateFromMemory();
}
