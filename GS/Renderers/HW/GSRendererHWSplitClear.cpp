// Large clears drawn as runs of one-strip draws: the strips are skipped while
// the run goes on and drawn as one clear over the whole area when it ends.
#include "GSRendererHW.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A strip of 1023 rows is refused by TryLargeClear and one of 1024 can start a run, provided the
// other conditions there hold.
constexpr int32_t kLargeClearRows = 1024;
constexpr int32_t kCoverageFromOrigin = 3;

// DrawOverwritesAllColour compares a draw's constant Z with this value: a Z at the top of the
// format's range is greater than or equal to whatever the buffer holds, so a GEQUAL test cannot
// reject a pixel. Formats outside classes 0 and 1 count as 16-bit.
uint64_t LargestDepth(uint32_t zpsm)
{
    switch (GSLocalMemory::Format(zpsm).formatClass) {
    case 0: return 0xFFFFFFFFull;
    case 1: return 0xFFFFFFull;
    default: return 0xFFFFull;
    }
}

}  // namespace

// Changes base, width and format together in the draw's FRAME word and in the address helper,
// which have to agree; the other FRAME bits, such as FBMSK, stay. `bp` is in blocks while FBP
// counts units of 32, so a remainder below 32 is lost in the word: pass multiples of 32.
void GSRendererHW::SetDrawFrame(uint32_t bp, uint32_t bw, uint32_t psm)
{
    FRAMERegister frame(m_draw_ctx.FRAME);
    frame.FBP = bp / 32;
    frame.FBW = bw;
    frame.PSM = psm;
    m_draw_ctx.FRAME = frame.u64;
    context->frameAddress = GSAddressHelper::Make(bp, bw, psm);
}

// The width comes from the draw's FRAME word, so a new frame must be set with SetDrawFrame first,
// or the depth address is built with the old width. ZMSK is left as it was.
void GSRendererHW::SetDrawZBuffer(uint32_t bp, uint32_t psm)
{
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    zbuf.ZBP = bp / 32;
    zbuf.PSM = psm;
    m_draw_ctx.ZBUF = zbuf.u64;
    context->depthAddress = GSAddressHelper::Make(bp, static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBW), psm);
}

// The masked value is compared with the whole mask, not with zero: a draw where only some of the
// four channels are equal does not count.
bool GSRendererHW::ColourConstant() const
{
    return (vertexTrace.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba;
}

// With ZMSK set no depth is written, so a varying Z does not matter for a clear.
bool GSRendererHW::DepthConstantOrKept() const
{
    return (vertexTrace.equal & VertexTrace::kEqualZ) || ZBUFRegister(m_draw_ctx.ZBUF).ZMSK;
}

// Returns 0 for a draw that is no plain fill, 1 for one that replaces all the frame's colour bits,
// and 2 for a fill whose result still depends on blending or on FBMSK. ContinueLargeClear rejects
// only 0.
int GSRendererHW::IsClearCandidate()
{
    const int32_t cls = vertexTrace.primClass;
    if (cls == kPrimClassTriangle) {
        // Two triangles of three indices make one rectangle, so a count that is not a multiple of
        // six leaves a triangle without its partner.
        if (indexQueue->count % 6 != 0 || !TrianglePairsFormRects(false))
            return 0;
    } else if (cls != kPrimClassSprite) {
        return 0;
    }
    const PRIMRegister prim(drawnEnv.PRIM);
    const TESTRegister test(m_draw_ctx.TEST);
    // A texture, a skipped field of rows or a pixel test would make the result differ from a flat
    // fill. Colours that vary are accepted with exactly two vertices, because a lone sprite is
    // drawn in the colour of its second vertex.
    if (prim.TME || (drawnEnv.SCANMSK & 2) || test.ATE || test.DATE || (test.ZTE && test.ZTST != kZtstAlways) ||
        (!ColourConstant() && vertexQueue->tail != 2))
        return 0;
    // Fog at 255 leaves the source colour unchanged; a minimum of 255 means no vertex has less.
    if (prim.FGE && vertexTrace.min.xyzf[3] != 255.0f)
        return 0;
    if (prim.ABE) {
        const ALPHARegister a(context->ALPHA);
        if (!BlendResultIsSource(a))
            return 2;
    }
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t colourBits = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask;
    // FBMSK bits outside the format's own bits protect nothing that is stored, so they are
    // ignored.
    return (static_cast<uint32_t>(frame.FBMSK) & colourBits) == 0 ? 1 : 2;
}

// Decides whether the old colour can be forgotten under the drawn area. It goes through what could
// keep an old bit: blending, row masking, the alpha, destination alpha and depth tests, and last
// the write mask.
bool GSRendererHW::DrawOverwritesAllColour()
{
    const PRIMRegister prim(drawnEnv.PRIM);
    // Active blending is accepted when its result is zero, since that does not depend on the
    // colour already in the frame.
    if (prim.ABE && !BlendingHasNoEffect()) {
        if (!BlendResultIsZero(ALPHARegister(context->ALPHA)))
            return false;
    }
    if (drawnEnv.SCANMSK & 2)
        return false;
    const TESTRegister test(m_draw_ctx.TEST);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
    // Pixels that fail the alpha test still write the frame under kAfailFbOnly. Under
    // kAfailRgbOnly they keep the stored alpha, which matters in a frame whose format has a zero
    // low nibble, so there the draw is refused.
    if (test.ATE && test.ATST != kAtstAlways && test.AFAIL != kAfailFbOnly &&
        !(test.AFAIL == kAfailRgbOnly && (fpsm & 0xF) != 0))
        return false;
    // This test reads the stored alpha bit, and a 24-bit frame has none.
    if (test.DATE && fpsm != PSM_C_24)
        return false;
    if (test.ZTE && test.ZTST != kZtstNever && test.ZTST != kZtstAlways) {
        if (test.ZTST != kZtstGequal || !(vertexTrace.equal & VertexTrace::kEqualZ))
            return false;
        // A sprite takes its Z from its second vertex. With 24-bit depth a Z of 0xFFFFFF is
        // accepted; 0xFFFFFE is refused, as a stored 0xFFFFFF would win.
        const uint32_t ref = vertexTrace.primClass == kPrimClassSprite ? 1 : 0;
        if (ref >= vertexQueue->tail ||
            vertexQueue->buffer[ref].Z < LargestDepth(static_cast<uint32_t>(zbuf.PSM) | 0x30))
            return false;
    }
    return (static_cast<uint32_t>(frame.FBMSK) & GSLocalMemory::Format(fpsm).frameBitMask) == 0;
}

// Gives the fill colour in 32-bit layout, reduced to the bits the frame format can hold.
uint32_t GSRendererHW::ClearColour() const
{
    // The last vertex of the first primitive: the third index for a triangle, the second for a
    // sprite. Too short an index list falls back to vertex 0, and an empty vertex queue gives
    // colour 0.
    const uint32_t slot = vertexTrace.primClass == kPrimClassTriangle ? 2 : 1;
    const uint32_t at = indexQueue->count > slot ? indexQueue->buffer[slot] : 0;
    uint32_t colour = 0;
    if (at < vertexQueue->tail)
        std::memcpy(&colour, vertexQueue->buffer[at].RGBA, 4);
    // The blend writes black: only the alpha byte stays.
    if (PRIMRegister(drawnEnv.PRIM).ABE && BlendResultIsZero(ALPHARegister(context->ALPHA)))
        colour &= 0xFF000000u;
    const uint32_t cls = GSLocalMemory::Format(static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM)).formatClass;
    if (cls == 1)
        return colour & 0xFFFFFFu;
    // FBA forces the top alpha bit on write, so it comes after the blend has been accounted for
    // and after the 24-bit return, where no alpha exists.
    if (context->FBA & 1)
        colour |= 0x80000000u;
    // A 16-bit frame keeps five bits a colour and one of alpha: 0x40FF8123 becomes 0x00F88020.
    return cls == 2 ? colour & 0x80F8F8F8u : colour;
}

// Compares the draw in hand with the registers now in `env`, which belong to the draw that
// follows. `*pages` is filled in before any test, so a false result still counts this strip: with
// FBP 0 and a last block of 511 it is (511 + 32) / 32 = 16 pages.
bool GSRendererHW::ClearContinuesInNextDraw(const GSRect& r, uint32_t* pages) const
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
    const uint32_t end = GSLocalMemory::LastBlockOfRect(fbp, fbw, static_cast<uint32_t>(frame.PSM), r);
    // Counted forward across the end of GS memory.
    if (pages)
        *pages = (((end - fbp) & kGSBlockMask) + 32) / 32;
    if (drawnContextIndex != 0 && drawnContextIndex != 1)
        return false;
    // A strip narrower or wider than its frame does not fill its pages from edge to edge, so the
    // next base would not continue it.
    if (!(dirtyRegisters & kDirtyFrame) || r.x1 - r.x0 != static_cast<int32_t>(fbw * 64))
        return false;
    const GSDrawContext& k = env.ctxt[drawnContextIndex];
    const FRAMERegister kf(k.FRAME);
    constexpr uint64_t kFbpBits = 0x1FF, kZbpBits = 0x1FF;
    // The next frame must start at the block after this strip's last one, wrapping at the end of
    // GS memory, and apart from the base pointers the compared registers must be identical.
    if (kf.FBP * 32 != ((end + 1) & kGSBlockMask) || k.TEX0 != context->TEX0 || k.TEX1 != context->TEX1 ||
        k.CLAMP != context->CLAMP || k.TEST != context->TEST || (k.FRAME & ~kFbpBits) != (m_draw_ctx.FRAME & ~kFbpBits) ||
        (k.ZBUF & ~kZbpBits) != (m_draw_ctx.ZBUF & ~kZbpBits))
        return false;
    // Written depth must advance in step with colour, unless both share one base pointer.
    if (!zbuf.ZMSK && zbuf.ZBP != frame.FBP) {
        const uint32_t zend =
            GSLocalMemory::LastBlockOfRect(static_cast<uint32_t>(zbuf.ZBP) * 32, fbw, static_cast<uint32_t>(zbuf.PSM) | 0x30, r);
        if (ZBUFRegister(k.ZBUF).ZBP * 32 != ((zend + 1) & kGSBlockMask))
            return false;
    }
    return true;
}

void GSRendererHW::MarkClearedChannels()
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fpsm = static_cast<uint32_t>(frame.PSM);
    textureCache->UpdateTargetChannelValidity(0, fbp, fpsm, 0, false);
    textureCache->UpdateTargetChannelValidity(1, fbp, fpsm, 0, false);
}

// Starts a run. The state is saved only once the next draw is known to continue the strip, so a
// refusal leaves `m_split_clear` untouched. The saved FRAME and ZBUF words are those of the first
// strip, where the final clear has to begin.
bool GSRendererHW::TryLargeClear()
{
    const GSRect r{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
    const uint32_t fbw = static_cast<uint32_t>(FRAMERegister(context->FRAME).FBW);
    if (!ColourConstant() || !DepthConstantOrKept() || coverageMode != kCoverageFromOrigin || fbw > 1 ||
        r.y1 - r.y0 < kLargeClearRows)
        return false;
    uint32_t pages = 0;
    if (!ClearContinuesInNextDraw(r, &pages))
        return false;
    m_split_clear = {m_draw_ctx.FRAME, m_draw_ctx.ZBUF, pages, ClearColour()};
    if (DrawOverwritesAllColour())
        MarkClearedChannels();
    return true;
}

// False has two meanings: the draw is not a matching clear, and no pages are added, or it is the
// last strip, and its pages are added before the return.
bool GSRendererHW::ContinueLargeClear()
{
    if (IsClearCandidate() == 0 || !ColourConstant() || !DepthConstantOrKept() || coverageMode != kCoverageFromOrigin)
        return false;
    if (DrawOverwritesAllColour())
        MarkClearedChannels();
    uint32_t pages = 0;
    const bool more = ClearContinuesInNextDraw({drawRect[0], drawRect[1], drawRect[2], drawRect[3]}, &pages);
    m_split_clear.pages += pages;
    return more;
}

// Seeks a width of at least 2 for a one-page-wide run, first in the next draw's registers, then in
// an existing target, then from the display size. `frameWord` changes only when true is returned;
// `keep` stops the search after the registers.
bool GSRendererHW::DeduceFrameWidth(uint64_t& frameWord, bool keep)
{
    FRAMERegister word(frameWord);
    const uint32_t base = static_cast<uint32_t>(word.FBP) * 32;
    uint32_t width = static_cast<uint32_t>(word.FBW), psm = static_cast<uint32_t>(word.PSM);
    if (drawnContextIndex == 0 || drawnContextIndex == 1) {
        const GSDrawContext& k = env.ctxt[drawnContextIndex];
        const FRAMERegister kf(k.FRAME);
        // If the next draw uses the same memory as its frame, width and format are both taken. If
        // it uses it as depth, only the width is, since FRAME's format describes other memory.
        if (kf.FBW != width) {
            if (kf.FBP * 32 == base) {
                width = static_cast<uint32_t>(kf.FBW);
                psm = static_cast<uint32_t>(kf.PSM);
            } else if (ZBUFRegister(k.ZBUF).ZBP * 32 == base) {
                width = static_cast<uint32_t>(kf.FBW);
            }
        }
        const TEX0Register kt(k.TEX0);
        if (width <= 1 && kt.TBP0 == base && kt.TBW != width) {
            width = static_cast<uint32_t>(kt.TBW);
            psm = static_cast<uint32_t>(kt.PSM);
        }
    }
    auto write = [&] {
        word.FBW = width;
        word.PSM = psm;
        frameWord = word.u64;
        return true;
    };
    if (width >= 2)
        return write();
    if (keep)
        return false;
    // The run's last block: FBP 0 and 16 pages give 511. A target ending earlier does not account
    // for the whole run.
    const uint32_t needEnd = (static_cast<uint32_t>(word.FBP) + m_split_clear.pages) * 32 - 1;
    // Flipping 0x30 switches between the colour and depth variants of the format, as the memory
    // may be known as either.
    for (uint32_t p : {static_cast<uint32_t>(word.PSM), static_cast<uint32_t>(word.PSM) ^ 0x30u}) {
        const GSTextureCache::Target* t = textureCache->FindTargetAtBlock(base, p);
        if (t && t->UnwrappedEndBlock() >= needEnd) {
            psm = t->Psm();
            width = static_cast<uint32_t>(t->TEX0.TBW);
            if (width >= 2)
                return write();
            break;
        }
    }
    // Last resort: the displayed frame buffer's size.
    const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(word.PSM));
    // One 32-bit pixel covers two 16-bit ones, so a 32-bit clear of a 16-bit display needs twice
    // the width.
    const uint32_t m = f.formatClass == 0 && display.GetDisplayedBitsPerPixel() == 16 ? 2 : 1;
    int32_t size[2];
    display.GetFramebufferSize(size, -1);
    const int64_t fh = std::max(size[1], 1);
    // Rounded up, this is how many pages must lie side by side to fit the run into the display's
    // height. For 32-row pages, 140 pages and 448 lines it is 10, so 640 pixels and a width of 10.
    const int64_t rowsNeeded = (static_cast<int64_t>(f.pageSize[1]) * m_split_clear.pages + fh - 1) / fh;
    const int64_t pixels = std::max<int64_t>(size[0], m * rowsNeeded * 64);
    width = static_cast<uint32_t>(std::min<int64_t>((pixels + 63) / 64, 63));
    psm = static_cast<uint32_t>(word.PSM);
    return width >= 2 && write();
}

// Turns the collected run into one draw. If no better width is found the saved FRAME word is used
// as it is.
void GSRendererHW::FinishLargeClear()
{
    uint64_t frameWord = m_split_clear.frame;
    if (FRAMERegister(frameWord).FBW <= 1 && m_split_clear.pages > 15)
        DeduceFrameWidth(frameWord, false);
    const FRAMERegister frame(frameWord);
    const ZBUFRegister zbuf(m_split_clear.zbuf);
    // The frame goes first because SetDrawZBuffer reads its width.
    SetDrawFrame(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.FBW),
                 static_cast<uint32_t>(frame.PSM));
    SetDrawZBuffer(static_cast<uint32_t>(zbuf.ZBP) * 32, static_cast<uint32_t>(zbuf.PSM));
    const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
    const uint32_t fbw = std::max<uint32_t>(static_cast<uint32_t>(frame.FBW), 1);
    // One clear over the run, at most GS memory's 2048 x 2048.
    const int32_t w = std::min<int32_t>(static_cast<int32_t>(frame.FBW) * f.pageSize[0], 2048);
    // Pages divided by the width give rows of pages: 140 pages at width 10 with 64 x 32 pages make
    // 640 x 448. A last incomplete row of pages is dropped.
    const int32_t h = std::min<int32_t>(static_cast<int32_t>(m_split_clear.pages / fbw) * f.pageSize[1], 2048);
    // S and T carry the corner itself: a unit texture size.
    const int32_t unit[2] = {1, 1};
    ReplaceDrawWithRect({0, 0, w, h}, unit);
    m_split_clear = {};
}
