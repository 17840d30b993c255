// The hardware renderer's object and its slots: reset, settings, transfers
// in and out of GS memory, display outputs and the V-sync.
#include "GSRendererHW.h"

#include "EmuHost.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

// The draw list gets this much room in one allocation, and only when it holds less, so a list that
// is already larger keeps its storage.
constexpr size_t kDrawListReserve = 2048;

}  // namespace

GSRendererHW::GSRendererHW()
{
    InstallSoftwareFallback(*this);
    mipmapping = ActiveGSConfig.HardwareMipmapping();
    ApplyTextureOffsetSettings();
    // A cache made before this renderer belongs to its maker; the pointer
    // now names this renderer's own.
    textureCache = std::make_unique<GSTextureCache>(mem, this);
    // The global is overwritten without a look at its old value, so of several renderers the one
    // built last owns it. The destructor relies on this.
    g_texture_cache = textureCache.get();
    if (drawLists.capacity() < kDrawListReserve)
        drawLists.reserve(kDrawListReserve);
    // Clearing the bytes, not just the members, leaves padding zero too.
    std::memset(static_cast<void*>(&m_draw_setup), 0, sizeof(m_draw_setup));
}

GSRendererHW::~GSRendererHW()
{
    // A deferred batch draw still holds its hazard copy and depth texture.
    ReleaseDrawTemporaries();
    // If another renderer was built before this one is destroyed, the global already names that
    // renderer's cache and must be left alone.
    if (g_texture_cache == textureCache.get())
        g_texture_cache = nullptr;
    // The cache was given mem and this object at construction, so it is destroyed here, while both
    // are still whole.
    textureCache.reset();
}

void GSRendererHW::ApplyTextureOffsetSettings()
{
    // Settings are thousandths, stored negated: 500 becomes -0.5. Negative settings clamp to 0,
    // which gives -0.0. That does not compare below zero, so two zero settings leave the offset
    // disabled.
    m_tc_offset[0] = static_cast<float>(std::max(ActiveGSConfig.TextureOffsetX, 0)) / -1000.0f;
    m_tc_offset[1] = static_cast<float>(std::max(ActiveGSConfig.TextureOffsetY, 0)) / -1000.0f;
    m_tc_offset_enabled = m_tc_offset[0] < 0.0f || m_tc_offset[1] < 0.0f;
}

void GSRendererHW::ResetGS(bool hardReset)
{
    // A soft reset keeps what was drawn, a deferred batch draw included.
    EndShuffleBatch();
    // The read-back has to come before the discard below, which would otherwise lose the targets'
    // pixels. A hard reset skips it and lets them go.
    if (!hardReset)
        textureCache->ReadBackAllTargets();
    // A save-state load resets through here and then writes GS memory
    // directly, past the write slots: nothing cached may outlive it.
    DiscardCachedTextures(true, true, true);
    GSRenderer::ResetGS(hardReset);
}

void GSRendererHW::ApplySettingsChange(const GSConfig& previous)
{
    GSRenderer::ApplySettingsChange(previous);
    // Mipmapping and the texture offsets are copies taken from the configuration, so they are
    // refreshed here. The upscale factor needs no such step, as its getters read the configuration
    // on each call.
    mipmapping = ActiveGSConfig.HardwareMipmapping();
    ApplyTextureOffsetSettings();
}

void GSRendererHW::DiscardCachedTextures(bool sources, bool targets, bool hashCache)
{
    // The open batch keeps a plain pointer to its target, so its deferred draw must go out before
    // DropAll can remove that target. When targets are kept, the batch may stay open.
    if (targets)
        EndShuffleBatch();
    textureCache->DropAll(sources, targets, hashCache);
    // The CLUT's palette source may have been among the dropped targets.
    if (targets)
        mem.clut.ForgetPaletteSource();
}

void GSRendererHW::WriteBackCachedTargets()
{
    // A draw still held for the batch is not in its target yet, and the read-back would miss it.
    EndShuffleBatch();
    textureCache->ReadBackAllTargets();
}

void GSRendererHW::OnLocalMemoryWrite(const BITBLTBUFRegister& b, const GSRect& r)
{
    // The deferred draw precedes this transfer in guest order, so it is issued before the written
    // area is invalidated.
    EndShuffleBatch();
    const GSAddressHelper off = GSAddressHelper::Make(static_cast<uint32_t>(b.DBP), static_cast<uint32_t>(b.DBW),
                                                      static_cast<uint32_t>(b.DPSM));
    // x1 and y1 are exclusive, so a rectangle ending exactly on the edge does not wrap.
    if (r.x1 <= kGSCoordinateEdge && r.y1 <= kGSCoordinateEdge) {
        textureCache->InvalidateWrittenMemory(off, r, true);
        return;
    }
    // Transfers wrap at the 2048 edges of the address space; every piece
    // that lands somewhere is invalidated, the two singly wrapped ones too.
    const GSRect clamped{r.x0, r.y0, std::min(r.x1, kGSCoordinateEdge), std::min(r.y1, kGSCoordinateEdge)};
    // With x from 2000 to 2100, this call covers 2000 to 2048 and the wrapsX call covers the
    // remaining 52 columns, 0 to 52, on the same rows.
    textureCache->InvalidateWrittenMemory(off, clamped, true);
    const bool wrapsX = r.x1 > kGSCoordinateEdge, wrapsY = r.y1 > kGSCoordinateEdge;
    if (wrapsX)
        textureCache->InvalidateWrittenMemory(off, {0, clamped.y0, r.x1 - kGSCoordinateEdge, clamped.y1}, true);
    if (wrapsY)
        textureCache->InvalidateWrittenMemory(off, {clamped.x0, 0, clamped.x1, r.y1 - kGSCoordinateEdge}, true);
    // The corner piece exists only when both axes wrap; neither of the two calls above reaches it.
    if (wrapsX && wrapsY)
        textureCache->InvalidateWrittenMemory(off, {0, 0, r.x1 - kGSCoordinateEdge, r.y1 - kGSCoordinateEdge}, true);
}

void GSRendererHW::OnLocalMemoryRead(const BITBLTBUFRegister& b, const GSRect& r, bool clut)
{
    EndShuffleBatch();
    // For a CLUT read, issuing the deferred draw is all that happens here; no target is read back.
    if (clut)
        return;
    const uint32_t sbp = static_cast<uint32_t>(b.SBP), sbw = static_cast<uint32_t>(b.SBW);
    const uint32_t spsm = static_cast<uint32_t>(b.SPSM);
    // Data uploaded in this same draw is newer than any target: invalidate
    // instead of reading targets back over it.
    for (auto it = recentTransfers.rbegin(); it != recentTransfers.rend(); ++it) {
        // The search runs from the newest record and wants the same draw, base block, format and
        // exact rectangle. A transfer that merely overlaps the read does not count.
        if (it->drawSerial == drawSerial && it->bitbltbuf.DBP == sbp && it->bitbltbuf.DPSM == spsm && it->rect == r) {
            textureCache->InvalidateWrittenMemory(GSAddressHelper::Make(sbp, sbw, spsm), r, true);
            return;
        }
    }
    const bool sameBufferMove = (env.TRXDIR & 3) == kXdirLocalToLocal && b.DBP == b.SBP;
    textureCache->InvalidateForGuestRead(sbp, sbw, spsm, r, sameBufferMove);
}

void GSRendererHW::CopyLocalToLocal()
{
    EndShuffleBatch();
    // A fix that returns true has done the whole move: neither the transfer record nor the TRXDIR
    // change below happens for it.
    if (m_fix_move && m_fix_move(*this))
        return;
    if ((env.TRXDIR & 3) == kXdirOff)
        return;
    const BITBLTBUFRegister b(env.BITBLTBUF);
    const TRXPOSRegister pos(env.TRXPOS);
    const TRXREGRegister reg(env.TRXREG);
    // Positions are masked to 11 bits (0 to 2047), sizes to 12 bits (up to 4095), so position plus
    // size can pass the 2048 edge.
    const int32_t sx = static_cast<int32_t>(pos.SSAX & 0x7FF), sy = static_cast<int32_t>(pos.SSAY & 0x7FF);
    const int32_t dx = static_cast<int32_t>(pos.DSAX & 0x7FF), dy = static_cast<int32_t>(pos.DSAY & 0x7FF);
    const int32_t w = static_cast<int32_t>(reg.RRW & 0xFFF), h = static_cast<int32_t>(reg.RRH & 0xFFF);
    // When the GPU path declines, the base class does the move in memory and this function records
    // nothing itself.
    if (!MoveLocalToLocalOnGpu(b, sx, sy, dx, dy, w, h)) {
        GSState::CopyLocalToLocal();
        return;
    }
    // The rectangle is recorded unwrapped: dx 2000 with w 100 gives x1 2100.
    RecordGpuMove(b, {dx, dy, dx + w, dy + h});
    // Only the two direction bits change. With the direction off, calling this again for the same
    // transfer returns at the check above.
    env.TRXDIR = (env.TRXDIR & ~3ull) | kXdirOff;
}

void GSRendererHW::RecordGpuMove(const BITBLTBUFRegister& b, const GSRect& dst)
{
    if (!recentTransfers.empty()) {
        GSTransferRecord last = recentTransfers.back();
        // Only the newest record is considered, and it must be a move to the same base block. The
        // merged record keeps the earlier BITBLTBUF.
        if (last.bitbltbuf.DBP == b.DBP && last.kind == kTransferMove) {
            recentTransfers.pop_back();
            // The union is a bounding box: {0,0,64,32} followed by {64,0,128,32} becomes
            // {0,0,128,32}. Moves that do not touch also take in the gap between them.
            last.rect = {std::min(last.rect.x0, dst.x0), std::min(last.rect.y0, dst.y0),
                         std::max(last.rect.x1, dst.x1), std::max(last.rect.y1, dst.y1)};
            last.drawSerial = drawSerial;
            last.gpuMove = 1;
            last.transferNumber = transferCount;
            recentTransfers.push_back(last);
            lastTransferSerial = drawSerial;
            return;
        }
    }
    GSTransferRecord rec{};
    rec.bitbltbuf = b;
    rec.drawSerial = drawSerial;
    rec.rect = dst;
    rec.kind = kTransferMove;
    rec.gpuMove = 1;
    rec.transferNumber = transferCount;
    recentTransfers.push_back(rec);
}

GSTextureCache::Target* GSRendererHW::FindOutputTarget(uint64_t tex0, const int32_t size[2], bool feedback)
{
    return textureCache->FindDisplayTarget(tex0, size, UpscaleFactor(), feedback);
}

void GSRendererHW::DumpOutputTarget(const GSTextureCache::Target* t, int circuit, uint32_t bp, uint32_t psm)
{
    if (!ActiveGSConfig.testOption(GSOptionDumpFrames) || !ActiveGSConfig.shouldDumpDraw(drawSerial, GSDumpFrameNumber))
        return;
    t->texture->Save(GSGetDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", static_cast<long long>(drawSerial),
                                   static_cast<long long>(GSDumpFrameNumber), circuit, bp, GSPsmName(psm)));
}

GSTexture* GSRendererHW::RenderDisplayOutput(int circuit, float& scale, int& verticalOffset)
{
    // Any circuit value other than 0 selects the second circuit.
    const int index = circuit == 0 ? 0 : 1;
    const GSDisplayCircuit& k = display.circuit[index];
    int32_t size[2];
    display.GetFramebufferSize(size, index);
    const int32_t* fb = k.framebufferRect;
    // An empty rectangle or a zero FBW means there is nothing to show. The FBW test also protects
    // the division by FBW in the vertical offset below.
    if (fb[2] <= fb[0] || fb[3] <= fb[1] || k.FBW == 0 || size[0] < 0 || size[1] < 0)
        return nullptr;
    // k refers into display, so the FBP read next is the one this call leaves behind.
    display.RebaseFramebufferRect(index);

    const uint32_t fbp = static_cast<uint32_t>(k.FBP);
    // FBP counts pages of 32 blocks while TEX0 wants blocks: FBP 0x8C gives block 0x1180. FBW goes
    // in at bit 14 and PSM at bit 20.
    const uint64_t tex0 = static_cast<uint64_t>((fbp * 32) & 0x3FFF) | (static_cast<uint64_t>(k.FBW & 0x3F) << 14) |
                          (static_cast<uint64_t>(k.PSM & 0x3F) << 20);
    GSTextureCache::Target* t = FindOutputTarget(tex0, size, false);
    if (!t)
        return nullptr;
    uint32_t start = fbp * 32;
    const uint32_t base = t->BaseBlock();
    // A target can run past the end of GS memory and continue at block 0. For base 0x3E00 and
    // start 0x80, the start becomes 0x4080, which lies 0x280 blocks into the target.
    if (start < base && t->UnwrappedEndBlock() > kGSBlockCount)
        start += kGSBlockCount;
    // Shown as it is if that fails; the areas stay for the next frame.
    static_cast<void>(t->UploadDirtyAreas(false));
    scale = t->scale;
    if (start > base) {
        const uint32_t pageHeight = static_cast<uint32_t>(GSLocalMemory::Format(static_cast<uint32_t>(k.PSM)).pageSize[1]);
        // Those 0x280 blocks are 20 pages; at FBW 10 that is 2 page rows, or 64 unscaled lines
        // with 32-line pages. The division drops a remainder within a row. When start equals base,
        // verticalOffset keeps the caller's value.
        verticalOffset = static_cast<int>(((start - base) / 32) / static_cast<uint32_t>(k.FBW) * pageHeight);
    }
    DumpOutputTarget(t, circuit, fbp * 32, static_cast<uint32_t>(k.PSM));
    lastDisplayed = t->texture;
    return t->texture;
}

GSTexture* GSRendererHW::RenderFeedbackOutput(float& scale)
{
    if (!privileged)
        return nullptr;
    const EXTBUFRegister extbuf(privileged->EXTBUF);
    // FBIN picks the display circuit whose size and pixel format the feedback uses.
    const int index = static_cast<int>(extbuf.FBIN & 1);
    int32_t size[2];
    display.GetFramebufferSize(size, index);
    // BP already counts blocks, so unlike FBP it is not multiplied by 32.
    const uint32_t exbp = static_cast<uint32_t>(extbuf.BP);
    const uint32_t psm = static_cast<uint32_t>(display.circuit[index].PSM);
    // TEX0's TBP0 and TBW are EXTBUF's BP and BW.
    const uint64_t tex0 = (extbuf.BP | extbuf.BW << 14) | (static_cast<uint64_t>(psm & 0x3F) << 20);
    GSTextureCache::Target* t = FindOutputTarget(tex0, size, true);
    if (!t)
        return nullptr;
    static_cast<void>(t->UploadDirtyAreas(false));
    scale = t->scale;
    // The 3 marks the feedback output in the dump's file name.
    DumpOutputTarget(t, 3, exbp, psm);
    return t->texture;
}

void GSRendererHW::ReleaseDrawResources()
{
    ReleaseDrawTemporaries();
    DiscardCachedTextures(true, true, true);
    GSRenderer::ReleaseDrawResources();
}

void GSRendererHW::TrimRecentTransfers()
{
    // Once more than 19 draws have passed since the last noted transfer, the whole list goes.
    if (drawSerial - lastTransferSerial > kTransferIdleDraws) {
        recentTransfers.clear();
        return;
    }
    for (size_t i = recentTransfers.size(); i-- > 0;) {
        // At draw 100 with records from draws 10, 30, 45 and 90, the walk from the newest stops at
        // 45, which is 55 draws old. The records of 10 and 30 are erased. This relies on the list
        // being in draw order.
        if (drawSerial - recentTransfers[i].drawSerial > kTransferKeepDraws) {
            // It and the newer records stay.
            recentTransfers.erase(recentTransfers.begin(), recentTransfers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void GSRendererHW::OnVSync(int field, bool registersWritten, bool idleFrame)
{
    // An idle frame neither trims nor ages, so cached entries do not grow older across it.
    if (!idleFrame) {
        TrimRecentTransfers();
        textureCache->AgeEntries();
    }
    // The limit is 1 GiB, and the message counts in units of 1048576 bytes, so it reports just
    // over 1024 at the earliest.
    if (textureCache->hashCacheBytes > kHashCacheLimit) {
        const float mib = static_cast<float>(textureCache->hashCacheBytes) * (1.0f / 1048576.0f);
        EmuHost::showMessage("HashCacheOverflow", fmt::format("Hash cache has used {:.2f} MB of VRAM, disabling.", mib),
                             15.0f);
        // Sources go along with the hash cache, but targets stay, since they may hold pixels not
        // yet read back to GS memory.
        textureCache->DropAll(true, false, true);
        if (GSDevice* device = GSGetCurrentDevice())
            device->PurgePool();
        // Level 1 keeps the cache from using the hash cache again.
        ActiveGSConfig.TexturePreloading = 1;
    }
    // A skip count set by a before-draw fix ends with the frame instead of swallowing draws of the
    // next one.
    m_skip_remaining = 0;
    m_skip_delay = 0;
    GSRenderer::OnVSync(field, registersWritten, idleFrame);
}

bool GSRendererHW::IsUpscaling()
{
    return ActiveGSConfig.upscaleMultiplier() != 1.0f;
}

float GSRendererHW::UpscaleMultiplier()
{
    return ActiveGSConfig.upscaleMultiplier();
}

float GSRendererHW::OutputScaleFactor()
{
    return UpscaleMultiplier();
}

float GSRendererHW::UpscaleFactor() const
{
    return ActiveGSConfig.upscaleMultiplier();
}

float GSRendererHW::NudgedUpscaleFactor() const
{
    // The base method is not const, hence the cast. The qualified name matters: without it the
    // call would find this function again and recurse without end.
    return const_cast<GSRendererHW*>(this)->GSRenderer::NudgedUpscaleFactor();
}

void GSRendererHW::RaiseNewestDrawShown(int64_t draw)
{
    // The value only rises; an older draw leaves it unchanged.
    newestDrawShown = std::max(newestDrawShown, draw);
}

GSTexture* GSRendererHW::FindPaletteSourceTexture(uint32_t cbp, uint32_t cpsm, uint32_t cbw, int32_t& offsetX,
                                                  int32_t& offsetY, float& scale, int32_t width, int32_t height)
{
    // The CLUT passes TEXCLUT's COU (in 16-pixel units) and COV in the
    // offset; the lookup answers the palette buffer's place in the target.
    const int32_t cou = offsetX, cov = offsetY;
    // The lookup works on a local copy, so the caller's offsets stay as passed when nothing is
    // found.
    int32_t offset[2] = {offsetX, offsetY};
    const int32_t size[2] = {width, height};
    GSTexture* t = textureCache->FindDisplaySourceTexture(cbp, cpsm, cbw, offset, scale, size);
    if (t) {
        // With COU 2, COV 1 and a lookup answer of (64, 32), the caller gets (96, 33).
        offsetX = offset[0] + cou * 16;
        offsetY = offset[1] + cov;
    }
    return t;
}

void GSRegisterHardwareRenderer()
{
    // One class serves all three kinds because it draws through the current GSDevice. Each factory
    // call makes a new renderer.
    for (const RendererKind kind : {RendererKind::D3D11, RendererKind::OpenGL, RendererKind::D3D12})
        if (!GSHasRendererFactory(static_cast<uint8_t>(kind)))
            GSRegisterRendererFactory(static_cast<uint8_t>(kind), [] { return std::make_unique<GSRendererHW>(); });
}
