// Channel-shuffle batching: a run of small P_8 sprite draws that move one
// colour channel page by page becomes one draw over the whole source
// target. The first draw of the run is deferred, the following ones are
// absorbed, and the deferred draw goes out, clipped to the pages the run
// covered, when a draw arrives that does not continue the run.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSPsm.h"

#include <algorithm>

namespace {

// An ended batch parks its frame block here. FBP is 9 bits, so a draw's block is at most 511 * 32
// = 16352, and no draw passes the lower bound in DrawInShuffleBatchRange.
constexpr uint32_t kNoFrameBlock = 0xFFFF;
constexpr uint32_t kNoEndBlock = 0xFFFF;

// FBMSK top bytes that keep the high bits of green and their shift.
struct GxbyMask {
    // The shift is the position of the lowest set mask bit, which is also the number of alpha bits
    // still writable: 0xE0 leaves the low 5.
    uint32_t mask, shift;
};
constexpr GxbyMask kGxbyMasks[] = {{0x80, 7}, {0xC0, 6}, {0xE0, 5}, {0xF0, 4}, {0xF8, 3}, {0xFC, 2}, {0xFE, 1}};

}  // namespace

bool GSRendererHW::ShuffleBatchHasHle() const
{
    return m_draw_setup.ps.urban_chaos_hle || m_draw_setup.ps.tales_of_abyss_hle;
}

// Compares in blocks, 32 to a page. The stored blocks follow the latest draw, so the window
// slides: with frame block 4096 and 10 pages, frame blocks up to 4416 still continue the run. HLE
// batches keep the blocks of their opening draw, so a distance limit would cut them short; they
// have only the outer bounds.
bool GSRendererHW::DrawInShuffleBatchRange(uint32_t pages) const
{
    const uint32_t f = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBP) * 32;
    const uint32_t t = static_cast<uint32_t>(TEX0Register(m_draw_ctx.TEX0).TBP0);
    if (!(m_shuffle_batch_frame_block <= f && f < m_shuffle_batch_end_block && m_shuffle_batch_texture_block <= t))
        return false;
    if (ShuffleBatchHasHle())
        return true;
    return f <= m_shuffle_batch_frame_block + 32 * pages && t <= m_shuffle_batch_texture_block + 32 * pages;
}

// True means the draw is absorbed and counted in the batch. On false the batch has been ended,
// with its deferred draw sent out, and the current draw stands on its own.
bool GSRendererHW::ContinueShuffleBatch()
{
    if (m_shuffle_batch_active) {
        const FRAMERegister frame(m_draw_ctx.FRAME);
        uint32_t pages = m_shuffle_batch_pages;
        // A batch without a page width falls back to the frame's FBW, at least 1 so that a step to
        // the next page stays in range.
        if (pages == 0 || m_shuffle_batch_whole)
            pages = std::max<uint32_t>(1, static_cast<uint32_t>(frame.FBW));
        const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
        const bool inRange = DrawInShuffleBatchRange(pages);
        if (!m_shuffle_batch_whole && IsChannelShuffleDraw() && fbmsk == m_shuffle_batch_fbmsk && inRange) {
            if (!NextDrawContinuesPage() && OtherContextMatchesDraw())
                m_shuffle_batch_multi_page = true;
            // The range was tested against the previous draw's blocks, so they move on only now.
            // ShuffleBatchArea later relies on the frame block being that of the last absorbed
            // draw.
            if (!ShuffleBatchHasHle()) {
                m_shuffle_batch_frame_block = static_cast<uint32_t>(frame.FBP) * 32;
                m_shuffle_batch_texture_block = static_cast<uint32_t>(TEX0Register(m_draw_ctx.TEX0).TBP0);
            }
            // The opening draw is not counted, hence the extra page that ShuffleBatchArea adds.
            m_shuffle_batch_draws++;
            return true;
        }
        EndShuffleBatch(inRange);
        return false;
    }
    EndShuffleBatch();
    return false;
}

// Sends the deferred draw, if there is one, then clears the state. The clearing must come last,
// because the flush reads the target, draw count, page width and frame block.
void GSRendererHW::EndShuffleBatch(bool keepBlocks)
{
    // Transfers, guest reads and resets may drop or read the batch's target:
    // the deferred draw goes out first.
    if (m_shuffle_batch_active && m_shuffle_batch_pages && m_shuffle_batch_target) {
        // Cleared before the flush, so that a nested call during it cannot send the same draw
        // twice.
        m_shuffle_batch_active = false;
        FlushShuffleBatch();
    }
    m_shuffle_batch_active = false;
    if (!keepBlocks) {
        m_shuffle_batch_frame_block = kNoFrameBlock;
        m_shuffle_batch_texture_block = 0;
        m_shuffle_batch_end_block = kNoEndBlock;
    }
    m_shuffle_batch_draws = 0;
    m_shuffle_batch_target = nullptr;
    m_shuffle_batch_whole = false;
    m_shuffle_batch_pages = 0;
    m_shuffle_batch_multi_page = false;
}

void GSRendererHW::EndUndeferredShuffleBatch()
{
    // The draw that opened the batch went out neither drawn nor deferred:
    // nothing would stand for the draws the batch absorbs.
    if (m_shuffle_batch_active && !m_shuffle_batch_target)
        EndShuffleBatch();
}

// The pages covered, in unscaled pixels of the target. With TBW 10 and 10 absorbed draws, 11 pages
// were touched: rows = (19 * 64 + 64) / 640 = 2, giving 640 by 64.
GSRect GSRendererHW::ShuffleBatchArea() const
{
    const GSTextureCache::Target* t = m_shuffle_batch_target;
    const uint32_t tbw = static_cast<uint32_t>(t->TEX0.TBW);
    const int64_t w = tbw == 0 ? 64 : static_cast<int64_t>(tbw) * 64;
    const int64_t n = m_shuffle_batch_draws;
    const int64_t rows = ((n + (tbw == 1 ? 1 : static_cast<int64_t>(tbw) - 1)) * 64 + 64) / w;
    GSRect r = {0, 0, static_cast<int32_t>(std::min(w, 64 * n + 64)), static_cast<int32_t>(32 * rows)};
    // Index of the run's first page, counted back from the last draw. With base 0, last frame
    // block 928 and n = 9: 960 / 32 - 9 - 1 = 20, and at 10 pages per row the area starts at y =
    // 64.
    const int64_t p = (static_cast<int64_t>(m_shuffle_batch_frame_block) - t->BaseBlock() + 32) / 32 - n - 1;
    if (p != 0 && m_shuffle_batch_pages) {
        const int32_t y0 = static_cast<int32_t>(32 * (p / m_shuffle_batch_pages));
        r.y1 += y0 - r.y0;
        r.y0 = y0;
    }
    return r;
}

void GSRendererHW::FlushShuffleBatch()
{
    GSTextureCache::Target* t = m_shuffle_batch_target;
    const GSRect r = ShuffleBatchArea();
    // The scissor shrinks to the covered area in scaled pixels, measured from its own origin. A
    // multi-page batch keeps the scissor of its opening draw.
    if (!m_shuffle_batch_multi_page) {
        const float s = t->scale;
        const int32_t tw = static_cast<int32_t>(t->TEX0.TBW) * 64;
        GSRect& sc = m_draw_setup.scissor;
        sc.y1 = sc.y0 + static_cast<int32_t>(static_cast<float>(r.Height()) * s);
        sc.x1 = sc.x0 + static_cast<int32_t>(static_cast<float>(std::min(tw == 0 ? 64 : tw, r.x1)) * s);
    }
    // Makes up for SetShuffleBatchPages, which may have emptied the valid rectangle while the
    // covered area was still unknown.
    t->ExtendValidRect(r, true);
    IssueShuffleBatchDraw();
    ReleaseDrawTemporaries();
    DumpShuffleBatch();
    textureCache->DropHeldObject();
    EndDraw(false);
}

void GSRendererHW::IssueShuffleBatchDraw()
{
    // The deferred configuration goes out as the opening draw filled it.
    IssueHardwareDraw();
}

// A batch opens only on a draw whose frame starts at the block its texture starts at. The mask is
// stored because a draw with another FBMSK must not join. It has to be read before
// SelectShuffleChannel rewrites FBMSK, or the following draws would not match.
void GSRendererHW::OpenShuffleBatch()
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    if (m_shuffle_batch_active || static_cast<uint32_t>(frame.FBP) * 32 != TEX0Register(m_draw_ctx.TEX0).TBP0 ||
        !IsChannelShuffleDraw())
        return;
    m_shuffle_batch_active = true;
    m_shuffle_batch_fbmsk = static_cast<uint32_t>(frame.FBMSK);
}

void GSRendererHW::NoteShuffleBatchBlocks(const GSTextureCache::Target* rt, const GSTextureCache::Target* sourceTarget,
                                          uint32_t sourceTbp)
{
    if (!rt)
        return;
    const uint32_t rbp = rt->BaseBlock();
    uint32_t end = rt->UnwrappedEndBlock();
    // At equal pixel size the source's length is laid from the frame's base, since the run may
    // reach as far as the source does.
    if (sourceTarget && GSLocalMemory::Format(sourceTarget->Psm()).bpp == GSLocalMemory::Format(rt->Psm()).bpp)
        end = rbp + (sourceTarget->UnwrappedEndBlock() - sourceTarget->BaseBlock());
    // An end below the base has wrapped past the end of memory; unwrapping it keeps the range test
    // a plain comparison.
    if (end < rbp)
        end += kGSBlockCount;
    m_shuffle_batch_texture_block = sourceTbp;
    m_shuffle_batch_end_block = std::max(end, rt->UnwrappedEndBlock());
    // The opening draw is the batch's latest until the next one joins.
    m_shuffle_batch_frame_block = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBP) * 32;
}

// A page width other than 0 is what makes DeferShuffleDraw hold the draw back, so this must run
// first. On the early return the width stays as it was, 0 for a fresh batch, and the draw is not
// deferred.
void GSRendererHW::SetShuffleBatchPages(const GSTextureCache::Target* rt, const GSTextureCache::Target* sourceTarget,
                                        bool rtUsedThisDraw)
{
    m_shuffle_batch_whole = false;
    if (m_shuffle_batch_multi_page || ShuffleBatchHasHle() || !sourceTarget)
        return;
    if (rtUsedThisDraw && rt)
        const_cast<GSTextureCache::Target*>(rt)->ClampValidRect({0, 0, 0, 0});
    m_shuffle_batch_pages = static_cast<uint32_t>(sourceTarget->TEX0.TBW);
}

bool GSRendererHW::DeferShuffleDraw(GSTextureCache::Target* rt)
{
    if (!m_shuffle_batch_pages)
        return false;
    // The pointer is kept until EndShuffleBatch, so the target must outlive the batch.
    m_shuffle_batch_target = rt;
    return true;
}

// Finds which byte of a 32-bit pixel the P_8 texture coordinates address: bit 3 of U picks
// red/green or blue/alpha, and bit 1 of V picks the second of the pair.
void GSRendererHW::SelectShuffleChannel(const GSTextureCache::Source& source)
{
    HWPixelShaderKey& ps = m_draw_setup.ps;
    const GSTexture* tex = source.texture;
    const bool depthTexture = tex && (tex->format == GSTexture::PixelFormat::DepthStencil ||
                                      tex->format == GSTexture::PixelFormat::DepthColor);
    FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    if (depthTexture && !(source.target && source.target->is32Bit)) {
        // The choice depends on whether the mask protects all of blue. No channel is set, and the
        // HLE bit changes how the batch is ranged and deferred.
        if (((fbmsk >> 16) & 0xFF) != 0xFF)
            ps.urban_chaos_hle = 1;
        else
            ps.tales_of_abyss_hle = 1;
        return;
    }
    const CLAMPRegister clamp(m_draw_ctx.CLAMP);
    const uint32_t wms = static_cast<uint32_t>(clamp.WMS), wmt = static_cast<uint32_t>(clamp.WMT);
    const GSDrawVertex& first = vertexQueue->buffer[indexQueue->buffer[0]];
    // UV has 4 fraction bits, so bit 5 of the raw V is bit 1 of the texel row: V = 0x28 is row
    // 2.5, and the bit is set.
    const bool firstVBit5 = ((first.UV >> 16) & 0x20) != 0;
    // Region repeat computes (u & MINU) | MAXU, so a set bit in MAXU forces U bit 3 on, and one
    // clear in both forces it off.
    if (wms == kWrapRegionRepeat && (clamp.MAXU & 8)) {
        const bool vBit = wmt == kWrapRegionRepeat ? (clamp.MAXV & 2) != 0 : firstVBit5;
        ps.channel = vBit ? kChannelFetchAlpha : kChannelFetchBlue;
        return;
    }
    if (wms == kWrapRegionRepeat && !(clamp.MINU & 8)) {
        const bool vBit =
            (wmt == kWrapRegionRepeat && (clamp.MAXV & 2)) || (PRIMRegister(drawnEnv.PRIM).FST && firstVBit5);
        if (!vBit) {
            ps.channel = kChannelFetchRed;
            return;
        }
        const uint32_t m = fbmsk >> 24;
        // Only alpha is written, and perhaps just part of it. For FBMSK 0xE0FFFFFF the constants
        // become {224, 5, 31, 3}. A top byte that is not in the table, such as 0, falls through to
        // plain green.
        if ((fbmsk & 0xFFFFFF) == 0xFFFFFF) {
            for (const GxbyMask& g : kGxbyMasks) {
                if (g.mask != m)
                    continue;
                ps.channel = kChannelFetchGXBY;
                const int32_t s = static_cast<int32_t>(g.shift);
                const int32_t cs[4] = {static_cast<int32_t>(m), s, static_cast<int32_t>(m ^ 0xFF), 8 - s};
                std::copy(cs, cs + 4, m_draw_setup.cb_ps.ChannelShuffle);
                // The partial alpha mask now travels in the shader constants, so the frame mask
                // opens all of alpha.
                frame.FBMSK = 0x00FFFFFF;
                m_draw_ctx.FRAME = frame.u64;
                return;
            }
        }
        ps.channel = kChannelFetchGreen;
        return;
    }
    // Without a deciding wrap mode, the lowest coordinates within a block tell the channel: u = 24
    // and v = 2 in a 16 by 16 block give 8 and 2, which is alpha.
    const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(TEX0Register(m_draw_ctx.TEX0).PSM));
    const int32_t u = static_cast<int32_t>(vertexTrace.min.uvq[0]) % f.blockSize[0];
    const int32_t v = static_cast<int32_t>(vertexTrace.min.uvq[1]) % f.blockSize[1];
    static constexpr uint32_t kByCorner[2][2] = {{kChannelFetchRed, kChannelFetchGreen},
                                                 {kChannelFetchBlue, kChannelFetchAlpha}};
    ps.channel = kByCorner[(u & 8) ? 1 : 0][(v & 2) ? 1 : 0];
}
