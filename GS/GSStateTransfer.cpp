// Image transfers between the host and GS local memory and within it: opening
// a transfer, staging host data, readback, local-to-local moves, the list of
// recent transfers, and the flushes of queued draws a transfer disturbs.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cstring>

namespace {

// Moves images in and out of GS local memory through one shared transfer record. WriteTrxdir
// latches the registers into it and clears its counters. An upload then arrives in pieces in
// WriteImageData, waits in the staging buffer and reaches memory in FlushPendingTransfer, while a
// readback is staged whole by BeginLocalToHostTransfer and handed out by ReadbackImage. A move
// within memory runs at once, straight from the registers. Queued draws that the transfer would
// disturb are flushed first, and both low bits of TRXDIR set mean that no transfer is open.
GSRect Union(const GSRect& a, const GSRect& b)
{
    return GSRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Bytes of whole pixels among len transfer bytes.
int32_t WholePixelBytes(int32_t len, uint32_t bpp)
{
    // At 4 bits a byte holds two pixels and at 8 bits one, so no byte count splits a pixel. At 24
    // bits, 100 bytes are cut to 99.
    if (bpp <= 8)
        return len;
    const int32_t unit = static_cast<int32_t>(bpp / 8);
    return len - len % unit;
}

}  // namespace

int32_t GSState::TransferSize(int32_t width, int32_t height, uint32_t psm)
{
    // Rounded up to whole bytes, so 3 by 1 pixels at 4 bits take 2, and capped at the staging
    // size, which bounds what the callers copy there.
    const int64_t bits = int64_t{width} * height * GSLocalMemory::Format(psm).transferBpp;
    return static_cast<int32_t>(std::min<int64_t>((bits + 7) / 8, kStagingSize));
}

void GSState::WriteTrxdir(const uint8_t* data)
{
    // Bytes still staged for the previous upload must reach memory now: the counters are reset
    // below, and a move may read what they write.
    FlushPendingTransfer();
    env.TRXDIR = GSLoad64(data);
    const uint32_t xdir = static_cast<uint32_t>(env.TRXDIR & 3);
    if (xdir == 2) {
        FlushIfTransferOverlapsDraw(true, true);
        CopyLocalToLocal();
        return;
    }
    if (xdir == 3)
        return;
    const TRXPOSRegister pos(env.TRXPOS);
    const TRXREGRegister reg(env.TRXREG);
    transfer.x = static_cast<int32_t>(xdir == 0 ? pos.DSAX : pos.SSAX);
    transfer.y = static_cast<int32_t>(xdir == 0 ? pos.DSAY : pos.SSAY);
    transfer.width = static_cast<int32_t>(reg.RRW);
    transfer.height = static_cast<int32_t>(reg.RRH);
    transfer.rect = GSRect{transfer.x, transfer.y, transfer.x + transfer.width, transfer.y + transfer.height};
    // A bytesTotal of 0 marks a size not worked out yet; WriteImageData and
    // BeginLocalToHostTransfer set it on first use. The register copies below keep later register
    // writes from changing where this transfer's data goes.
    transfer.bytesTotal = transfer.bytesDone = transfer.bytesReceived = 0;
    transfer.bitbltbuf = BITBLTBUFRegister(env.BITBLTBUF);
    transfer.trxpos = pos;
    transfer.trxreg = reg;
    transfer.write = xdir == 0;
}

void GSState::RecordTransfer(uint32_t kind, const GSRect& rect)
{
    const BITBLTBUFRegister b(env.BITBLTBUF);
    // A move does not fill the transfer record, so its buffer settings come from the registers,
    // while an upload uses those latched when it was opened.
    AddTransferRecord(GSTransferRecord{kind == kTransferUpload ? transfer.bitbltbuf : b, 0, rect, kind, 0, 0, {}, 0}, true);
}

void GSState::AddTransferRecord(GSTransferRecord record, bool merge)
{
    record.drawSerial = drawSerial;
    record.transferNumber = transferCount;
    // Consecutive transfers of one kind to the same base share a record, which keeps the first
    // one's buffer settings and grows to a rectangle around both: rows 0 to 32 and 32 to 64 become
    // 0 to 64. If there is a gap between them, the record covers that too.
    if (merge && !recentTransfers.empty() && recentTransfers.back().bitbltbuf.DBP == record.bitbltbuf.DBP &&
        recentTransfers.back().kind == record.kind) {
        GSTransferRecord& last = recentTransfers.back();
        last.rect = Union(last.rect, record.rect);
        last.drawSerial = record.drawSerial;
        last.transferNumber = record.transferNumber;
    } else {
        recentTransfers.push_back(record);
    }
    lastTransferSerial = drawSerial;
}

void GSState::WriteImageData(const uint8_t* data, int32_t bytes)
{
    if ((env.TRXDIR & 3) == 3)
        return;
    FlushIfTransferOverlapsDraw(true, false);
    const uint32_t dpsm = static_cast<uint32_t>(transfer.bitbltbuf.DPSM);
    if (transfer.bytesTotal == 0)
        transfer.bytesTotal = TransferSize(transfer.width, transfer.height, dpsm);
    // Data past the image's end is dropped: with 300 of 320 bytes received, a piece of 64 gives
    // 20. An empty rectangle has a total of 0 and closes at its first piece.
    const int32_t m = std::min(bytes, transfer.bytesTotal - transfer.bytesReceived);
    if (m <= 0) {
        env.TRXDIR |= kXdirOff;
        return;
    }
    if (transfer.bytesReceived == 0) {
        RecordTransfer(kTransferUpload, transfer.rect);
        if (m >= transfer.bytesTotal) {
            // One piece: straight to the image writer.
            OnLocalMemoryWrite(transfer.bitbltbuf, transfer.rect);
            GSLocalMemory::Format(dpsm).WriteImage(mem, transfer.x, transfer.y, data, transfer.bytesTotal,
                                                   transfer.bitbltbuf, transfer.trxpos, transfer.trxreg);
            // Equal counters leave FlushPendingTransfer nothing to write for this upload.
            transfer.bytesReceived = transfer.bytesDone = transfer.bytesTotal;
            transferCount++;
            perf.Add(GSPerfCounters::Swizzle, transfer.bytesTotal);
            env.TRXDIR |= kXdirOff;
            return;
        }
    }
    std::memcpy(transfer.staging + transfer.bytesReceived, data, static_cast<size_t>(m));
    transfer.bytesReceived += m;
    // Earlier pieces stay staged until the last one arrives or something else, such as the next
    // TRXDIR write, asks for a flush.
    if (transfer.bytesReceived >= transfer.bytesTotal)
        FlushPendingTransfer();
}

void GSState::FlushPendingTransfer()
{
    if (transfer.write != 1 || transfer.bytesDone >= transfer.bytesReceived)
        return;
    const uint32_t dpsm = static_cast<uint32_t>(transfer.bitbltbuf.DPSM);
    const GSPixelFormatDesc& fd = GSLocalMemory::Format(dpsm);
    int32_t len = transfer.bytesReceived - transfer.bytesDone;
    const bool complete = transfer.bytesReceived >= transfer.bytesTotal;
    // A pixel split between pieces waits in the staging buffer for the rest
    // of its bytes, so the writer always sees what a one-piece upload gives it.
    if (!complete)
        len = WholePixelBytes(len, fd.transferBpp);
    if (len <= 0)
        return;
    GSRect r = transfer.rect;
    if (GSIsHardwareRenderer() && !complete) {
        // Counted in 4-bit units so that pixels smaller than a byte work: len * 2 units, bpp / 4
        // of them per pixel. At 16 bits 100 bytes are 50 pixels, which take 2 rows at a width of
        // 32.
        const int32_t quarter = static_cast<int32_t>(fd.transferBpp / 4);
        const int64_t pixels = (int64_t{len} * 2 + quarter - 1) / quarter;
        const int64_t area = int64_t{r.Width()} * r.Height();
        if (pixels < area && r.Width() > 0) {
            const int32_t rows = static_cast<int32_t>((pixels + r.Width() - 1) / r.Width());
            r.y1 = std::max(fd.blockSize[1], r.y0 + rows);
            if (!recentTransfers.empty() && recentTransfers.back().bitbltbuf.DBP == transfer.bitbltbuf.DBP) {
                recentTransfers.back().rect = Union(recentTransfers.back().rect, r);
                lastTransferSerial = drawSerial;
            }
        }
    }
    OnLocalMemoryWrite(transfer.bitbltbuf, r);
    fd.WriteImage(mem, transfer.x, transfer.y, transfer.staging + transfer.bytesDone, len, transfer.bitbltbuf,
                  transfer.trxpos, transfer.trxreg);
    // Advances by what was written, not by what arrived: of 100 bytes at 24 bits, 99 go out and
    // the last waits for the next piece.
    transfer.bytesDone += len;
    transferCount++;
    perf.Add(GSPerfCounters::Swizzle, len);
    if (transfer.bytesDone >= transfer.bytesTotal)
        env.TRXDIR |= kXdirOff;
}

void GSState::BeginLocalToHostTransfer(uint8_t*, int32_t length)
{
    // A nonzero total means the image is already staged, so it is not fetched again for the same
    // transfer. length is only tested for being positive.
    if (length <= 0 || transfer.bytesTotal != 0 || (env.TRXDIR & 3) == 3)
        return;
    FlushIfTransferOverlapsDraw(false, true);
    const uint32_t spsm = static_cast<uint32_t>(transfer.bitbltbuf.SPSM);
    transfer.bytesTotal = TransferSize(transfer.width, transfer.height, spsm);
    if (transfer.bytesDone >= transfer.bytesTotal)
        return;
    const TRXPOSRegister& pos = transfer.trxpos;
    const GSRect r{static_cast<int32_t>(pos.SSAX), static_cast<int32_t>(pos.SSAY),
                   static_cast<int32_t>(pos.SSAX) + transfer.width, static_cast<int32_t>(pos.SSAY) + transfer.height};
    if (transfer.x == r.x0 && transfer.y == r.y0)
        OnLocalMemoryRead(transfer.bitbltbuf, r, false);
    // Stages the whole image at once, whatever length asks for; ReadbackImage then serves it in
    // pieces.
    GSLocalMemory::Format(spsm).ReadImage(mem, transfer.x, transfer.y, transfer.staging, transfer.bytesTotal,
                                          transfer.bitbltbuf, transfer.trxpos, transfer.trxreg);
    DumpReadbackImage(r);
}

void GSState::DumpReadbackImage(const GSRect& source)
{
    if (!DumpsWanted(GSOptionDumpTransferImages))
        return;
    const BITBLTBUFRegister& b = transfer.bitbltbuf;
    const std::string path =
        GSGetDumpPath("%05lld_read_%05x_%d_%s_%d_%d_%d_%d.bmp", static_cast<long long>(drawSerial),
                      static_cast<unsigned>(b.SBP), static_cast<int>(b.SBW), GSPsmName(static_cast<uint32_t>(b.SPSM)),
                      source.x0, source.y0, source.x1, source.y1);
    // The picture runs from (0, 0) to the rectangle's far corner; a guest
    // rectangle past the GS's 2048 is cut there.
    mem.ReadImageToBuffer(path.c_str(), static_cast<uint32_t>(b.SBP), static_cast<uint32_t>(b.SBW),
                          static_cast<uint32_t>(b.SPSM), std::min(source.x1, 2048), std::min(source.y1, 2048), 0, 0);
}

void GSState::ReadbackImage(uint8_t* destination, int32_t bytes)
{
    // BeginLocalToHostTransfer has to run first; while the total is 0, destination is left
    // untouched.
    if (bytes <= 0 || transfer.bytesTotal == 0 || (env.TRXDIR & 3) == 3)
        return;
    FlushIfTransferOverlapsDraw(false, true);
    // For a readback, bytesReceived counts the bytes handed out. A request past the end gets only
    // what is left, and the rest of destination is not written.
    const int32_t m = std::min(bytes, transfer.bytesTotal - transfer.bytesReceived);
    if (m < 1)
        return;
    std::memcpy(destination, transfer.staging + transfer.bytesReceived, static_cast<size_t>(m));
    transfer.bytesReceived += m;
    if (transfer.bytesReceived >= transfer.bytesTotal)
        env.TRXDIR |= kXdirOff;
}

// Flushes queued draws before a transfer overwrites a texture, frame or depth buffer they still
// need (destinationCheck), or reads a frame or depth buffer they have yet to write (sourceCheck).
// The rectangles come from the current registers. A write also invalidates the CLUT over the
// blocks it covers, even if no draw was flushed.
void GSState::FlushIfTransferOverlapsDraw(bool destinationCheck, bool sourceCheck)
{
    const BITBLTBUFRegister b(env.BITBLTBUF);
    const TRXPOSRegister pos(env.TRXPOS);
    const TRXREGRegister reg(env.TRXREG);
    const int32_t w = static_cast<int32_t>(reg.RRW), h = static_cast<int32_t>(reg.RRH);
    const GSRect dst{static_cast<int32_t>(pos.DSAX), static_cast<int32_t>(pos.DSAY),
                     static_cast<int32_t>(pos.DSAX) + w, static_cast<int32_t>(pos.DSAY) + h};
    const GSRect src{static_cast<int32_t>(pos.SSAX), static_cast<int32_t>(pos.SSAY),
                     static_cast<int32_t>(pos.SSAX) + w, static_cast<int32_t>(pos.SSAY) + h};
    const uint32_t dbp = static_cast<uint32_t>(b.DBP), dbw = static_cast<uint32_t>(b.DBW),
                   dpsm = static_cast<uint32_t>(b.DPSM);
    const uint32_t sbp = static_cast<uint32_t>(b.SBP), sbw = static_cast<uint32_t>(b.SBW),
                   spsm = static_cast<uint32_t>(b.SPSM);
    // 0 leaves the reason to the test that hits, so an upload reports which kind of buffer it
    // disturbed.
    const int32_t pickReason = sourceCheck && !destinationCheck ? GSFlushDownloadFifo
                               : sourceCheck                    ? GSFlushLocalToLocal
                                                                : 0;

    for (int32_t d = 0; d < queuedDrawCount; d++) {
        if (indexQueues[d].count == 0)
            continue;
        const GSQueuedDrawView draw = QueuedDrawView(d);
        const int32_t* dr = draw.drawRect;
        const PRIMRegister prim(draw.env.PRIM);
        const GSDrawContext& c = draw.Context();
        const GSRect drawArea{dr[0], dr[1], dr[2], dr[3]};
        bool flush = false;
        int32_t reason = 0;

        // Only a write matters to a texture; reading memory leaves what the draw samples as it is.
        if (destinationCheck && prim.TME) {
            const TEX0Register tex0(c.TEX0);
            const CLAMPRegister clamp(c.CLAMP);
            auto range = [](uint32_t wm, int32_t minv, int32_t maxv, uint32_t size, int32_t& lo, int32_t& hi) {
                if (!GSWrapRegionRange(wm, minv, maxv, lo, hi)) {
                    lo = 0;
                    hi = 1 << std::min<uint32_t>(size, 15);
                }
            };
            GSRect area;
            range(static_cast<uint32_t>(clamp.WMS), static_cast<int32_t>(clamp.MINU), static_cast<int32_t>(clamp.MAXU),
                  static_cast<uint32_t>(tex0.TW), area.x0, area.x1);
            range(static_cast<uint32_t>(clamp.WMT), static_cast<int32_t>(clamp.MINV), static_cast<int32_t>(clamp.MAXV),
                  static_cast<uint32_t>(tex0.TH), area.y0, area.y1);
            // A texture can be declared wider than its buffer: TBW 1 gives 64 texels a row while
            // TW 10 claims 1024. Testing the claimed area could hit blocks the draw does not
            // sample.
            if (FRAMERegister(c.FRAME).FBW == 1 && static_cast<int32_t>(tex0.TBW) * 64 < area.x1 - area.x0) {
                // Narrow to the texels the vertices reach.
                const GSVertexQueue& vq = vertexQueues[d];
                const GSIndexQueue& iq = indexQueues[d];
                float u0 = 3.4e38f, v0 = 3.4e38f, u1 = -3.4e38f, v1 = -3.4e38f;
                for (uint32_t k = 0; k < iq.count; k++) {
                    const GSDrawVertex& v = vq.buffer[iq.buffer[k]];
                    float u, t;
                    if (prim.FST) {
                        // UV is fixed point with four fraction bits, so 24 is texel 1.5.
                        u = static_cast<float>(v.UV & 0x3FFF) / 16.0f;
                        t = static_cast<float>((v.UV >> 16) & 0x3FFF) / 16.0f;
                    } else {
                        u = std::min(v.S / v.Q, 1.0f) * static_cast<float>(1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
                        t = std::min(v.T / v.Q, 1.0f) * static_cast<float>(1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
                    }
                    u0 = std::min(u0, u);
                    v0 = std::min(v0, t);
                    u1 = std::max(u1, u);
                    v1 = std::max(v1, t);
                }
                // Guest coordinates may be anything: keep them where block numbers are defined.
                auto texel = [](float f) { return std::clamp(GSFloatToInt32(f), -4096, 4096); };
                area = GSRect{texel(u0), texel(v0), texel(u1), texel(v1)};
            }
            bool hit = GSLocalMemory::BlockRangesOverlap(dbp, dbw, dpsm, dst, static_cast<uint32_t>(tex0.TBP0),
                                                         static_cast<uint32_t>(tex0.TBW), static_cast<uint32_t>(tex0.PSM),
                                                         area);
            const TEX1Register tex1(c.TEX1);
            if (!hit && tex1.MXL >= 1 && tex1.MXL <= 6 && tex1.MMIN >= 2 && tex1.MMIN <= 5) {
                for (uint32_t k = static_cast<uint32_t>(tex1.MXL); k >= 1 && !hit; k--) {
                    // Levels 1 to 3 lie in MIPTBP1 and 4 to 6 in MIPTBP2, 20 bits each: 14 of
                    // base, then 6 of width. Level 5 is the second entry of MIPTBP2, at shift 20.
                    const uint64_t m = k <= 3 ? c.MIPTBP1 : c.MIPTBP2;
                    const uint32_t shift = 20 * ((k - 1) % 3);
                    const uint32_t tbp = static_cast<uint32_t>((m >> shift) & 0x3FFF);
                    const uint32_t tbw = static_cast<uint32_t>((m >> (shift + 14)) & 0x3F);
                    const GSRect la{area.x0 >> k, area.y0 >> k, area.x1 >> k, area.y1 >> k};
                    hit = GSLocalMemory::BlockRangesOverlap(dbp, dbw, dpsm, dst, tbp, tbw,
                                                            static_cast<uint32_t>(tex0.PSM), la);
                }
            }
            if (hit) {
                flush = true;
                reason = GSFlushUploadOverTexture;
            }
        }

        const TESTRegister test(c.TEST);
        const FRAMERegister frame(c.FRAME);
        const ZBUFRegister zbuf(c.ZBUF);
        // FBP counts pages of 32 blocks, so FBP 10 is block 320. ZBUF has no width of its own, so
        // the depth test below uses the frame's.
        const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
        // An equal base counts as a hit whatever the areas; at worst this flushes a draw that did
        // not need it.
        auto touches = [&](uint32_t bp, uint32_t psm) {
            return (destinationCheck &&
                    (dbp == bp || GSLocalMemory::BlockRangesOverlap(dbp, dbw, dpsm, dst, bp, fbw, psm, drawArea))) ||
                   (sourceCheck &&
                    (sbp == bp || GSLocalMemory::BlockRangesOverlap(sbp, sbw, spsm, src, bp, fbw, psm, drawArea)));
        };
        if (!flush) {
            // Low bits of 1 mean an enabled alpha test that never passes, and an even AFAIL then
            // leaves the frame unwritten. DATE reads the frame's alpha, so it counts even where no
            // colour is written.
            const bool alphaKills = (c.TEST & 0xF) == 0x1 && !(test.AFAIL & 1);
            const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
            const bool colourWritten = (GSLocalMemory::Format(fpsm).frameBitMask & ~static_cast<uint32_t>(frame.FBMSK)) != 0;
            if (((!alphaKills && colourWritten) || test.DATE) && touches(fbp, fpsm)) {
                flush = true;
                reason = pickReason ? pickReason : GSFlushUploadOverFrame;
            }
        }
        if (!flush) {
            // NEVER and ALWAYS decide without looking at the stored depth. The depth buffer is
            // skipped only if the draw neither reads nor writes it.
            const bool depthRead = test.ZTE && test.ZTST != kZtstNever && test.ZTST != kZtstAlways;
            const bool alphaKillsAll = AlphaTestBlocksDepthWrite(static_cast<uint32_t>(c.TEST));
            const bool skip = alphaKillsAll ? !depthRead : (!depthRead && zbuf.ZMSK);
            if (!skip && touches(static_cast<uint32_t>(zbuf.ZBP) * 32, static_cast<uint32_t>(zbuf.PSM))) {
                flush = true;
                reason = pickReason ? pickReason : GSFlushUploadOverDepth;
            }
        }
        // queuedDrawCount is read again on each pass and draws without indices are skipped, so the
        // walk can go on after a flush.
        if (flush)
            FlushForReason(reason);
    }
    if (destinationCheck) {
        const uint32_t first = GSLocalMemory::FirstBlockOfRect(dbp, dbw, dpsm, dst);
        // The end is raised to the next multiple of 32 blocks, the end of the page: a last block
        // of 70 gives 96.
        const uint32_t last = (GSLocalMemory::LastBlockOfRect(dbp, dbw, dpsm, dst) & ~31u) + 32;
        mem.clut.InvalidateBlockRange(first, last, false);
    }
}

void GSState::CopyLocalToLocal()
{
    // Counted before RecordTransfer, so the record carries the number that includes this move.
    transferCount++;
    if ((env.TRXDIR & 3) == 3)
        return;
    const BITBLTBUFRegister b(env.BITBLTBUF);
    const TRXPOSRegister pos(env.TRXPOS);
    const TRXREGRegister reg(env.TRXREG);
    const int32_t w = static_cast<int32_t>(reg.RRW), h = static_cast<int32_t>(reg.RRH);
    const int32_t sx0 = static_cast<int32_t>(pos.SSAX), sy0 = static_cast<int32_t>(pos.SSAY);
    const int32_t dx0 = static_cast<int32_t>(pos.DSAX), dy0 = static_cast<int32_t>(pos.DSAY);
    const GSRect src{sx0, sy0, sx0 + w, sy0 + h};
    const GSRect dst{dx0, dy0, dx0 + w, dy0 + h};
    OnLocalMemoryRead(b, src, false);
    OnLocalMemoryWrite(b, dst);
    RecordTransfer(kTransferMove, dst);

    const uint32_t sbp = static_cast<uint32_t>(b.SBP), sbw = static_cast<uint32_t>(b.SBW);
    const uint32_t dbp = static_cast<uint32_t>(b.DBP), dbw = static_cast<uint32_t>(b.DBW);
    const GSPixelFormatDesc& sf = GSLocalMemory::Format(static_cast<uint32_t>(b.SPSM));
    const GSPixelFormatDesc& df = GSLocalMemory::Format(static_cast<uint32_t>(b.DPSM));

    const bool inPlace = sbp == dbp && src.x0 < dst.x1 && dst.x0 < src.x1 && src.y0 < dst.y1 && dst.y0 < src.y1;
    // In place, an axis on which the source starts at or after the destination is copied forwards
    // even if DIRX or DIRY asks otherwise, since going backwards could overwrite pixels not yet
    // read.
    bool xReverse = pos.DIRX && !(inPlace && sx0 >= dx0);
    bool yReverse = pos.DIRY && !(inPlace && sy0 >= dy0);
    if (inPlace && !xReverse && w > 0 && h > 0) {
        int32_t pw = df.pageSize[0], ph = df.pageSize[1];
        if (df.transferBpp == 8 || df.transferBpp == 4) {
            const GSPixelFormatDesc& pf = GSLocalMemory::Format(df.transferBpp == 8 ? PSM_P_8 : PSM_P_4);
            pw = pf.pageSize[0];
            ph = pf.pageSize[1];
        }
        const int32_t sy = yReverse ? sy0 + h - 1 : sy0, dy = yReverse ? dy0 + h - 1 : dy0;
        // Rows turn round if the destination starts below the source but within the same page.
        if (!(sy >= dy || dy >= (sy & ~(ph - 1)) + ph))
            yReverse = true;
        const int32_t sx = sx0, dx = dx0;
        // Copying forwards here would overwrite source pixels before they are read. With 64-pixel
        // pages a move from 10 to 20 is reversed, as 20 lies before the page's end at 64; one from
        // 10 to 70 is not.
        if (sx < dx && dx < (sx & ~(pw - 1)) + pw)
            xReverse = true;
    }

    // Pixels move one at a time with no buffer in between, so the directions chosen above decide
    // the result when the rectangles overlap.
    for (int32_t j = 0; j < h; j++) {
        const int32_t r = yReverse ? h - 1 - j : j;
        const int32_t sy = sy0 + r, dy = dy0 + r;
        for (int32_t i = 0; i < w; i++) {
            const int32_t c = xReverse ? w - 1 - i : i;
            // x wraps at 2048, so column 2047 is followed by column 0.
            const uint32_t v = sf.ReadPixel(mem, (sx0 + c) & 0x7FF, sy, sbp, sbw);
            df.WritePixel(mem, (dx0 + c) & 0x7FF, dy, v, dbp, dbw);
        }
    }
    // The move is finished, so image data sent afterwards is ignored until TRXDIR is written
    // again.
    env.TRXDIR |= kXdirOff;
}
