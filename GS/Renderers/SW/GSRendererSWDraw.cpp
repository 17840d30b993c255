// The software draw: vertex conversion into a ring-heap record, the page use
// counters with the hazard checks that decide when the GS thread must wait
// for the workers, the submission, and the two local-memory hooks.
#include "GSRendererSW.h"

#include "GSActiveConfig.h"
#include "GSFloatToInt.h"
#include "GSPageWalk.h"
#include "GSRegisterFields.h"
#include "Renderers/Common/GSImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace isa_native {

// Each draw becomes a reference-counted record holding its own vertices, indices, scanline
// parameters and page ranges, so the workers can rasterize it after the GS state has moved on.
// DrawPrimitives builds the record, asks the hazard checks whether it must wait, raises the page
// counters and submits it. The record's destructor lowers the counters again, so a nonzero counter
// means that some living record still holds the page. The local-memory hooks read the same
// counters to decide whether a transfer has to wait. Page invalidation in the texture cache
// follows the submission, so later draws load what this one wrote.
int32_t GSRendererSW::s_drawSerial = 0;

namespace {

// The kind picks the counter: frame uses count in the low half of m_fzbPages, depth uses in its
// high half, texture uses in m_texPages.
constexpr int kFrameKind = 0, kDepthKind = 1, kTextureKind = 2;

} // namespace

// ---- The draw record ----

GSRendererSW::SharedData::SharedData(GSRendererSW* owner) : parent(owner)
{
    serial = s_drawSerial++;
    scanlineParams.key.key = 0;
    // A null texture ends every walk over the levels, so the list must stay free of gaps.
    textures[0].texture = nullptr;
}

// Runs with the last reference, which may be dropped by a worker; the page counters are atomic for
// that reason.
GSRendererSW::SharedData::~SharedData() { ReleasePages(); }

// May run before the destructor does: the cleared flag and the nulled pointers keep a second call
// from lowering counters or freeing blocks twice.
void GSRendererSW::SharedData::ReleasePages()
{
    // A draw declined before its pages were locked has raised no counter, so it must lower none.
    if (pagesLocked) {
        // fb() and zb() must answer here as they did at locking time. The texture unlocks go by
        // the level list and not by tfx, because UpdateTextures can set tfx to kTfxNone after the
        // pages were locked.
        const GSScanlineKey key = scanlineParams.key;
        if (key.fb())
            parent->UnlockDrawPages(framePages, kFrameKind);
        if (key.zb())
            parent->UnlockDrawPages(depthPages, kDepthKind);
        for (const TextureLevel& level : textures) {
            if (!level.texture)
                break;
            parent->UnlockDrawPages(level.texture->m_pages, kTextureKind);
        }
        pagesLocked = false;
    }
    GSRingHeap::FreeArray(clutCopy);
    GSRingHeap::FreeArray(ditherCopy);
    // The indices lie in the same block behind the vertices and go with it.
    GSRingHeap::FreeArray(vertexBlock);
    clutCopy = nullptr;
    ditherCopy = nullptr;
    vertexBlock = nullptr;
}

// Brings the texels of each level's rectangle up to date on the submitting thread and hands the
// buffers to the scanline parameters. It has to run before SubmitDraw, since the workers read both
// the parameters and the key it may change.
void GSRendererSW::SharedData::UpdateTextures()
{
    const bool dump = ActiveGSConfig.testOption(GSOptionDumpSoftwareTextures) &&
                      ActiveGSConfig.shouldDumpDraw(GSState::drawSerial, GSDumpFrameNumber);
    const long long draw = GSState::drawSerial, frameNumber = GSDumpFrameNumber;
    for (int i = 0; i < kMaxLevels && textures[i].texture; i++) {
        GSTextureCacheSW::Texture* t = textures[i].texture;
        if (t->Update(textures[i].rect)) {
            scanlineParams.tex[i] = t->m_buffer;
        } else {
            std::printf("GS: out-of-memory, texturing temporarily disabled\n");
            // The draw still goes ahead without texture; its texture pages stay locked until the
            // record dies.
            scanlineParams.key.tfx = kTfxNone;
        }
        if (dump) {
            const TEX0Register tex0(t->m_tex0);
            t->Save(GSGetDumpPath("%05lld_f%05lld_itex%d_%05x_%s.bmp", draw, frameNumber, i,
                                  static_cast<unsigned>(tex0.TBP0), GSPsmName(static_cast<uint32_t>(tex0.PSM))));
        }
    }
    // The draw's own palette copy, one row of 256 entries.
    if (dump && clutCopy && parent->context) {
        // The current context is still this draw's, because the upload happens inside its
        // submission.
        const TEX0Register tex0(parent->context->TEX0);
        GSWriteImage(GSGetDumpPath("%05lld_f%05lld_itexp_%05x_%s.bmp", draw, frameNumber,
                                   static_cast<unsigned>(tex0.CBP), GSPsmName(static_cast<uint32_t>(tex0.CPSM))),
                     GSImageKind::RGBA, 256, 1, reinterpret_cast<const uint8_t*>(clutCopy), 256 * 4, 0, false);
    }
}

// ---- Page counters ----

void GSRendererSW::LockDrawPages(const GSPageRanges& pages, int kind) { CountDrawPages(pages, kind, 1); }

void GSRendererSW::UnlockDrawPages(const GSPageRanges& pages, int kind) { CountDrawPages(pages, kind, -1); }

// For an unlock the sign converts to 0xFFFFFFFF. Times kDepthUnit that is 0xFFFF0000, and adding
// it to 0x00010001 (one depth use, one frame use) leaves 0x00000001: the depth use is gone and the
// frame use untouched.
void GSRendererSW::CountDrawPages(const GSPageRanges& pages, int kind, int sign)
{
    const uint32_t fzb = kind == kFrameKind ? 1u : kDepthUnit;
    GSForEachPage(pages, [&](uint32_t page) {
        // Unsigned wrap-around makes the subtraction an addition of the negated unit.
        if (kind == kTextureKind)
            m_texPages[page].fetch_add(static_cast<uint16_t>(sign), std::memory_order_acq_rel);
        else
            m_fzbPages[page].fetch_add(static_cast<uint32_t>(sign) * fzb, std::memory_order_acq_rel);
    });
}

// True means the workers must finish before this draw is submitted. m_target remembers the pages
// already visited for the current target, so a run of draws to one target does not wait on its own
// earlier members. A null frame or depth means the draw does not use that buffer; its range is
// then taken from the context to keep the page set complete for both.
bool GSRendererSW::CheckTargetPageHazards(const GSPageRanges* frame, const GSPageRanges* depth, const GSRect& box)
{
    // Sampled once, so that one call decides consistently while the workers go on finishing draws.
    const bool idle = m_rc->AreWorkersIdle();
    const GSDrawContext& ctx = *context;
    const GSPageRanges fr = frame ? *frame : ctx.frameAddress.PageRangesForRect(box);
    const GSPageRanges dr = depth ? *depth : ctx.depthAddress.PageRangesForRect(box);

    bool result = false;
    // The offset table's address stands for the frame and depth layout. A new one starts a fresh
    // page set, and here texture uses count as conflicts too.
    if (m_target.identity != ctx.offsetTable) {
        m_target.identity = ctx.offsetTable;
        m_target.rect = box;
        m_target.pages.reset();
        uint32_t used = 0;
        auto visit = [&](uint32_t page) {
            m_target.pages.set(page);
            used |= FrameDepthPageUse(page) | TexturePageUse(page);
        };
        GSForEachPage(fr, visit);
        GSForEachPage(dr, visit);
        // The cross checks below are not needed on this path: used already holds both halves of
        // the counters.
        return !idle && used != 0;
    }
    const GSRect grown{std::min(m_target.rect.x0, box.x0), std::min(m_target.rect.y0, box.y0),
                       std::max(m_target.rect.x1, box.x1), std::max(m_target.rect.y1, box.y1)};
    // A remembered rectangle 0,0-64,32 and a box 32,16-96,64 grow to 0,0-96,64, so the box's pages
    // are visited. Those already in the set are skipped, the others are recorded and tested.
    // Recording happens even when the workers are idle, because later draws rely on the set.
    if (grown != m_target.rect) {
        m_target.rect = grown;
        uint32_t used = 0;
        auto visit = [&](uint32_t page) {
            if (m_target.pages.test(page))
                return;
            m_target.pages.set(page);
            used |= FrameDepthPageUse(page);
        };
        GSForEachPage(fr, visit);
        GSForEachPage(dr, visit);
        result = used != 0 && !idle;
        if (idle)
            return false;
    } else if (idle) {
        return false;
    }
    // A queued draw writing depth where this one writes frame, or the reverse.
    if (frame && !result) {
        // A count of 0x00020000 means two queued records hold the page as depth, so a draw using
        // it as frame has to wait; the low half alone would not matter here.
        GSForEachPage(*frame, [&](uint32_t page) { result = result || (FrameDepthPageUse(page) & 0xFFFF0000u); });
    }
    if (depth && !result) {
        bool hit = false;
        GSForEachPage(*depth, [&](uint32_t page) { hit = hit || (FrameDepthPageUse(page) & 0xFFFFu); });
        if (hit)
            return true;
    }
    return result;
}

// Looks for queued draws that use, as frame or depth, the pages about to be read as texture. It
// tests just the rectangle each level reads, while the locks later cover the texture's whole page
// list.
bool GSRendererSW::CheckTexturePageHazards(const SharedData& data)
{
    if (m_rc->AreWorkersIdle())
        return false;
    for (const TextureLevel& level : data.textures) {
        if (!level.texture)
            break;
        bool hit = false;
        GSForEachPage(level.texture->m_layout.PageRangesForRect(level.rect),
                      [&](uint32_t page) { hit = hit || FrameDepthPageUse(page) != 0; });
        if (hit)
            return true;
    }
    return false;
}

void GSRendererSW::QueueSoftwareDraw(const SharedDataPtr& data)
{
    SharedData& d = *data;
    // Level 1: the upload itself reads pages that queued draws may still be writing, so the wait
    // comes first. It also covers what level 2 would wait for, as nothing is queued in between.
    if (d.syncLevel == 1)
        SyncWorkers();
    d.UpdateTextures();
    // Level 2: the conflict is in the target pages alone, so the upload may overlap the workers
    // and the wait is put off until just before submission.
    if (d.syncLevel == 2)
        SyncWorkers();
    // Adopt takes over a reference without counting one. The added count is the queue's own;
    // without it the caller's pointer and the queue would both release the same one.
    GSRasterizerDataPtr::AddRef(data.get());
    m_rc->SubmitDraw(GSRasterizerDataPtr::Adopt(data.get()));
    // Reading the record after submission is sound because the caller's reference keeps it alive
    // even if the workers have already finished.
    const GSScanlineKey key = d.scanlineParams.key;
    // Invalidation comes after this draw's own upload. The other way round, a draw sampling the
    // pages it writes would refresh the texture first and leave the next draw with texels from
    // before the write.
    if (key.fwrite)
        m_tc->InvalidatePages(d.framePages, d.framePsm);
    if (key.zwrite)
        m_tc->InvalidatePages(d.depthPages, d.depthPsm);
}

// ---- The local-memory hooks ----

void GSRendererSW::OnLocalMemoryWrite(const BITBLTBUFRegister& b, const GSRect& rect)
{
    if (!m_rc || !m_tc)
        return;
    const uint32_t psm = static_cast<uint32_t>(b.DPSM);
    const GSPageRanges pages =
        GSAddressHelper::Make(static_cast<uint32_t>(b.DBP), static_cast<uint32_t>(b.DBW), psm).PageRangesForRect(rect);
    if (!m_rc->AreWorkersIdle()) {
        bool used = false;
        // A write conflicts with texture uses as well as frame and depth uses, unlike a read.
        GSForEachPage(pages, [&](uint32_t page) { used = used || FrameDepthPageUse(page) || TexturePageUse(page); });
        if (used)
            SyncWorkers();
    }
    // Needed with idle workers too, since cached texels go stale whoever writes the memory.
    m_tc->InvalidatePages(pages, psm);
}

// A read conflicts with queued frame and depth uses; queued texturing leaves memory unchanged, so
// its counters are not consulted, and the cache stays valid.
void GSRendererSW::OnLocalMemoryRead(const BITBLTBUFRegister& b, const GSRect& rect, bool /*clut*/)
{
    if (!m_rc || m_rc->AreWorkersIdle())
        return;
    const GSPageRanges pages = GSAddressHelper::Make(static_cast<uint32_t>(b.SBP), static_cast<uint32_t>(b.SBW),
                                                     static_cast<uint32_t>(b.SPSM))
                                   .PageRangesForRect(rect);
    bool written = false;
    GSForEachPage(pages, [&](uint32_t page) { written = written || FrameDepthPageUse(page) != 0; });
    if (written)
        SyncWorkers();
}

// ---- The draw ----

void SoftwareDrawBox(const GSState& state, int32_t box[4])
{
    const VertexTrace& vt = state.vertexTrace;
    const int32_t primClass = vt.primClass;
    for (int a = 0; a < 2; a++) {
        const float lo = vt.min.xyzf[a], hi = vt.max.xyzf[a];
        // Points and lines round to the nearest pixel: 10.5 becomes 11. Triangles and sprites take
        // the whole coordinates inside their bounds: 10.25 to 20.75 gives 11 to 20, and right
        // becomes 21 below. Bounds of 10.2 to 10.8 give 11 and 10, which ends as the empty span 11
        // to 11.
        if (primClass <= GS_LINE_CLASS) {
            box[a] = GSFloorToInt32(lo + 0.5f);
            box[a + 2] = GSFloorToInt32(hi + 0.5f);
        } else {
            box[a] = GSCeilToInt32(lo);
            box[a + 2] = GSFloorToInt32(hi);
        }
    }
    // Antialiased edges can touch one pixel further on each side, so 11 to 20 becomes 10 to 21
    // before the exclusive step.
    if (state.Prim().AA1 && (primClass == GS_LINE_CLASS || primClass == GS_TRIANGLE_CLASS)) {
        box[0]--, box[1]--, box[2]++, box[3]++;
    }
    box[2]++, box[3]++;
}

bool QDivideForDraw(const GSState& state)
{
    const VertexTrace& vt = state.vertexTrace;
    if (state.MipMappingEnabled())
        return false;
    // With one Q for all vertices, dividing at the vertices gives the same result as dividing per
    // pixel, and Q = 1 needs no division at all.
    if (vt.equal & VertexTrace::kEqualQ)
        return vt.min.uvq[2] != 1.0f;
    // Where Q varies, S/Q is not linear across a triangle, so of the classes just sprites are
    // divided in the conversion.
    return vt.primClass == GS_SPRITE_CLASS;
}

bool GSRendererSW::QDivideForDraw() const { return isa_native::QDivideForDraw(*this); }

// Every return before pagesLocked is set simply drops the record: its destructor frees the copies
// and touches no counter.
void GSRendererSW::DrawPrimitives()
{
    if (!m_rc || !m_tc || !context || !activeEnv || !vertexQueue || !indexQueue)
        return;
    const int32_t primClass = vertexTrace.primClass;
    // The converter table masks the class with 3, so a class of 5 would silently select the
    // converters of class 1.
    if (primClass < GS_POINT_CLASS || primClass > GS_SPRITE_CLASS)
        return;
    if (ActiveGSConfig.LargeSTRewrite) {
        // The setting the hardware renderer reads too: every coordinate past 16.
        const float limit[4] = {16.0f, 16.0f, 16.0f, 16.0f};
        RewriteLargeST(limit, false);
    } else {
        const TEX0Register tex0(context->TEX0);
        // With TW = 10 the S limit is 32766 / 1024, about 31.998, which keeps S times the texture
        // width within 32766 texels.
        const float limit[4] = {32766.0f / std::ldexp(1.0f, static_cast<int>(tex0.TW)),
                                32766.0f / std::ldexp(1.0f, static_cast<int>(tex0.TH)), 32766.0f, 32766.0f};
        RewriteLargeST(limit, true);
    }
    const GSVertexQueue& vq = *vertexQueue;
    const GSIndexQueue& iq = *indexQueue;
    const int vertexCount = static_cast<int>(vq.tail), indexCount = static_cast<int>(iq.count);
    if (vertexCount <= 0 || indexCount <= 0)
        return;

    SharedDataPtr data = m_heap.MakeShared<SharedData>(this);
    if (!data)
        return;
    SharedData& d = *data;
    d.primClass = static_cast<uint32_t>(primClass);

    // Five vertices reserve six slots, and the indices start behind the sixth.
    const size_t evenVertices = (static_cast<size_t>(vertexCount) + 1) & ~size_t{1};
    const size_t bytes = evenVertices * sizeof(GSVertexSW) + static_cast<size_t>(indexCount) * 4;
    d.vertexBlock = m_heap.AllocateArray<uint8_t>(bytes, 63);
    if (!d.vertexBlock)
        return;
    d.vertices = reinterpret_cast<GSVertexSW*>(d.vertexBlock);
    d.indices = reinterpret_cast<uint16_t*>(d.vertexBlock + evenVertices * sizeof(GSVertexSW));
    d.vertexCount = vertexCount;
    d.indexCount = indexCount;
    d.scanmsk = static_cast<uint8_t>(activeEnv->SCANMSK & 3);

    const PRIMRegister prim = Prim();
    // The table must have been filled by InitSoftwareVertexConverters, which
    // CreateSoftwareRenderer calls first. Class 2 with TME set, FST clear and no division selects
    // entry 2 x 8 + 4 = 20.
    SoftwareVertexConverter(static_cast<uint32_t>(primClass), prim.TME, prim.FST, QDivideForDraw())(
        *context, d.vertices, vq.buffer, vertexCount);
    std::memcpy(d.indices, iq.buffer, static_cast<size_t>(indexCount) * sizeof(uint16_t));
    // Guest index lists are trusted only this far: an index past the vertices
    // would send the rasterizer outside the record.
    for (int i = 0; i < indexCount; i++)
        if (d.indices[i] >= vertexCount)
            return;

    int32_t box[4];
    SoftwareDrawBox(*this, box);
    std::copy(box, box + 4, d.bbox);
    std::copy(context->pixelScissor, context->pixelScissor + 4, d.scissor);
    // The record keeps the unclipped box; this clipped one serves the page ranges. With a scissor
    // of 0 to 640, a box from 600 to 700 becomes 600 to 640, and one from 700 to 800 collapses to
    // the empty 640 to 640.
    const GSRect clipped{std::clamp(box[0], d.scissor[0], d.scissor[2]), std::clamp(box[1], d.scissor[1], d.scissor[3]),
                         std::clamp(box[2], d.scissor[0], d.scissor[2]), std::clamp(box[3], d.scissor[1], d.scissor[3])};
    d.frame = static_cast<int64_t>(perf.frame);

    // Needs the vertices, box and scissor already in the record, and supplies the key and texture
    // levels used from here on.
    if (!FillScanlineParams(d))
        return;

    const GSScanlineKey key = d.scanlineParams.key;
    const GSPageRanges* frame = nullptr;
    const GSPageRanges* depth = nullptr;
    if (key.fb()) {
        d.framePages = context->frameAddress.PageRangesForRect(clipped);
        frame = &d.framePages;
    }
    if (key.zb()) {
        d.depthPages = context->depthAddress.PageRangesForRect(clipped);
        depth = &d.depthPages;
    }
    // Workers own rows, not memory: rows that share memory go in order.
    d.rowsShareMemory = (frame && GSPageRowsOverlap(*frame)) || (depth && GSPageRowsOverlap(*depth)) ||
                        (frame && depth && (key.fwrite || key.zwrite) && GSPagesIntersect(*frame, *depth));
    // Both checks must precede the locks, or the draw would find its own uses in the counters. The
    // texture check comes second so that its level 1 replaces level 2.
    if (CheckTargetPageHazards(frame, depth, clipped))
        d.syncLevel = 2;
    if (CheckTexturePageHazards(d))
        d.syncLevel = 1;

    if (frame)
        LockDrawPages(d.framePages, kFrameKind);
    if (depth)
        LockDrawPages(d.depthPages, kDepthKind);
    for (const TextureLevel& level : d.textures) {
        if (!level.texture)
            break;
        LockDrawPages(level.texture->m_pages, kTextureKind);
    }
    d.framePsm = context->frameAddress.psm;
    d.depthPsm = context->depthAddress.psm;
    // From here on the destructor gives the counts back, so the ranges, key and level list must
    // stay as they were locked.
    d.pagesLocked = true;

    if (ActiveGSConfig.shouldDumpDraw(drawSerial, GSDumpFrameNumber)) {
        // The first wait lets memory show the state before this draw, the one after queueing lets
        // it include the draw.
        SyncWorkers();
        WriteDrawDumps(d, false);
        QueueSoftwareDraw(data);
        SyncWorkers();
        WriteDrawDumps(d, true);
    } else {
        QueueSoftwareDraw(data);
    }
}

// Reads GS memory directly, so the caller must have waited for the workers.
void GSRendererSW::WriteDrawDumps(const SharedData& d, bool afterQueue)
{
    const long long draw = drawSerial, frameNumber = GSDumpFrameNumber;
    const GSDrawContext& ctx = *context;
    const FRAMERegister frameReg(ctx.FRAME);
    const ZBUFRegister zbuf(ctx.ZBUF);
    const TEX0Register tex0(ctx.TEX0);
    const int w = std::max(d.bbox[2], 0), h = std::max(d.bbox[3], 0);
    // The images start at the origin, so their pixels match frame coordinates: a box from 100 to
    // 200 gives an image 200 wide. A box ending left of or above the origin gives size 0.
    const GSRect clipped{0, 0, std::min(w, d.scissor[2]), std::min(h, d.scissor[3])};
    // A sprite from one 16-bit format to another is also written out as 32-bit, to show copies
    // that move 32-bit data in halves.
    const bool spriteCopy16 = d.primClass == GS_SPRITE_CLASS && (frameReg.PSM & 2) && (tex0.PSM & 3) == 2;
    // FBP and ZBP count pages of 32 blocks, while the reader takes block addresses: FBP 70 becomes
    // block 2240.
    const uint32_t fbp = static_cast<uint32_t>(frameReg.FBP) * 32, zbp = static_cast<uint32_t>(zbuf.ZBP) * 32;
    const uint32_t fbw = static_cast<uint32_t>(frameReg.FBW);
    // Written just before the draw, which may overwrite its own source. The size is capped at 1024
    // a side, so TW = 12 still gives 1 << 10.
    if (!afterQueue && Prim().TME && ActiveGSConfig.testOption(GSOptionDumpSoftwareTextures)) {
        const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0);
        mem.ReadImageToBuffer(GSGetDumpPath("%05lld_f%05lld_itexraw_%05x_%s.bmp", draw, frameNumber, tbp,
                                            GSPsmName(static_cast<uint32_t>(tex0.PSM)))
                                  .c_str(),
                              tbp, static_cast<uint32_t>(tex0.TBW), static_cast<uint32_t>(tex0.PSM),
                              1 << std::min<int>(static_cast<int>(tex0.TW), 10),
                              1 << std::min<int>(static_cast<int>(tex0.TH), 10), 0, 0);
        if (spriteCopy16)
            mem.ReadImageToBuffer(GSGetDumpPath("%05lld_f%05lld_itexraw_%05x_32bits.bmp", draw, frameNumber, tbp).c_str(),
                                  tbp, static_cast<uint32_t>(tex0.TBW), PSM_C_32,
                                  1 << std::min<int>(static_cast<int>(tex0.TW), 10),
                                  1 << std::min<int>(static_cast<int>(tex0.TH), 10), 0, 0);
    }
    if (!ActiveGSConfig.testOption(GSOptionDumpFrames))
        return;
    const char* phase = afterQueue ? "1" : "0";
    mem.ReadImageToBuffer(GSGetDumpPath("%05lld_f%05lld_rt%s_%05x_%s.bmp", draw, frameNumber, phase, fbp,
                                        GSPsmName(static_cast<uint32_t>(frameReg.PSM)))
                              .c_str(),
                          fbp, fbw, static_cast<uint32_t>(frameReg.PSM), clipped.x1, clipped.y1, 0, 0);
    if (spriteCopy16)
        mem.ReadImageToBuffer(GSGetDumpPath("%05lld_f%05lld_rt%s_%05x_32bits.bmp", draw, frameNumber, phase, fbp).c_str(),
                              fbp, fbw, PSM_C_32, clipped.x1, clipped.y1, 0, 0);
    // ZBUF stores the low bits of the depth format, and 0x30 completes them: 0xA becomes 0x3A. It
    // has no width field, so the frame's width applies.
    mem.ReadImageToBuffer(GSGetDumpPath("%05lld_f%05lld_rz%s_%05x_%s.bmp", draw, frameNumber, phase, zbp,
                                        GSPsmName(static_cast<uint32_t>(zbuf.PSM) | 0x30))
                              .c_str(),
                          zbp, fbw, static_cast<uint32_t>(zbuf.PSM) | 0x30, clipped.x1, clipped.y1, 0, 0);
}

} // namespace isa_native
