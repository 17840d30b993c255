// Finding the render or depth target that stands for a draw's buffer, making
// new ones, and turning a target of the other kind into one of the kind asked.
#include "Renderers/HW/GSTextureCache.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace TargetGeometry;

namespace {

// The block of a pixel without the wrap at the end of memory.
uint32_t UnwrappedBlock(uint32_t bp, uint32_t bw, uint32_t psm, int32_t x, int32_t y)
{
    // Negative coordinates count as 0. The sum is whole pages along the row, then whole page rows,
    // then the block's place inside its page from the format's table. The result is not masked to
    // the size of memory, so TargetAroundBase can compare it in plain order with
    // UnwrappedEndBlock.
    const GSPixelFormatDesc& f = Fmt(psm);
    const uint32_t ux = static_cast<uint32_t>(std::max(x, 0)), uy = static_cast<uint32_t>(std::max(y, 0));
    return (bp + (ux >> f.pageShiftX) * kGSBlocksPerPage +
            (uy >> f.pageShiftY) * kGSBlocksPerPage * f.PagesPerRow(bw) +
            f.blockTable[(uy >> f.blockShiftY) & 7][(ux >> f.blockShiftX) & 7]) ^
           f.blockXor;
}

// Swaps base, width and format and keeps the other bits of the word. All three fields lie in the
// low 32 bits, so callers that need only the layout may cut the result to uint32_t.
uint64_t WithLayout(uint64_t word, uint32_t bp, uint32_t bw, uint32_t psm)
{
    TEX0Register t(word);
    t.TBP0 = bp & kGSBlockMask;
    t.TBW = bw & 0x3F;
    t.PSM = psm & 0x3F;
    return t.u64;
}

// True when the draw's source texture is backed by t. TargetAtBase asks this before it drops a
// target, since the draw still has to read from it. A null src gives false.
bool IsSourceParent(const GSTextureCache::Source* src, const GSTextureCache::Target* t)
{
    return src && src->target == t;
}

// RGB5A1 in the low 16 bits widened to a 32-bit colour.
uint32_t ExpandRgb5a1(uint32_t c)
{
    // Each 5-bit channel moves to the top of its byte with the low three bits left 0, and the
    // single alpha bit goes to bit 31: 0x7FFF gives 0x00F8F8F8 and 0x8000 gives 0x80000000.
    return ((c & 0x1F) << 3) | (((c >> 5) & 0x1F) << 11) | (((c >> 10) & 0x1F) << 19) | (((c >> 15) & 1) << 31);
}

// The first node from i whose target starts at bp, or 0.
uint16_t SkipToBase(const FastList<GSTextureCache::Target*>& list, uint16_t i, uint32_t bp)
{
    // Node i itself is tested first, so a walk passes the next unvisited node and not the last one
    // handled. Index 0 ends a list and is no node.
    while (i && list[i]->BaseBlock() != bp)
        i = list.Next(i);
    return i;
}

// The first listed target at bp, walked from both ends at once: the two
// chains of links do not wait for each other, so the walk takes about half
// the time of one from the front. A match seen from the back is kept until
// the walks meet, in case one nearer the front turns up.
uint16_t FirstAtBase(const FastList<GSTextureCache::Target*>& list, uint32_t bp)
{
    uint16_t f = list.First(), b = list.Last(), found = 0;
    if (!f)
        return 0;
    for (;;) {
        // A match from the front side can be returned at once, as the nodes before it have been
        // tested already.
        if (list[f]->BaseBlock() == bp)
            return f;
        // With an odd number of nodes both walks land on the middle one, which was just tested.
        // Each later match from the back overwrote found, so it holds the one nearest the front.
        if (f == b)
            return found;
        if (list[b]->BaseBlock() == bp)
            found = b;
        // With an even number the walks end side by side. For A B C D the second round tests B and
        // C, then the node after B is C, already seen, so the walk must stop before the two cross.
        const uint16_t next = list.Next(f);
        if (next == b)
            return found;
        f = next;
        b = list.Prev(b);
    }
}

}  // namespace

GSRect GSTextureCache::Target::UnionOfDirtyFor(uint32_t psm, int32_t w, int32_t h) const
{
    // The rectangle is asked for in the caller's format, but with this target's own base and
    // width. TargetAtBase uses this to measure the dirty area in the draw's format.
    return dirty.UnionForPsm(static_cast<uint32_t>(WithLayout(TEX0.u64, BaseBlock(), Bw(this), psm)), w, h);
}

void GSTextureCache::Target::ClampValidRect(const GSRect& r)
{
    // Without a valid rectangle there is nothing to clamp, and drawn is left as it is too. The end
    // block is updated last, after valid has its new value. Callers may pass this target's own
    // valid after shortening it: valid then stays, while drawn and the end block follow it.
    if (!ValidRectSet())
        return;
    valid = PinRect(valid, r);
    drawn = PinRect(drawn, r);
    UpdateEndBlock();
}

GSRect GSTextureCache::Target::ClampDrawnRect(const GSRect& r)
{
    // Only drawn changes here; valid and the end block stay. If drawn lies wholly outside r it
    // collapses to an empty rectangle on r's edge.
    drawn = PinRect(drawn, r);
    return drawn;
}

float GSTextureCache::ClearColorToDepth(uint32_t value, int sourceBits, int depthBits)
{
    // Every depth width shares the scale of 2^32, not its own maximum: 0x80000000 becomes 0.5 at
    // 32 bits, while 0x800000 at 24 bits becomes 2^-9. CarryPendingClear multiplies by the same
    // number to come back.
    constexpr float kInv32 = 1.0f / 4294967296.0f;
    if (depthBits == 32)
        return static_cast<float>(value) * kInv32;
    if (depthBits == 24)
        return static_cast<float>(value & 0xFFFFFF) * kInv32;
    // The colour of a 16-bit target is held widened to 8 bits a channel, so it is packed to RGB5A1
    // again before it is read as a depth: 0x80F8F8F8 becomes 0xFFFF. This undoes ExpandRgb5a1.
    // From other sources the low 16 bits are taken directly.
    if (sourceBits == 16) {
        const uint32_t packed = ((value >> 3) & 0x1F) | ((value >> 6) & 0x3E0) | ((value >> 9) & 0x7C00) |
                                ((value >> 16) & 0x8000);
        return static_cast<float>(packed) * kInv32;
    }
    return static_cast<float>(value & 0xFFFF) * kInv32;
}

GSTexture* GSTextureCache::AcquireTargetLike(const GSTexture* like, int32_t w, int32_t h, bool clear, bool takeAny,
                                             bool logFailure)
{
    // Returns null without a device, without a texture to imitate, or when the size is out of
    // range; in the last case the device is not even asked. A caller that can cope with failure
    // passes logFailure as false to keep the log quiet.
    GSDevice* device = GSGetCurrentDevice();
    if (!device || !like)
        return nullptr;
    // Guest FRAME values can ask for more than any GPU holds.
    const bool fits = w > 0 && h > 0 && w <= device->features.maxTextureSize && h <= device->features.maxTextureSize;
    GSTexture* t = fits ? device->AcquireLikeWithSizePair(like, {w, h}, clear, takeAny) : nullptr;
    if (!t && logFailure)
        GSErrorPrintf("Failed to allocate %dx%d texture for target", w, h);
    return t;
}

void GSTextureCache::CarryPendingClear(const GSTexture* from, GSTexture* to, bool toDepth, uint32_t srcBits,
                                       uint32_t dstBits)
{
    // Meant for a source texture whose clear is still pending: no pixels need copying, only the
    // clear value is translated to the other kind and set on the new texture.
    if (toDepth) {
        GSDevice::SetPendingClearDepth(
            to, ClearColorToDepth(from->clearColor, static_cast<int>(srcBits), static_cast<int>(dstBits)));
        return;
    }
    uint32_t c = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(from->clearDepth) * 4294967296.0));
    // A 16-bit result is a packed RGB5A1 value in the low half, while the clear colour needs 8
    // bits a channel. A depth of 32768 / 2^32 gives 0x8000, which becomes 0x80000000.
    if (dstBits == 16)
        c = ExpandRgb5a1(c & 0xFFFF);
    GSDevice::SetPendingClearColor(to, c);
}

void GSTextureCache::DropListedTarget(int kind, uint16_t index)
{
    // The order matters: the pointer is read while the node exists, sources that refer to the
    // target go before it does, and the object is deleted last. Afterwards the index and any
    // pointer to the target are dead, so walks must fetch the next index before calling this.
    FastList<Target*>& list = targets[kind & 1];
    Target* t = list[index];
    RemoveSourcesOfTarget(t);
    list.Erase(index);
    FreeTarget(t);
    delete t;
}

GSTextureCache::Target* GSTextureCache::NewTarget(uint64_t tex0, int32_t w, int32_t h, float scale, int kind,
                                                  bool clear)
{
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return nullptr;
    // w and h are unscaled and the texture gets the scaled size rounded up, so a fractional scale
    // loses no edge pixel: 451 lines at 1.5 give 676.5 and so 677.
    const float fw = std::ceil(static_cast<float>(w) * scale), fh = std::ceil(static_cast<float>(h) * scale);
    const float limit = static_cast<float>(device->features.maxTextureSize);
    // The range is checked while the values are still floats, because converting a float that does
    // not fit an int is undefined. The negated form also turns away NaN. The cap of 2e9 keeps an
    // oversized value printable.
    if (!(fw >= 1.0f && fh >= 1.0f && fw <= limit && fh <= limit)) {
        GSErrorPrintf("Failed to allocate %dx%d texture for target", static_cast<int>(std::min(fw, 2e9f)),
                      static_cast<int>(std::min(fh, 2e9f)));
        return nullptr;
    }
    const int32_t tw = static_cast<int32_t>(fw), th = static_cast<int32_t>(fh);
    GSTexture* texture =
        kind == 0 ? device->PoolFetch(GSTexture::UsageRenderTarget | GSTexture::UsageFeedback, tw, th, 1,
                                      GSTexture::PixelFormat::Color, clear, true)
                  : device->PoolFetch(device->DepthStencilUsage(), tw, th, 1, GSTexture::PixelFormat::DepthStencil,
                                      clear, true);
    if (!texture)
        return nullptr;
    const TEX0Register word(tex0);
    // The target is created only once its texture exists, so a failed fetch leaves nothing to
    // undo. From here the list holds it, and DropListedTarget is the way to remove it.
    auto* t = new Target(static_cast<uint32_t>(word.TBP0), static_cast<uint32_t>(word.TBW),
                         static_cast<uint32_t>(word.PSM), kind & 1);
    t->TEX0 = word;
    t->texture = texture;
    t->unscaledSize[0] = w;
    t->unscaledSize[1] = h;
    t->scale = scale;
    t->is32Bit = Fmt(t->Psm()).transferBpp != 16;
    // Records that this target is at native scale although the configuration asks for upscaling.
    t->downscaled = scale == 1.0f && ActiveGSConfig.upscaleMultiplier() > 1.0f;
    targetBytes += TextureBytes(texture);
    // New targets go to the front, where the walks that start there meet them first.
    targets[t->kind].InsertFront(t);
    return t;
}

// FindTarget's walk of both lists as steps: each target of the kind asked
// (then of the other kind) at the base or around it, else one of the other
// kind at the base converted into the kind asked.
struct GSTextureCache::TargetListSearch {
    // What a step decided for one target of the walk.
    enum class Step { Next, Accept, AcceptAndGoOn, Stop };

    GSTextureCache& cache;
    const uint64_t tex0;
    // Two unscaled values, width and height, owned by the caller. FindTarget has refused a null
    // pointer before the search is built, and TargetAtBase relies on that.
    const int32_t* const size;
    const float scale;
    // 0 for colour, 1 for depth; kind ^ 1 is therefore the index of the other list.
    const int kind;
    const bool used;
    // A set bit is one the draw does not write, so 0x00FFFFFF stands for a draw that touches alpha
    // alone.
    const uint32_t fbmsk;
    const bool preserveRgb, preserveAlpha, shuffle, distinctBuffers;
    Source* const src;
    Target* const ds;
    const int dsOffset;
    const uint32_t bp, bw, psm;
    // Serial of the current draw. A target whose lastDraw is N - 1 was used by the draw just
    // before.
    const int64_t N;
    const GSRect raw;  // the draw rectangle as given
    GSRect R{};        // ... with its right and bottom at least its left and top
    bool rNonEmpty = false;
    int32_t Rw = 0;
    const uint32_t psmChannels;
    const bool preserve;
    const GSRect whole;

    // The walk so far.
    Target* found = nullptr;
    Target* candidate = nullptr;  // the pass's newest accepted target
    // Set when TargetAroundBase made a new target for the lower part of a tall one. FindTarget
    // then returns it without passing it through AdaptTarget.
    bool splitMade = false;

    TargetListSearch(GSTextureCache& c, uint64_t word, const int32_t* sz, float sc, int k, bool u, uint32_t mask,
                     bool keepRgb, bool keepAlpha, const GSRect* rect, bool isShuffle, bool distinct, Source* source,
                     Target* depth, int depthOffset)
        : cache(c),
          tex0(word),
          size(sz),
          scale(sc),
          kind(k & 1),
          used(u),
          fbmsk(mask),
          preserveRgb(keepRgb),
          preserveAlpha(keepAlpha),
          shuffle(isShuffle),
          distinctBuffers(distinct),
          src(source),
          ds(depth),
          dsOffset(depthOffset),
          bp(static_cast<uint32_t>(TEX0Register(word).TBP0)),
          bw(static_cast<uint32_t>(TEX0Register(word).TBW)),
          psm(static_cast<uint32_t>(TEX0Register(word).PSM)),
          N(GSState::drawSerial),
          raw(rect ? *rect : GSRect{0, 0, 0, 0}),
          psmChannels(GSPsmChannelBits(psm)),
          preserve(keepRgb || keepAlpha),
          whole{0, 0, sz ? sz[0] : 0, sz ? sz[1] : 0}
    {
        // A reversed side is closed up to an empty one: x0 = 16 with x1 = 8 gives x1 = 16. The
        // comparison is unsigned, so a negative left edge also wins over a positive right one, and
        // x0 = -8 with x1 = 64 ends empty.
        R = raw;
        R.x1 = static_cast<int32_t>(std::max(static_cast<uint32_t>(R.x0), static_cast<uint32_t>(R.x1)));
        R.y1 = static_cast<int32_t>(std::max(static_cast<uint32_t>(R.y0), static_cast<uint32_t>(R.y1)));
        rNonEmpty = R.x0 < R.x1 && R.y0 < R.y1;
        Rw = R.x1 - R.x0;
    }

    // True: a target was found in the first pass.
    bool WalkLists();
    // Both steps may drop the target at i, and they return Next when they do. Accept ends the pass
    // with this target, AcceptAndGoOn lets a later one replace it, and Stop ends the pass with
    // found as the step left it.
    Step TargetAtBase(int pass, int listKind, uint16_t i);
    Step TargetAroundBase(int pass, int listKind, uint16_t i);
    Target* OtherKindAtBase();
    Target* ConvertOtherKind(Target* t2, TargetSizeRequest& req);
};

bool GSTextureCache::TargetListSearch::WalkLists()
{
    const bool overlapLookup = rNonEmpty && ActiveGSConfig.TextureInsideTargetLevel;
    bool foundInPass1 = false;
    // The other kind is walked only when the kind asked gave nothing. The caller must tell the two
    // apart, since a target from the second pass still has to be converted.
    for (int pass = 1; pass <= 2 && !found; pass++) {
        const int listKind = pass == 1 ? kind : kind ^ 1;
        FastList<Target*>& list = cache.targets[listKind];
        candidate = nullptr;
        uint16_t next = 0;
        for (uint16_t i = list.First(); i; i = next) {
            // The common miss stays short: another base without texture-inside-target.
            if (!overlapLookup && !(i = SkipToBase(list, i, bp)))
                break;
            // Read before the step runs, because the step may erase node i.
            next = list.Next(i);
            Target* t = list[i];
            const Step step =
                t->BaseBlock() == bp ? TargetAtBase(pass, listKind, i) : TargetAroundBase(pass, listKind, i);
            // The step has set found itself, or left it null when the split failed, in which case
            // the second pass still runs.
            if (step == Step::Stop)
                break;
            if (step == Step::Next)
                continue;
            if (used)
                list.MoveFront(i);
            found = t;
            // Set once any request with a format other than 16 bits has matched the target; it is
            // not cleared here.
            t->is32Bit |= Bpp(psm) != 16;
            candidate = t;
            if (step == Step::Accept)
                break;
        }
        if (found && pass == 1)
            foundInPass1 = true;
    }
    return foundInPass1;
}

// A target at the draw's base: taken unless its width or dirty area rule it
// out (then it goes).
GSTextureCache::TargetListSearch::Step GSTextureCache::TargetListSearch::TargetAtBase(int pass, int listKind,
                                                                                      uint16_t i)
{
    Target* t = cache.targets[listKind][i];
    const uint32_t tbp = t->BaseBlock();
    const uint32_t tbw = Bw(t), tpsm = t->Psm();
    if (candidate && candidate->lastDraw > t->lastDraw && candidate->BaseBlock() <= bp) {
        GSDevWarningPrintf("Ignoring target at %x as one at %x is newer", bp, candidate->BaseBlock());
        return Step::Next;
    }
    // A target of the other kind must share a channel with the draw and, unless this is a shuffle,
    // have the same pixel size and at most about twice the draw's width: with tbw = 10 a bw of 5
    // passes and 4 does not. One that shares no channel is passed over but kept.
    if (pass == 2 && (!(t->ChannelMask() & psmChannels) || (!shuffle && (bw < tbw / 2 || Bpp(tpsm) != Bpp(psm))))) {
        if (!(preserve || IsSourceParent(src, t) || !(t->ChannelMask() & psmChannels)))
            cache.DropListedTarget(listKind, i);
        return Step::Next;
    }
    bool rejected = false, differentWidth = false;
    // A draw that must preserve contents puts up with a different width. The exception is an
    // alpha-only draw on a target with otherKindColor set.
    const bool widthRequired = !(preserve && !(fbmsk == 0x00FFFFFF && t->otherKindColor));
    if (widthRequired && tbw != bw) {
        differentWidth = true;
        // Within the first page row an address does not depend on the buffer width, so a mismatch
        // is harmless there. A colour target with tbw = 10 asked for with bw = 8 and raw.y1 = 448
        // is refused. An acceptable one is still refused when its dirty area fills the whole
        // requested size.
        const bool acceptable = bw < 2 || (t->age == 0 && (kind == 1 || raw.y1 <= PageH(tpsm) || tbw <= bw));
        rejected = !acceptable || (!t->dirty.empty() && t->UnionOfDirtyFor(psm, size[0], size[1]) == whole);
    }
    // Gets here with unequal widths only when the preserve rule above waived the check. If the
    // other list has a target at this base with the draw's width and valid colour, the colour is
    // taken to live there and t is marked accordingly.
    if (!rejected && !differentWidth && !ActiveGSConfig.TargetRearrange && kind == 0 && fbmsk == 0x00FFFFFF &&
        !t->otherKindColor && tbw != bw) {
        FastList<Target*>& other = cache.targets[kind ^ 1];
        for (uint16_t j = other.First(); j; j = other.Next(j)) {
            const Target* o = other[j];
            if (o->BaseBlock() == bp && o->colorValid == 1 && Bw(o) == bw) {
                t->otherKindColor = 1;
                t->colorValid = 0;
                break;
            }
        }
    }
    if (!rejected) {
        bool covers = false;
        // Block ranges are compared rather than rectangles, as the two may differ in width and
        // format. The test is whether the dirty area starts at or before the draw's first block
        // and ends at or after its last.
        if (!shuffle && !t->dirty.empty()) {
            const GSRect u = t->UnionOfDirtyFor(tpsm, t->unscaledSize[0], t->unscaledSize[1]);
            covers =
                GSLocalMemory::FirstBlockOfRect(tbp, tbw, tpsm, u) <= GSLocalMemory::FirstBlockOfRect(bp, bw, psm, R) &&
                GSLocalMemory::LastBlockOfRect(tbp, tbw, tpsm, u) >= GSLocalMemory::LastBlockOfRect(bp, bw, psm, R);
        }
        const bool shuffleFrom8 = shuffle && src && Bpp(src->Psm()) == 8 && Bpp(tpsm) == 16;
        if ((covers || shuffleFrom8) && tbw != bw &&
            ((preserveRgb && preserveAlpha) || (!distinctBuffers && raw.y1 > PageH(tpsm))))
            rejected = true;
    }
    if (rejected) {
        // The target behind the draw's source is only passed over, as the draw still reads it.
        if (!IsSourceParent(src, t))
            cache.DropListedTarget(listKind, i);
        return Step::Next;
    }
    return Step::Accept;
}

// A target at another base whose pages hold the draw's: taken where the draw
// lies inside it at a page offset; a tall one split where a depth buffer
// shares its base.
GSTextureCache::TargetListSearch::Step GSTextureCache::TargetListSearch::TargetAroundBase(int pass, int listKind,
                                                                                          uint16_t i)
{
    // Reached only with a non-empty R and a base other than bp, since WalkLists otherwise skips
    // straight to targets at the base. The cheap range tests come first.
    Target* t = cache.targets[listKind][i];
    const uint32_t tbp = t->BaseBlock();
    const uint32_t tbw = Bw(t), tpsm = t->Psm();
    // Unwrapped ends are used so that a range running past the end of memory still compares in
    // order. The right edge is held to the buffer width, because pixels past it belong to the next
    // page row.
    const uint32_t tEnd = GSLocalMemory::LastBlockOfRectUnwrapped(
        tbp, tbw, tpsm, {t->valid.x0, t->valid.y0, std::min<int32_t>(t->valid.x1, tbw * 64), t->valid.y1 - 1});
    if (tEnd <= bp)
        return Step::Next;
    const uint32_t drawEnd =
        GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, {R.x0, R.y0, std::min<int32_t>(tbw * 64, R.x1), R.y1 - 1});
    if (drawEnd <= tbp)
        return Step::Next;
    // Distance between the bases in pages, then the page column where the draw starts. With bp -
    // tbp = 416 blocks and tbw = 10 that is 13 pages, so column 3 of the second page row, with 7
    // pages or 448 pixels left to its right.
    const uint32_t pages = static_cast<uint32_t>(std::abs(static_cast<int32_t>(bp - tbp))) / 32;
    const uint32_t hOff = pages % std::max(tbw, 1u);
    bool misplaced = false;
    if (hOff != 0)
        misplaced = Rw > static_cast<int32_t>((tbw - hOff) * 64) || (bw != 1 && tbw != bw) || bp < tbp;
    misplaced |= candidate && candidate->lastDraw <= t->lastDraw;
    const bool widthMismatch = tbw != bw && (bw != 1 || raw.y1 > PageH(tpsm));
    const uint32_t tEndU = t->UnwrappedEndBlock();
    bool insideParent = false;
    // The draw writes into the memory its own source reads, with the same width and in the same
    // target. If both corner blocks of the draw lie in the target, the placement, width and
    // recency tests below are skipped.
    if (src && src->BaseBlock() <= bp && bp < src->endBlock && src->TEX0.TBW == bw && src->target == t) {
        const uint32_t a = UnwrappedBlock(bp, bw, psm, R.x0, R.y0);
        const uint32_t b = UnwrappedBlock(bp, bw, psm, R.x1 - 1, R.y1 - 1);
        insideParent = a >= tbp && a <= tEndU && b >= tbp && b <= tEndU;
    }
    bool overlap = RectOverlapsBlockRange(tbp, tEndU, bp, bw, psm, R);
    if (!overlap && src && shuffle && Bpp(src->Psm()) == 8) {
        GSRect up = R;
        // Extends the bottom to a page boundary before a second try: with 32-line pages 40 becomes
        // 64. A bottom already on a boundary gains a full page. The mask needs a page height that
        // is a power of two.
        up.y1 = R.y1 + PageH(psm) - (R.y1 & (PageH(psm) - 1));
        overlap = RectOverlapsBlockRange(tbp, tEndU, bp, bw, psm, up);
    }
    const uint32_t middle = tbp + ((tEndU - tbp + 1) >> 1);
    if (!insideParent) {
        if (misplaced || widthMismatch || !overlap)
            return Step::Next;
        // With a depth buffer at offset 0, a target not used by the previous draw is taken only
        // for a shuffle or when the draw starts exactly at its middle block.
        if (!(t->lastDraw == N - 1 || !(ds && dsOffset == 0) || shuffle || bp == middle))
            return Step::Next;
    }
    // A draw starting in the lower half of a tall target, with its depth buffer at offset 0, gets
    // a target of its own instead of sharing this one.
    if (ds && dsOffset == 0 && !shuffle && t->valid.y1 >= 896 && middle <= bp) {
        // Whole page rows between the bases, as lines. With 4480 blocks between them, tbw = 10 and
        // 32-line pages this is 140 pages, 14 rows and 448 lines, so a valid height of 896 leaves
        // 448 for the new target.
        const int32_t rows = static_cast<int32_t>(((bp - tbp) / 32) / std::max(tbw, 1u)) * PageH(psm);
        if (ds->otherKindColor && ds->BaseBlock() == tbp) {
            ds->otherKindColor = 0;
            ds->valid.y1 -= rows;
            // Passing the shortened rectangle back in brings drawn and the end block into line
            // with it.
            if (ds->ValidRectSet())
                ds->ClampValidRect(ds->valid);
        }
        const int32_t splitSize[2] = {t->valid.x1, t->valid.y1 - rows};
        found = cache.CreateTargetForDraw(static_cast<uint32_t>(tex0), splitSize, splitSize, scale, kind, true, fbmsk,
                                          false, false, preserve, GSRect{0, 0, 0, 0}, src);
        if (found)
            found->is32Bit |= Bpp(psm) != 16;
        splitMade = found != nullptr;
        candidate = nullptr;
        return Step::Stop;
    }
    if (src && shuffle && src->Psm() == PSM_P_8 && cache.renderer && cache.renderer->DrawFrameWidth() == 1 &&
        t->lastDraw != N - 1 && src->target) {
        const Target* p = src->target;
        const uint32_t d = src->BaseBlock() - p->BaseBlock();
        if ((d == 0 && hOff != 0 && p != t) || (d != 0 && (d / 32) % std::max(Bw(p), 1u) == 0 && p != t && hOff != 0)) {
            // Dropped only in the first pass; a target of the other kind is merely passed over.
            if (pass == 1)
                cache.DropListedTarget(listKind, i);
            return Step::Next;
        }
    }
    GSRect C = R;
    if (shuffle) {
        C = {static_cast<int32_t>(R.x0 & 0xFFFFFFF7), static_cast<int32_t>(R.y0 & 0xFFFFFFF7),
             static_cast<int32_t>(R.x1 & 0xFFFFFFF7), static_cast<int32_t>(R.y1 & 0xFFFFFFF7)};
    } else {
        // The formats must be interchangeable and the draw's pages must fit to the right of its
        // column: 512 pixels at 64 a page are 8 pages, and 8 + 3 exceeds a width of 10. The
        // insideParent path has not checked this before.
        const bool compatible = GSPsmReusable(tpsm, psm) &&
                                (hOff == 0 || static_cast<uint32_t>((Rw - 1 + PageW(psm)) / PageW(psm)) + hOff <= tbw);
        if (!compatible) {
            const int32_t rowsOff = (static_cast<int32_t>(bp - tbp) / 32) / static_cast<int32_t>(std::max(tbw, 1u));
            const int32_t cut = rowsOff * PageH(tpsm);
            // When the source reads this target directly and the cut is at or below its half
            // height, both are shortened to end at the cut. The upper part thus survives for the
            // source to read.
            if (IsSourceParent(src, t) && src->direct && cut >= t->valid.y1 / 2) {
                src->targetValid.y1 = std::min(src->targetValid.y1, cut);
                t->valid.y1 = std::min(t->valid.y1, cut);
                t->ClampValidRect(t->valid);
            } else if (pass == 1) {
                cache.DropListedTarget(listKind, i);
            }
            return Step::Next;
        }
    }
    // The draw's rectangle expressed in this target's own pixels, so that its bottom can be
    // compared with valid below. Negative edges are raised to 0.
    GSRect T = cache.TranslatePages(tbp, t->endBlock, tbw, tpsm, t->valid, bp, psm, bw, C, true);
    T = {std::max(T.x0, 0), std::max(T.y0, 0), std::max(T.x1, 0), std::max(T.y1, 0)};
    const GSRect D =
        t->dirty.empty() ? GSRect{0, 0, 0, 0} : t->UnionOfDirtyFor(tpsm, t->unscaledSize[0], t->unscaledSize[1]);
    // Pending uploads on a target that has not been drawn for a while, with nothing to preserve,
    // make it not worth keeping. With N = 100, a lastDraw of 96 is dropped and 97 is not.
    if (!shuffle && !D.IsEmpty() && !preserve && t->lastDraw < N - 3) {
        cache.DropListedTarget(listKind, i);
        return Step::Next;
    }
    // A target whose whole valid area is dirty holds nothing current to reuse. An older one is
    // also passed over if a draw with a column offset would run past its bottom.
    if (D == t->valid || (hOff != 0 && T.y1 > t->valid.y1 && t->lastDraw < N - 3))
        return Step::Next;
    if (hOff == 0 && tbw == bw && !shuffle && R.y1 >= 65 &&
        GSLocalMemory::FirstBlockOfRect(tbp, tbw, tpsm, t->drawn) > GSLocalMemory::LastBlockOfRect(bp, bw, psm, R))
        return Step::Next;
    // The walk goes on only for a target above the draw's base when the draw's first block lies
    // below bp; a later target may then replace this one.
    const bool endPass = tbp <= bp || GSLocalMemory::FirstBlockOfRect(bp, bw, psm, R) >= bp;
    return endPass ? Step::Accept : Step::AcceptAndGoOn;
}

// A target of the other kind at the base whose contents the draw can use:
// the newest, else one a frame old that holds what the draw keeps. Those in
// the way go.
GSTextureCache::Target* GSTextureCache::TargetListSearch::OtherKindAtBase()
{
    FastList<Target*>& other = cache.targets[kind ^ 1];
    Target* later = nullptr;
    uint16_t next = 0;
    for (uint16_t i = other.First(); i; i = next) {
        // Read first, as drop() erases node i.
        next = other.Next(i);
        Target* t2 = other[i];
        if (t2->BaseBlock() != bp)
            continue;
        // Useful contents are valid colour or, for a draw whose format has alpha, at least one
        // valid part of the alpha.
        if (!(t2->colorValid || ((psmChannels & kGSChannelA) && (t2->alphaLowValid || t2->alphaHighValid == 1))))
            continue;
        const uint32_t t2bw = Bw(t2), t2psm = t2->Psm();
        const auto drop = [&] {
            // If the source takes over the texture, it must let go of t2, and t2 of the texture,
            // before the drop removes the sources of t2 and frees it. In the other order the
            // texture would be lost to the source.
            if (src && src->KeepTargetTexture(t2, t2->texture)) {
                src->target = nullptr;
                t2->texture = nullptr;
            }
            if (later == t2)
                later = nullptr;
            cache.DropListedTarget(kind ^ 1, i);
        };
        if (!shuffle) {
            if (t2bw != bw) {
                const uint32_t mask = Fmt(t2psm).frameBitMask;
                // With all the bits of t2's format masked the draw writes nothing to it, so a
                // target of another width is left alone instead of dropped.
                if (distinctBuffers || (~mask | fbmsk) == 0xFFFFFFFF)
                    continue;
            }
            if (!(t2 == ds || t2bw == bw || bw == 1 || preserveRgb || R.y1 <= PageH(t2psm))) {
                drop();
                continue;
            }
        }
        if (Bpp(t2psm) != Bpp(psm)) {
            // The one other width accepted when pixel sizes differ: for a 32-bit draw with bw = 10
            // over a 16-bit target it is 5, and the other way round 20. With any further width the
            // target also goes if the draw reaches its end block.
            const uint32_t alt = Bpp(t2psm) < Bpp(psm) ? bw / 2 : bw * 2;
            const bool usedNoShuffle = used && !shuffle;
            if (shuffle || t2bw == bw || t2bw == alt) {
                if (usedNoShuffle || distinctBuffers) {
                    drop();
                    continue;
                }
            } else if (GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, R) >= t2->UnwrappedEndBlock() ||
                       usedNoShuffle || distinctBuffers) {
                drop();
                continue;
            }
        }
        // A target of age 0 ends the search at once. One of age 1 is only remembered, and a later
        // one in the list replaces it.
        if (t2->age == 0)
            return t2;
        if (t2->age == 1 && (preserveRgb || (preserveAlpha && (t2->alphaLowValid || t2->alphaHighValid == 1))))
            later = t2;
    }
    return later;
}

// Conversion of the other kind's target into one of the kind asked.
GSTextureCache::Target* GSTextureCache::TargetListSearch::ConvertOtherKind(Target* t2, TargetSizeRequest& req)
{
    const uint32_t t2psm = t2->Psm();
    // Must precede the rest, as grow, newSize and copyRect are read from req below.
    req.Resize(t2, scale);
    const bool t2Alpha = t2->alphaLowValid || t2->alphaHighValid == 1;
    // The old contents are needed if something must be preserved or the draw leaves part of them
    // standing. A draw of 640x448 over a valid 640x400 pins to exactly that rectangle and needs no
    // copy, while one of 640x224 does.
    const bool copy = preserveRgb || (preserveAlpha && t2Alpha) || PinRect(R, t2->valid) != t2->valid;
    const bool halfWidth = Bpp(psm) == 32 && Bpp(t2psm) == 16 && t2->valid.x1 == static_cast<int32_t>(bw * 128);
    // Pixels that neither the copy nor the draw would fill must not start undefined: those added
    // by growth, and those behind masked bits when nothing is copied.
    const bool clear = req.grow || (!copy && fbmsk != 0);
    const uint32_t npsm = shuffle ? t2psm : psm;
    const uint32_t nbp = ActiveGSConfig.TextureInsideTargetLevel ? t2->BaseBlock() : bp;
    const uint32_t nbw = halfWidth ? bw : Bw(t2);
    Target* n = cache.NewTarget(WithLayout(tex0, nbp, nbw, npsm), req.newSize[0], req.newSize[1], scale, kind, clear);
    // Returns before t2 has been touched, so a failed allocation leaves the old target as it was.
    if (!n)
        return nullptr;
    n->is32Bit = t2->is32Bit;
    n->carriedValue = t2->carriedValue;
    n->endBlock = t2->endBlock;
    n->valid = t2->valid;
    n->alphaLowValid = t2->alphaLowValid;
    n->alphaHighValid = t2->alphaHighValid;
    // Colour carried over counts as valid only if it still lies at the same addresses, which takes
    // equal widths or a draw within one page row.
    n->colorValid = t2->colorValid == 1 && (nbw == bw || R.y1 <= PageH(t2psm));
    n->otherKindColor = !t2->otherKindColor;
    // t2 stays in its list; its colour stays valid only when the draw preserves it.
    t2->colorValid = preserveRgb;
    // The same memory holds half as many 32-bit pixels as 16-bit ones. A valid 640x448 becomes
    // 320x448 when the old rows were twice the new width, else 640x224.
    if (Bpp(npsm) == 32 && Bpp(t2psm) == 16) {
        GSRect v = n->valid;
        (halfWidth ? v.x1 : v.y1) /= 2;
        // The end block follows the halved rectangle.
        n->ReplaceValidRect(v);
        if (!n->ValidRectSet())
            n->endBlock = n->BaseBlock();
    } else if (Bpp(npsm) == 16 && Bpp(t2psm) > 16) {
        n->TEX0.TBW = t2->TEX0.TBW;
    }
    const bool both16 = Bpp(psm) == 16 && Bpp(t2psm) == 16;
    // Two 16-bit formats are converted as 16-bit unless the target has held wider pixels. This
    // reads n->is32Bit, so it must follow the assignment from t2 above.
    const uint32_t srcBits = both16 ? (n->is32Bit ? 32 : 16) : 32;
    const uint32_t dstBits = kind == 0 ? srcBits : (both16 && !n->is32Bit ? 16 : Fmt(psm).transferBpp);
    if (copy) {
        // Areas that could not be uploaded move to n, which uploads them below
        // or before it is drawn.
        if (t2psm != n->Psm())
            static_cast<void>(t2->UploadDirtyAreas(false));
        n->dirty = std::move(t2->dirty);
        // A moved-from list need not be empty, and t2 must not upload the same areas again.
        t2->dirty.clear();
        n->alphaMin = t2->alphaMin;
        n->alphaMax = t2->alphaMax;
        // If the pending uploads cover all the draw's channels over the full new size, they would
        // overwrite whatever was copied, so the copy is skipped.
        const bool dirtyCovers = !n->dirty.empty() && (n->dirty.CombinedWriteMask() & psmChannels) == psmChannels &&
                                 n->dirty.RectForPsmAt(0, static_cast<uint32_t>(WithLayout(tex0, nbp, nbw, psm)),
                                                       {0, 0, req.newSize[0], req.newSize[1]},
                                                       false) == GSRect{0, 0, req.newSize[0], req.newSize[1]};
        GSDevice* device = GSGetCurrentDevice();
        if (!dirtyCovers && device && t2->texture && n->texture) {
            // Only real pixels are copied on the GPU. A pending clear is passed on as a value, and
            // in any other state there is nothing to bring over.
            switch (t2->texture->state) {
            case GSTexture::ContentState::Valid:
                t2->RemoveRtaCorrection();
                device->CopyConvertingFormats(t2->texture, {0, 0, 1, 1}, n->texture,
                                              {req.copyRect[0], req.copyRect[1], req.copyRect[2], req.copyRect[3]},
                                              false, srcBits, dstBits);
                break;
            case GSTexture::ContentState::Cleared:
                CarryPendingClear(t2->texture, n->texture, kind == 1, srcBits, dstBits);
                break;
            default: break;
            }
        }
        // Those that fail stay, for the draw's own upload.
        static_cast<void>(n->UploadDirtyAreas(false));
    }
    return n;
}

GSTextureCache::Target* GSTextureCache::FindTarget(uint64_t tex0, const int32_t* size, float scale, int kind,
                                                   bool used, uint32_t fbmsk, bool preload, bool preserveRgb,
                                                   bool preserveAlpha, const GSRect* rect, bool shuffle,
                                                   bool distinctBuffers, bool keepScale, Source* src, Target* ds,
                                                   int dsOffset)
{
    const TEX0Register word(tex0);
    const uint32_t bp = static_cast<uint32_t>(word.TBP0), bw = static_cast<uint32_t>(word.TBW);
    const uint32_t psm = static_cast<uint32_t>(word.PSM);
    kind &= 1;
    if (!GSPsmIsValid(psm) || !size)
        return nullptr;
    TargetSizeRequest req;
    req.size[0] = size[0];
    req.size[1] = size[1];
    req.scale = scale;
    const bool rNonEmpty = rect && rect->x0 < rect->x1 && rect->y0 < rect->y1;
    // The common hit, kept short: without the overlap search the walk below
    // accepts the first listed target at the base when its width is the
    // request's, no shuffle asks otherwise and no dirty area could cover it.
    FastList<Target*>& list = targets[kind];
    // 0 switches the short path off, as it does when no target starts at bp. Shuffles and the
    // overlap search need the tests of the full walk.
    const uint16_t atBase =
        shuffle || (rNonEmpty && ActiveGSConfig.TextureInsideTargetLevel) ? 0 : FirstAtBase(list, bp);
    Target* const t = atBase ? list[atBase] : nullptr;
    Target* result = nullptr;
    if (t && Bw(t) == bw && t->dirty.empty()) {
        if (used)
            list.MoveFront(atBase);
        t->is32Bit |= Bpp(psm) != 16;
        result = AdaptTargetChangesNothing(req, t, psm, kind, preserveRgb || preserveAlpha, rect)
                     ? t
                     : AdaptTarget(req, t, tex0, size, kind, used, fbmsk, false, preload, preserveRgb, preserveAlpha,
                                   rect, shuffle, keepScale, src);
    } else {
        TargetListSearch search(*this, tex0, size, scale, kind, used, fbmsk, preserveRgb, preserveAlpha, rect,
                                shuffle, distinctBuffers, src, ds, dsOffset);
        const bool foundInPass1 = search.WalkLists();
        // Tested before foundInPass1, which may be true as well: the split target was just created
        // at the size it needs.
        if (search.splitMade) {
            result = search.found;
        } else if (foundInPass1) {
            result = AdaptTarget(req, search.found, tex0, size, kind, used, fbmsk, false, preload, preserveRgb,
                                 preserveAlpha, rect, shuffle, keepScale, src);
        } else {
            // With this setting a target of one kind never stands in for the other, even if the
            // second pass found one.
            if (ActiveGSConfig.DepthIsolation)
                return nullptr;
            // A target the second pass accepted goes before the looser search at the base. Both
            // are of the other kind and need converting.
            Target* from = search.found ? search.found : search.OtherKindAtBase();
            if (!from)
                return nullptr;
            result = search.ConvertOtherKind(from, req);
        }
    }
    if (result) {
        // Once used, a target stays marked so. The readback count starts again with each
        // successful lookup.
        result->used |= used;
        result->readbacks = 0;
    }
    return result;
}
