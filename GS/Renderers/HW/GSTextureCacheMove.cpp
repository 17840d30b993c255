// Local-to-local moves done on the GPU between cached targets, so upscaled
// contents survive and nothing is read back. Any move this cannot do
// safely is refused and the caller copies GS memory instead.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"

#include <algorithm>
#include <cmath>

using namespace TargetGeometry;

namespace {

// Carries out guest block moves by copying between the textures of cached targets. Two shortcuts
// are tried first, a channel shift inside one target and a page-by-page copy for buffers one page
// wide; the general route then finds both targets, creates or converts a missing destination,
// checks bounds, uploads dirty memory and copies. A successful general move leaves a continuation
// record in lastMove, which lets the next call join a split move. Pending uploads have to come
// before the copy, or older GS memory would later land on top of the moved texels.
constexpr int32_t kMoveMaxHeight = 1280;
// Highest age at which a targetHeights record still counts as a layout in recent use.
constexpr int32_t kMoveRecordAge = 10;

bool IsDepth(uint32_t psm) { return Fmt(psm).isDepth != 0; }
bool HasPalette(uint32_t psm) { return Fmt(psm).paletteSize != 0; }

GSRectF Scaled(const GSRect& r, float s)
{
    return {static_cast<float>(r.x0) * s, static_cast<float>(r.y0) * s, static_cast<float>(r.x1) * s,
            static_cast<float>(r.y1) * s};
}

// Texture sizes below 1 are raised to 1 so that the division is always defined.
GSRectF Normalised(const GSRectF& r, const GSTexture* t)
{
    const float w = static_cast<float>(std::max(t->width, 1)), h = static_cast<float>(std::max(t->height, 1));
    return {r.x0 / w, r.y0 / h, r.x1 / w, r.y1 / h};
}

// The position of page k of a buffer `width` wide in pages of pw x ph.
GSRect PageRect(uint32_t k, uint32_t width, int32_t pw, int32_t ph)
{
    // Widths count in units of 64 texels: width 10 holds 10 pages of 64 across, so page 23 sits at
    // column 3 of row 2, but only 5 pages of 128. The minimum of 1 covers width 1 with 128-wide
    // pages, which would otherwise divide by zero.
    const uint32_t across = std::max<uint32_t>(width * 64 / static_cast<uint32_t>(pw), 1);
    const int32_t x = static_cast<int32_t>(k % across) * pw, y = static_cast<int32_t>(k / across) * ph;
    return {x, y, x + pw, y + ph};
}

}  // namespace

// On these two renderers, a move inside one texture goes through a temporary even when the
// rectangles do not meet.
bool GSTextureCache::RendererForcesMoveCopy()
{
    const int32_t type = GSGetRendererType();
    return type == kRendererTypeD3D11 || type == kRendererTypeD3D12;
}

// Three routes: a masked draw that writes alpha alone, a plain rectangle copy between colour
// textures, and a converting draw for anything that involves depth. The plain copy takes just the
// corner of toRect and cuts coordinates to whole texels, so both rectangles must have one size.
// bits matters only when the kinds differ.
void GSTextureCache::CopyForMove(GSTexture* from, const GSRectF& fromRect, GSTexture* to, const GSRectF& toRect,
                                 bool alphaOnly, bool sameKind, bool depth, uint32_t bits)
{
    GSDevice* device = GSGetCurrentDevice();
    if (alphaOnly)
        device->CopyConvertingFormatsMasked(from, Normalised(fromRect, from), to, toRect, false, false, false, true,
                                            0, 32);
    else if (sameKind && !depth)
        device->CopyTextureRect(from, to,
                                {static_cast<int32_t>(fromRect.x0), static_cast<int32_t>(fromRect.y0),
                                 static_cast<int32_t>(fromRect.x1), static_cast<int32_t>(fromRect.y1)},
                                static_cast<uint32_t>(toRect.x0), static_cast<uint32_t>(toRect.y0));
    else
        device->CopyConvertingFormats(from, Normalised(fromRect, from), to, toRect, false, 0, sameKind ? 32 : bits);
}

// True means the move is complete on the GPU. A false result may come after a target has been
// resized or had its valid rectangle extended and marked dirty, so the caller's memory copy is
// then needed to supply the contents.
bool GSTextureCache::MoveLocalToLocal(uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy, uint32_t dbp,
                                      uint32_t dbw, uint32_t dpsm, int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || w <= 0 || h <= 0 || !GSPsmIsValid(spsm) || !GSPsmIsValid(dpsm) || sbw == 0 || dbw == 0)
        return false;
    // Tried before the pixel size checks further down, which would refuse a 16-bit move inside a
    // 32-bit target.
    if (sbp == dbp && spsm == dpsm && !IsDepth(spsm) && ShiftChannelsInPlace(sbp, sbw, spsm, sx, sy, dx, dy, w, h))
        return true;
    if (sbw == 1 && dbw == 1 && spsm == dpsm && CopyNarrowPages(sbp, sbw, spsm, sx, sy, dbp, dbw, dpsm, dx, dy, w, h))
        return true;
    if (Bpp(spsm) != Bpp(dpsm))
        return false;
    // An 8H index occupies the top byte of a 32-bit pixel, so moving 8H to 8H amounts to copying
    // alpha. Other palette formats are refused.
    const bool alphaMove = spsm == PSM_P_8H && dpsm == PSM_P_8H;
    if ((HasPalette(spsm) || HasPalette(dpsm)) && !alphaMove)
        return false;
    // Both bases may be rewritten below, while the continuation record has to follow the addresses
    // the guest passed.
    const uint32_t argSbp = sbp, argDbp = dbp;

    // A move the game split into several continues the previous one.
    if (lastMove.sourceEnd == static_cast<int32_t>(sbp) && lastMove.destinationEnd == static_cast<int32_t>(dbp) &&
        lastMove.sourceTarget >= 0 && lastMove.destinationTarget >= 0) {
        // The rectangle is re-expressed from the base of the previous source target, and the
        // destination shifts by the same amount. If the last move copied one page from the base of
        // its target, this one starts 32 blocks later, and its x of 0 becomes 64 on both sides
        // with 64-wide pages.
        const uint32_t tbp = static_cast<uint32_t>(lastMove.sourceTarget);
        const GSRect tr = TranslatePages(tbp, tbp + 1, sbw, spsm, {0, 0, static_cast<int32_t>(sbw) * 64, dy + h}, sbp,
                                         spsm, sbw, {sx, sy, sx + w, sy + h}, false);
        dx += tr.x0 - sx;
        dy += tr.y0 - sy;
        sx = tr.x0;
        sy = tr.y0;
        sbp = tbp;
        dbp = static_cast<uint32_t>(lastMove.destinationTarget);
        // A record serves one continuation; a successful move writes the next one.
        lastMove = {};
    }

    Target* src = FindTargetCovering(sbp, sbw, IsDepth(spsm), sbp);
    Target* dst = FindTargetCovering(dbp, dbw, IsDepth(dpsm), dbp);
    // Alpha alone cannot make up a new target, so a 32-bit destination must already exist.
    if (alphaMove && (!dst || Bpp(dst->Psm()) != 32))
        return false;
    if (sbp == dbp && dst && dy < dst->unscaledSize[1]) {
        // The destination starts lower in the same buffer: look it up from
        // the page row it starts in, keeping the rows inside that page.
        const int32_t ph = PageH(dpsm);
        const uint32_t rows = static_cast<uint32_t>(dy / ph);
        if (rows) {
            // With dbw 10, pages 32 tall and dy 260, the base advances by 8 rows or 2560 blocks
            // and dy becomes 4. The lookup that follows may give another target or none, in which
            // case one is created.
            dbp = (dbp + dbw * rows * 32) & kGSBlockMask;
            dy -= static_cast<int32_t>(rows) * ph;
            dst = FindTargetCovering(dbp, dbw, IsDepth(dpsm), dbp);
        }
    }
    // A rectangle copy holds only where the targets store the move's pixel size.
    if (!src || Bpp(src->Psm()) != Bpp(spsm) || (dst && Bpp(dst->Psm()) != Bpp(dpsm)))
        return false;
    bool created = false;
    if (!dst) {
        dst = CreateMoveDestination(src, sbw, sx, sy, dbp, dbw, dpsm, dx, dy, w, h);
        if (!dst)
            return false;
        created = true;
    }

    // The copy is texel for texel, so targets of different scales cannot take part.
    if (src->scale != dst->scale)
        return false;
    if (dbw > 1 && ActiveGSConfig.TargetRearrange && Bw(dst) != dbw)
        RearrangeTarget(dst, dbw, true);
    bool translated = false;
    // The target may start before sbp. Translating the single texel at sbp's origin gives the
    // offset to add to the source position.
    if (src->BaseBlock() != sbp) {
        const GSRect off = TranslateTargetRect(src, sbp, spsm, sbw, {0, 0, 1, 1}, false);
        sx += off.x0;
        sy += off.y0;
    }
    if (dst->BaseBlock() != dbp) {
        const GSRect off = TranslateTargetRect(dst, dbp, dpsm, dbw, {0, 0, 1, 1}, false);
        dx += off.x0;
        dy += off.y0;
        translated = true;
    }

    const float scale = src->scale;
    const GSRect srcRect = {sx, sy, sx + w, sy + h}, dstRect = {dx, dy, dx + w, dy + h};
    const GSRectF from = Scaled(srcRect, scale);
    // Translation may have pushed the rectangle out of the texture, so the bounds are tested on
    // the final position.
    if (!src->texture || !dst->texture || sx < 0 || sy < 0 || from.x1 > static_cast<float>(src->texture->width) ||
        from.y1 > static_cast<float>(src->texture->height))
        return false;
    // A new or translated destination may be too small for the shifted rectangle, so its width
    // grows to a multiple of 64 and its height to the last row moved. The result is not tested
    // here, as the checks below use the texture's actual size.
    if (translated || created) {
        RecordTargetHeight(dbp, dbw, dpsm, RoundUp(dx + w, 64), dy + h, true);
        ResizeTexture(dst, std::max(dst->unscaledSize[0], RoundUp(dx + w, 64)), std::max(dst->unscaledSize[1], dy + h),
                      true, false, {0, 0, 0, 0}, false);
    }

    const GSRectF to = Scaled(dstRect, scale);
    // Missing rows are added up to the height limit, in whole blocks: 450 rows become 456 with
    // blocks 8 tall. A rectangle that is too wide is not helped here and fails the next check.
    if (to.y1 > static_cast<float>(dst->texture->height) && to.x1 <= static_cast<float>(dst->texture->width)) {
        if (dy + h > kMoveMaxHeight)
            return false;
        const int32_t nh = RoundUp(dy + h, Fmt(dpsm).blockSize[1]);
        RecordTargetHeight(dbp, dbw, dpsm, dst->unscaledSize[0], nh, true);
        if (!ResizeTexture(dst, dst->unscaledSize[0], nh, true, false, {0, 0, 0, 0}, false))
            return false;
    }
    if (dx < 0 || dy < 0 || to.x1 > static_cast<float>(dst->texture->width) ||
        to.y1 > static_cast<float>(dst->texture->height))
        return false;

    // The destination's valid rectangle grows by the move as a bounding box:
    // what it takes in beside the move comes from GS memory, loaded with the
    // other dirty areas before the copy goes over it.
    const GSRect oldValid = dst->valid;
    dst->ExtendValidRect(dstRect, true);
    dst->MarkNewlyValidDirty(oldValid);
    // Old texels are not moved: GS memory is copied instead, and the new
    // valid part stays dirty for the next upload.
    if (!src->UploadDirtyAreasIn(srcRect) || !dst->UploadDirtyAreas(false))
        return false;
    // Flipping the kind addresses the other target list, whose channels at dbp this move is about
    // to outdate.
    UpdateTargetChannelValidity(dst->kind ^ 1, dbp, dpsm, GSPsmChannelBits(dpsm), false);

    const bool keepCorrection = dst->kind == 0 && Contains(dst->valid, dstRect);
    if (!keepCorrection) {
        src->RemoveRtaCorrection();
        dst->RemoveRtaCorrection();
    }

    const bool sameKind = src->kind == dst->kind;
    const uint32_t bits = Bpp(dpsm) == 16 ? 16 : 32;
    // Only rectangles in the same target can overlap; they are compared in unscaled texels.
    const bool overlap = src == dst && Meets(srcRect, dstRect);
    if (src != dst || (!overlap && !RendererForcesMoveCopy())) {
        CopyForMove(src->texture, from, dst->texture, to, alphaMove, sameKind, src->kind == 1, bits);
    } else {
        // The temporary matches the source texture, so the first copy keeps position and kind, and
        // the second applies the offset. Reading and writing thus never meet in one texture.
        GSTexture* tmp = device->AcquireLike(src->texture, false);
        if (!tmp) {
            GSErrorPrintf("(HW Move) Failed to allocate temporary %dx%d texture on HW move", w, h);
            return false;
        }
        CopyForMove(src->texture, from, tmp, from, alphaMove, true, src->kind == 1, 32);
        CopyForMove(tmp, from, dst->texture, to, alphaMove, sameKind, src->kind == 1, bits);
        device->ReturnToPool(tmp);
    }
    if (keepCorrection)
        dst->alphaCorrected = src->alphaCorrected;

    const uint32_t channels = GSPsmChannelBits(dpsm);
    // Bits 0 to 2 of the mask stand for colour and bit 3 for alpha. The flags are OR-ed, since the
    // destination may hold valid channels outside the moved rectangle.
    if (channels & 7)
        dst->colorValid |= src->colorValid;
    if (channels & 8) {
        if (dpsm != PSM_P_4HL)
            dst->alphaHighValid |= src->alphaHighValid;
        if (dpsm != PSM_P_4HH)
            dst->alphaLowValid |= src->alphaLowValid;
        dst->alphaMax = src->alphaMax;
        dst->alphaMin = src->alphaMin;
        dst->alphaInexact = src->alphaInexact;
    }

    // Has to precede the merge below, which can drop targets, src included, when they lie inside
    // dst.
    RecordMoveContinuation(src, dst, argSbp, argDbp, spsm, srcRect, dstRect);

    dst->ExtendValidRect(dstRect, true);
    dst->UpdateEndBlock();
    dst->UpdateDrawnRect(dstRect, true);
    InvalidateWrittenMemory(GSAddressHelper::Make(dbp, dbw, dpsm), dstRect, false);
    // Left for last because dst may now reach over other targets; its range and drawn rectangle
    // must be current for the merge to judge them.
    MergeOverlappingTargets(dst, nullptr);
    return true;
}

// In a buffer one page wide, consecutive pages lie below each other, so a whole-page move is a run
// of page numbers. That run can be copied even when the targets holding it are wider and place the
// pages side by side.
bool GSTextureCache::CopyNarrowPages(uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy, uint32_t dbp,
                                     uint32_t dbw, uint32_t dpsm, int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    const int32_t pw = PageW(spsm), ph = PageH(spsm);
    // A buffer one wide holds one page across only where pages are 64 wide.
    if (sbw != 1 || dbw != 1 || spsm != dpsm || pw != 64 || sx != 0 || dx != 0 || w != pw || sy < 0 || dy < 0 ||
        sy % ph || dy % ph || h % ph)
        return false;
    const uint32_t count = static_cast<uint32_t>(h / ph);
    const uint32_t sFirst = static_cast<uint32_t>(sy / ph), dFirst = static_cast<uint32_t>(dy / ph);
    // A target of the format holding every page from the buffer's base to
    // the last page copied, its base whole pages before the buffer's.
    auto holder = [&](uint32_t bp, uint32_t first) -> Target* {
        // Last block of the run: with bp 256, first 2 and count 3 it is 256 + 160 - 1 = 415.
        const uint32_t last = bp + (first + count) * 32 - 1;
        for (int kind = 0; kind < 2; kind++)
            for (uint16_t i = targets[kind].First(); i; i = targets[kind].Next(i)) {
                Target* t = targets[kind][i];
                if (t->Psm() == spsm && t->texture && t->BaseBlock() <= bp && (bp - t->BaseBlock()) % 32 == 0 &&
                    last <= t->UnwrappedEndBlock())
                    return t;
            }
        return nullptr;
    };
    Target* src = holder(sbp, sFirst);
    Target* dst = holder(dbp, dFirst);
    // Drawing a texture into itself is undefined: the general move goes
    // through a temporary instead.
    if (!src || !dst || src == dst || src->texture->IsDepthStencil() != dst->texture->IsDepthStencil())
        return false;
    // Page numbers are recounted from each target's own base: a buffer 64 blocks past it starts at
    // page 2.
    const uint32_t sPage = (sbp - src->BaseBlock()) / 32 + sFirst, dPage = (dbp - dst->BaseBlock()) / 32 + dFirst;
    GSRect from = {0, 0, 0, 0}, to = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; i++) {
        // The boxes bound all the pages as the targets lay them out. In a target 10 pages wide,
        // pages 8 to 12 break across two rows, so the box is 640 wide although 5 pages are copied.
        const GSRect a = PageRect(sPage + i, Bw(src), pw, ph), b = PageRect(dPage + i, Bw(dst), pw, ph);
        from = i ? Union(from, a) : a;
        to = i ? Union(to, b) : b;
    }
    if (!Contains({0, 0, src->unscaledSize[0], src->unscaledSize[1]}, from) ||
        !Contains({0, 0, dst->unscaledSize[0], dst->unscaledSize[1]}, to))
        return false;

    // The memory copy is skipped: dirty areas left in the destination would
    // later be uploaded over the copied pages.
    if (!src->UploadDirtyAreasIn(from) || !dst->UploadDirtyAreas(false))
        return false;
    // Raw texels: both alphas in one form.
    if (src->alphaCorrected != dst->alphaCorrected) {
        src->RemoveRtaCorrection();
        dst->RemoveRtaCorrection();
    }
    const bool depth = src->texture->IsDepthStencil();
    ConvertCopyWord word = static_cast<uint32_t>(depth ? ShaderConvert::DEPTH_COPY : ShaderConvert::COPY) | 0x0F00;
    if (depth)
        word |= 1u << 16;
    // Differing scales are allowed on this route, because every page is stretched from fractions
    // of the source to the destination's scale.
    CopyPagesBetweenTargets(src, Bw(src), sPage, dst, Bw(dst), dPage, count, word);

    // The target holds what the guest copied: sources of GS memory there
    // are stale.
    // Read-backs go by the drawn rectangle: the copied pages are newer than
    // GS memory.
    dst->ExtendValidRect(to, true);
    // Follows ExtendValidRect because a drawn rectangle that was empty is clipped to valid.
    dst->UpdateDrawnRect(to, true);
    dst->UpdateEndBlock();
    InvalidateWrittenMemory(GSAddressHelper::Make(dbp, dbw, dpsm), {dx, dy, dx + w, dy + h}, false);
    return true;
}

// One batch entry per page, because a run that is contiguous in memory may break at different
// places in the two layouts: page 12 sits at (0, 384) in a target 1 wide and at (128, 32) in one
// 10 wide, with 64x32 pages. Page size comes from the source's format, so both targets must share
// it.
void GSTextureCache::CopyPagesBetweenTargets(const Target* src, uint32_t srcWidth, uint32_t first, Target* dst,
                                             uint32_t dstWidth, uint32_t dstFirst, uint32_t count,
                                             ConvertCopyWord word)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !src->texture || !dst->texture || count == 0)
        return;
    const int32_t pw = PageW(src->Psm()), ph = PageH(src->Psm());
    const float uw = static_cast<float>(std::max(src->unscaledSize[0], 1));
    const float uh = static_cast<float>(std::max(src->unscaledSize[1], 1));
    const float s = dst->scale;
    // The vector is a member, so clearing it keeps its storage for the next batch.
    pageCopyBatch.clear();
    for (uint32_t i = 0; i < count; i++) {
        const GSRect a = PageRect(first + i, srcWidth, pw, ph), b = PageRect(dstFirst + i, dstWidth, pw, ph);
        StretchRectBatchEntry e;
        e.source = {a.x0 / uw, a.y0 / uh, a.x1 / uw, a.y1 / uh};
        e.destination = Scaled(b, s);
        e.texture = src->texture;
        e.option = 0;
        e.writeMask = 0xF;
        pageCopyBatch.push_back(e);
    }
    device->DrawStretchRectBatch(pageCopyBatch.data(), static_cast<uint32_t>(pageCopyBatch.size()), dst->texture,
                                 word);
}

// Tries, in order, to adapt a target of the source's kind at dbp, to convert one of the other
// kind, and to make a new one. Null makes the move fail.
GSTextureCache::Target* GSTextureCache::CreateMoveDestination(const Target* src, uint32_t sbw, int32_t sx, int32_t sy,
                                                              uint32_t dbp, uint32_t dbw, uint32_t dpsm, int32_t dx,
                                                              int32_t dy, int32_t w, int32_t h)
{
    // A copy that lands at the origin, or at the source's own position with the same width, needs
    // no evidence of the layout. Other copies do, as do those wider than the buffer: w 100 needs
    // dbw 2.
    const bool elsewhere = (dx || dy) && (dx != sx || dy != sy || dbw != sbw);
    if (elsewhere || dbw < static_cast<uint32_t>((w + 63) / 64)) {
        // Only a layout the guest drew with recently tells where the copy lands.
        bool known = false;
        for (uint16_t i = targetHeights.First(); i; i = targetHeights.Next(i)) {
            const TargetHeightElem& e = targetHeights[i];
            if (e.key == TargetHeightKey(dbp, dbw, dpsm)) {
                known = e.age <= kMoveRecordAge;
                // Moving a record that was used to the front keeps it away from the old end of the
                // list.
                if (known)
                    targetHeights.MoveFront(i);
                break;
            }
        }
        if (!known)
            return nullptr;
    }
    int32_t size[2];
    // An offset copy takes its size from the source's valid extent, while one at the origin takes
    // it from the height records.
    if (dx || dy) {
        size[0] = src->valid.x1;
        size[1] = src->valid.y1;
    } else {
        const auto [rw, rh] = RecordTargetHeight(dbp, dbw, dpsm, RoundUp(w, 64), h, true);
        size[0] = rw;
        size[1] = rh;
    }
    size[0] = std::max(size[0], 1);
    size[1] = std::max(size[1], 1);
    const GSRect area = {dx, dy, dx + w, dy + h};
    // One value serves as the record key and as the TEX0 bits of the target.
    const uint64_t layout = TargetHeightKey(dbp, dbw, dpsm);

    // A target of the source's kind at dbp but of another width is adapted,
    // not doubled by a second target at the same base.
    if (Target* same = FindMoveDestinationCandidate(src, src->kind, dbp, dbw, dpsm, area)) {
        TargetSizeRequest req;
        req.size[0] = size[0];
        req.size[1] = size[1];
        req.scale = src->scale;
        Target* t = AdaptTarget(req, same, layout, size, src->kind, true, 0, false, ActiveGSConfig.PreloadFrame, true,
                                true, nullptr, false, false, nullptr);
        if (!t)
            return nullptr;
        t->used = 1;
        t->readbacks = 0;
        // The old register is replaced when the target held the other kind's colour or is too
        // narrow: w 600 rounds to 640, or 10 pages of 64, so a width of 8 is replaced.
        if (t->otherKindColor || static_cast<int32_t>(Bw(t)) < RoundUp(w, 64) / PageW(dpsm))
            t->TEX0 = TEX0Register(layout);
        return t;
    }

    // This search also runs under DepthIsolation and may drop targets at dbp whose pixel size
    // differs; the setting rules out just the conversion.
    Target* other = FindMoveDestinationCandidate(src, src->kind ^ 1, dbp, dbw, dpsm, area);
    Target* dst = nullptr;
    if (!ActiveGSConfig.DepthIsolation) {
        if (!other) {
            // Any other-kind target holding the written channels, of the
            // move's width unless its format keeps pixel bits apart; a
            // render target wins over a depth one.
            const uint32_t channels = GSPsmChannelBits(dpsm);
            FastList<Target*>& list = targets[src->kind ^ 1];
            for (uint16_t i = list.First(); i; i = list.Next(i)) {
                Target* t = list[i];
                const bool partialMask = Fmt(t->Psm()).transferBpp != Bpp(t->Psm());
                if (t->BaseBlock() != dbp || Bpp(t->Psm()) != Bpp(dpsm) || (!partialMask && Bw(t) != dbw) ||
                    !(t->colorValid || ((channels & 8) && (t->alphaLowValid || t->alphaHighValid))))
                    continue;
                other = t;
                if (t->kind == 0)
                    break;
            }
        }
        if (other)
            dst = ConvertMoveDestination(other, src, dbp, dbw, dpsm, size, w);
    }
    if (!dst)
        dst = NewTarget(layout, size[0], size[1], src->scale, IsDepth(dpsm) ? 1 : 0, true);
    if (!dst)
        return nullptr;
    // A converted target brings its old valid rectangle along, and the move's area is added to it.
    dst->ExtendValidRect(area, true);
    dst->UpdateEndBlock();
    dst->carriedValue = src->carriedValue;
    return dst;
}

// Returns the first suitable target at dbp other than src. For the other kind the tests are
// stricter, since its pixels have to be converted. Unsuitable targets may be dropped on the way,
// which is why next is read ahead.
GSTextureCache::Target* GSTextureCache::FindMoveDestinationCandidate(const Target* src, int kind, uint32_t dbp,
                                                                     uint32_t dbw, uint32_t dpsm, const GSRect& area)
{
    const bool sameKind = kind == src->kind;
    const uint32_t areaStart = GSLocalMemory::FirstBlockOfRect(dbp, dbw, dpsm, area);
    const uint32_t areaEnd = GSLocalMemory::LastBlockOfRectUnwrapped(dbp, dbw, dpsm, area);
    const uint32_t channels = GSPsmChannelBits(dpsm);
    FastList<Target*>& list = targets[kind & 1];
    for (uint16_t i = list.First(), next = 0; i; i = next) {
        next = list.Next(i);
        Target* t = list[i];
        if (t == src || t->BaseBlock() != dbp)
            continue;
        if (!sameKind) {
            // Its pixels cannot be copied into a layout of another size.
            if (Bpp(t->Psm()) != Bpp(dpsm)) {
                DropListedTarget(kind, i);
                continue;
            }
            // Built with the same bits as the format's channel mask, so one AND tells whether the
            // target holds anything the move writes. The halved width tolerates up to about
            // double: for dbw 10, widths to 21 pass and 22 does not.
            const uint32_t held = (t->colorValid ? 7u : 0u) | (t->alphaLowValid || t->alphaHighValid ? 8u : 0u);
            if (!(held & channels) || Bw(t) / 2 > dbw)
                continue;
        }
        if (!t->dirty.empty() && Bw(t) != dbw) {
            // GS memory is newer over the whole area and the layouts differ:
            // nothing of the texture is worth keeping.
            const GSRect u = t->dirty.UnionForPsm(static_cast<uint32_t>(t->TEX0.u64), t->unscaledSize[0],
                                                  t->unscaledSize[1]);
            if (!u.IsEmpty() && GSLocalMemory::FirstBlockOfRect(t->BaseBlock(), Bw(t), t->Psm(), u) <= areaStart &&
                GSLocalMemory::LastBlockOfRectUnwrapped(t->BaseBlock(), Bw(t), t->Psm(), u) >= areaEnd) {
                DropListedTarget(kind, i);
                continue;
            }
        }
        list.MoveFront(i);
        if (Bpp(dpsm) != 16)
            t->is32Bit = 1;
        return t;
    }
    return nullptr;
}

// Makes a target of the source's kind from one of the other kind. old is left in its list.
GSTextureCache::Target* GSTextureCache::ConvertMoveDestination(Target* old, const Target* src, uint32_t dbp,
                                                               uint32_t dbw, uint32_t dpsm, const int32_t size[2],
                                                               int32_t w)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !old->texture)
        return nullptr;
    // The old width is kept if the move fits in it: width 8 covers 512 texels, so a move of 640
    // switches to dbw.
    const uint32_t nbw = static_cast<int32_t>(Bw(old)) * 64 < w ? dbw : Bw(old);
    const int32_t nw = std::max(old->unscaledSize[0], size[0]), nh = std::max(old->unscaledSize[1], size[1]);
    const bool grew = nw > old->unscaledSize[0] || nh > old->unscaledSize[1];
    Target* n = NewTarget(TargetHeightKey(dbp, nbw, dpsm), nw, nh, src->scale, src->kind, grew);
    if (!n)
        return nullptr;
    n->is32Bit = old->is32Bit;
    n->endBlock = old->endBlock;
    n->valid = old->valid;
    n->CopyChannelStateFrom(*old);
    n->carriedValue = old->carriedValue;
    const uint32_t bits = Bpp(dpsm) == 16 ? 16 : 32;
    const uint32_t depthBits = n->kind == 1 ? Fmt(dpsm).transferBpp : bits;
    // Only textures with real contents need a draw. A pending clear is carried over as a clear,
    // and in other states there is nothing to copy.
    switch (old->texture->state) {
    case GSTexture::ContentState::Valid: {
        old->RemoveRtaCorrection();
        // The whole old texture maps to its own unscaled size at the new scale, so texels keep
        // their guest positions even when the new target is larger.
        const GSRectF to = {0, 0, static_cast<float>(old->unscaledSize[0]) * n->scale,
                            static_cast<float>(old->unscaledSize[1]) * n->scale};
        device->CopyConvertingFormats(old->texture, {0, 0, 1, 1}, n->texture, to, false, bits, depthBits);
        break;
    }
    case GSTexture::ContentState::Cleared:
        CarryPendingClear(old->texture, n->texture, n->kind == 1, bits, depthBits);
        break;
    default: break;
    }
    return n;
}

// Works out where the next piece of a split move would begin. The record is cleared first, so a
// move of unsuitable shape also ends a chain.
void GSTextureCache::RecordMoveContinuation(const Target* src, const Target* dst, uint32_t sbp, uint32_t dbp,
                                            uint32_t spsm, const GSRect& srcRect, const GSRect& dstRect)
{
    lastMove = {};
    const int32_t pw = PageW(spsm), ph = PageH(spsm);
    const int32_t w = srcRect.Width(), h = srcRect.Height();
    const bool xPages = srcRect.x0 % pw == 0 && srcRect.x1 % pw == 0;
    const bool yPages = srcRect.y0 % ph == 0 && srcRect.y1 % ph == 0;
    if (!xPages && !yPages)
        return;
    uint32_t sAfter, dAfter;
    // For a single page the next piece is simply the following 32 blocks, counted from the guest's
    // own bases.
    if (w == pw && h == ph) {
        sAfter = sbp + 32;
        dAfter = dbp + 32;
    } else if (w == pw) {
        sAfter = GSLocalMemory::FirstBlockOfRect(src->BaseBlock(), Bw(src), src->Psm(), {srcRect.x1, 0, srcRect.x1 + w, h});
        dAfter = GSLocalMemory::FirstBlockOfRect(dst->BaseBlock(), Bw(dst), dst->Psm(), {dstRect.x1, 0, dstRect.x1 + w, h});
    } else if (h == ph) {
        // A strip one page tall continues in the page row below: from base 0 with width 10, 32-bit
        // pixels and y1 32, the next block is 320.
        sAfter = GSLocalMemory::FirstBlockOfRect(src->BaseBlock(), Bw(src), src->Psm(), {0, srcRect.y1, w, srcRect.y1 + h});
        dAfter = GSLocalMemory::FirstBlockOfRect(dst->BaseBlock(), Bw(dst), dst->Psm(), {0, dstRect.y1, w, dstRect.y1 + h});
    } else {
        return;
    }
    // A continuation starting outside the source target could not be served from it, so no record
    // is kept.
    if (sAfter < src->BaseBlock() || sAfter > src->UnwrappedEndBlock())
        return;
    lastMove.sourceEnd = static_cast<int32_t>(sAfter);
    lastMove.destinationEnd = static_cast<int32_t>(dAfter);
    lastMove.sourceTarget = static_cast<int32_t>(src->BaseBlock());
    lastMove.destinationTarget = static_cast<int32_t>(dst->BaseBlock());
}

// Seen as 16-bit pixels, a 32-bit target keeps the two halves of its pixels in columns 8 apart, so
// a horizontal move by 8 shifts one pair of channels onto the other. The caller has already made
// sure that both bases and formats are equal.
bool GSTextureCache::ShiftChannelsInPlace(uint32_t sbp, uint32_t sbw, uint32_t spsm, int32_t sx, int32_t sy,
                                          int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    if (spsm != PSM_C_16 || dy != sy || (dx - sx != 8 && sx - dx != 8) || !renderer)
        return false;
    for (uint16_t i = targets[0].First(); i; i = targets[0].Next(i)) {
        Target* t = targets[0][i];
        if (t->Psm() != PSM_C_32 || !t->texture || sbp < t->BaseBlock() || sbp > t->UnwrappedEndBlock())
            continue;
        const TranslationMemoValue tr = TranslateRectIntoTarget(sbp, sbw, spsm, {sx, sy, sx + w, sy + h}, t);
        if (!tr.found)
            continue;
        if (!t->UploadDirtyAreas(false))
            return false;
        if (t->alphaCorrected)
            t->RemoveRtaCorrection();
        const bool left = dx < sx;
        // The rectangle takes in source and destination columns alike: a move from x 8 to 0 with w
        // 8 starts at 0 and is 16 wide, the same as the move from 0 to 8.
        const int32_t x = tr.rect.x0 - (left ? 8 : 0);
        const GSRect r = {std::max(x, 0), tr.rect.y0, std::max(x, 0) + w + 8, tr.rect.y0 + h};
        if (!renderer->ShiftChannelsInTarget(t->texture, t->scale, r, left))
            return false;
        // A shift to the right writes the half that contains alpha, so the old bounds no longer
        // hold and the full range is assumed.
        if (!left) {
            t->alphaMax = 255;
            t->alphaMin = 0;
            t->alphaInexact = 0;
        }
        return true;
    }
    return false;
}
