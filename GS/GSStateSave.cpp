// The GS state record that carries the whole GS over a renderer reopen:
// registers, the current vertex, the transfer in progress, local memory and
// the GIF path decoders.
#include "GSState.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "Renderers/Common/GSRenderer.h"
#include "common/GifTag.h"
#include "common/UnalignedWords.h"

#include <cstring>

namespace {

// Appends values back to back with memcpy, since fields fall on unaligned offsets. It has no bound
// of its own; SaveState checks the record size before making one.
class Writer {
public:
    explicit Writer(uint8_t* p) : p(p) {}
    template <class T>
    void Put(const T& v)
    {
        std::memcpy(p, &v, sizeof(T));
        p += sizeof(T);
    }
    void Bytes(const void* src, size_t n)
    {
        std::memcpy(p, src, n);
        p += n;
    }
    void Skip(size_t n) { p += n; }

private:
    uint8_t* p;
};

// Bytes and Skip do not look at end, so LoadState compares the record size with the whole layout
// before its main pass.
class Reader {
public:
    Reader(const uint8_t* p, size_t size) : p(p), end(p + size) {}
    template <class T>
    T Get()
    {
        T v{};
        if (static_cast<size_t>(end - p) >= sizeof(T))
            std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    }
    void Bytes(void* dst, size_t n)
    {
        std::memcpy(dst, p, n);
        p += n;
    }
    void Skip(size_t n) { p += n; }

private:
    const uint8_t* p;
    const uint8_t* end;
};

constexpr int32_t kStagingLimit = static_cast<int32_t>(GSState::kStagingSize);

// The saved tag of a path: NLOOP left, NREG and REGS as the decoder holds them.
void PathTag(const GifPathState& p, uint64_t& lo, uint64_t& hi)
{
    // Clears bits 0 to 14 and 60 to 63 and refills them from the decoder; the other tag bits stay.
    // An nreg of 16 is stored as 0, which is how a GIF tag writes sixteen registers.
    lo = (p.tag & ~uint64_t{0x7FFF} & ~(uint64_t{0xF} << 60)) | (p.nloop & 0x7FFF) |
         (uint64_t{p.nreg & 0xF} << 60);
    // Packs one register per four bits, first in the lowest: a list starting 1, 2 gives a low byte
    // of 0x21.
    hi = 0;
    for (int k = 0; k < 16; k++)
        hi |= uint64_t{p.regList[k] & 0xFu} << (4 * k);
}

}  // namespace

// Field order and widths here are the record format, and LoadState reads them back in the same
// sequence. A change on one side needs the same change on the other, along with the byte counts
// checked there. A size query returns before anything is flushed.
int32_t GSState::SaveState(FreezeRecord& record, bool sizeQuery)
{
    if (sizeQuery) {
        record.size = kStateSize;
        return 0;
    }
    if (!record.data || record.size < kStateSize)
        return -1;
    // Flushing and writing back come before local memory is copied, so that finished drawing is
    // part of the saved bytes.
    FlushForReason(GSFlushSaveState);
    if (ActiveGSConfig.testOption(GSOptionWriteBackOnSave))
        WriteBackCachedTargets();

    Writer w(record.data);
    w.Put<uint32_t>(kStateVersion);
    w.Put(env.PRIM);
    w.Put(env.PRMODECONT);
    w.Put(env.TEXCLUT);
    w.Put(env.SCANMSK);
    w.Put(env.TEXA);
    w.Put(env.FOGCOL);
    w.Put(env.DIMX);
    w.Put(env.DTHE);
    w.Put(env.COLCLAMP);
    w.Put(env.PABE);
    w.Put(env.BITBLTBUF);
    w.Put(env.TRXDIR);
    w.Put(env.TRXPOS);
    // This register fills two slots; LoadState skips the first and reads the second.
    w.Put(env.TRXREG);
    w.Put(env.TRXREG);
    for (const GSDrawContext& c : env.ctxt)
        w.Bytes(c.Registers(), 8 * GSDrawContext::kRegisterCount);
    // The vertex takes 32 bytes: four of colour, five 4-byte values, two 2-byte coordinates and Z.
    w.Bytes(currentVertex.RGBA, 4);
    w.Put(currentVertex.Q);
    w.Put(currentVertex.S);
    w.Put(currentVertex.T);
    w.Put(currentVertex.UV);
    w.Put(currentVertex.FOG);
    w.Put(currentVertex.X);
    w.Put(currentVertex.Y);
    w.Put(currentVertex.Z);
    // The bytes of a pixel split between upload pieces, which wait in the
    // staging buffer for the rest of the pixel.
    uint8_t carried[8] = {};
    // Bytes received but not yet consumed. Outside 1 to 8, or when no upload is running, the field
    // stays zero, yet its 8 bytes are still written to keep later offsets fixed.
    const int32_t carriedCount = transfer.bytesReceived - transfer.bytesDone;
    if (transfer.write == 1 && carriedCount > 0 && carriedCount <= 8)
        std::memcpy(carried, transfer.staging + transfer.bytesDone, static_cast<size_t>(carriedCount));
    w.Bytes(carried, 8);
    w.Put(transfer.x);
    w.Put(transfer.y);
    w.Put(transfer.width);
    w.Put(transfer.height);
    w.Put(transfer.bitbltbuf.u64);
    w.Put(transfer.trxpos.u64);
    w.Put(transfer.trxreg.u64);
    w.Put(transfer.rect);
    w.Put(transfer.bytesTotal);
    w.Put(transfer.bytesDone);
    w.Put(transfer.bytesReceived);
    w.Put(transfer.write);
    w.Bytes(mem.memoryBase, kGSMemorySize);
    for (GifPathState& p : gifPath) {
        uint64_t lo, hi;
        PathTag(p, lo, hi);
        // The rebuilt words also go back into the live decoder, so it and the record hold the same
        // tag.
        p.tag = lo;
        p.regs = hi;
        w.Put(lo);
        w.Put(hi);
        w.Put(p.regIndex);
    }
    w.Put(pendingQ);
    return 0;
}

// Runs in two passes. The first only inspects the record, and each failure there returns -1 with
// the running state untouched. The second starts at the flush and overwrites everything, so new
// checks belong before it.
int32_t GSState::LoadState(const FreezeRecord& record)
{
    if (!record.data || record.size <= 0)
        return -1;
    uint32_t version;
    std::memcpy(&version, record.data, 4);
    if (version >= 10) {
        GSErrorPrintf("GS: Savestate version is incompatible.  Load aborted.");
        return -1;
    }
    if (record.size < (version < 9 ? kStateSizeOld : kStateSize))
        return -1;

    // Check the whole record before anything changes: a damaged one must not
    // index past the register list or the staging buffer.
    const size_t extraPrim = version < 7 ? 8 : 0;
    // Older contexts are longer: a version 4 record has 8 + 28 = 36 extra bytes in each, and
    // version 5 or 6 has 8.
    const size_t extraContext = (version < 7 ? 8 : 0) + (version < 5 ? 28 : 0);
    const size_t contextBytes = 8 * GSDrawContext::kRegisterCount + extraContext;
    // In order: version, PRIM, its old extra slot, 14 registers counting TRXREG twice, two
    // contexts, the vertex, the carried pixel bytes, and the transfer's x and y.
    const size_t headerBytes = 4 + 8 + extraPrim + 8 * 14 + 2 * contextBytes + 32 + 8 + 8;
    // Width and height take 8 bytes, three registers 24, the rectangle 16, three counters 12 and
    // the write flag 1, which makes 61. Before version 9 none of these were stored.
    const size_t transferBytes = version >= 9 ? 61 : 0;
    // The tail is four GIF paths of 20 bytes each, then the 4-byte pendingQ.
    const size_t needed = headerBytes + transferBytes + kGSMemorySize + 80 + 4;
    if (static_cast<size_t>(record.size) < needed)
        return -1;
    const uint8_t* transferAt = record.data + headerBytes;
    int32_t position[2];
    // The running position is the last 8 bytes of the header, present in every accepted version.
    std::memcpy(position, transferAt - 8, 8);
    bool damaged = position[0] < 0 || position[1] < 0;
    if (version >= 9) {
        Reader t(transferAt, transferBytes);
        const int32_t width = t.Get<int32_t>(), height = t.Get<int32_t>();
        t.Skip(24 + 16);
        const int32_t total = t.Get<int32_t>(), done = t.Get<int32_t>(), received = t.Get<int32_t>();
        const uint8_t write = t.Get<uint8_t>();
        // An upload carries at most the bytes of one split pixel past done.
        damaged = damaged || width < 0 || height < 0 || total < 0 || done < 0 || received < 0 ||
                  total > kStagingLimit || done > received || received > total ||
                  (write == 1 && received - done > 8);
    }
    if (damaged) {
        GSErrorPrintf("GS: Savestate transfer record is damaged.  Load aborted.");
        return -1;
    }
    const uint8_t* pathsAt = transferAt + transferBytes + kGSMemorySize;
    for (int k = 0; k < 4; k++) {
        Reader pr(pathsAt + 20 * k, 20);
        const GifTag tag = GifTag::fromLow(pr.Get<uint64_t>());
        pr.Skip(8);
        const uint32_t regIndex = pr.Get<uint32_t>();
        // A path with no loops left may hold any index, because the index is restored only when
        // nloop is not zero.
        if (tag.nloop() != 0 && regIndex >= tag.nreg()) {
            GSErrorPrintf("GS: Savestate GIF path record is damaged.  Load aborted.");
            return -1;
        }
    }

    FlushForReason(GSFlushLoadState);
    ResetGS(true);

    Reader r(record.data, static_cast<size_t>(record.size));
    r.Skip(4);
    env.PRIM = r.Get<uint64_t>();
    r.Skip(extraPrim);
    env.PRMODECONT = r.Get<uint64_t>();
    env.TEXCLUT = r.Get<uint64_t>();
    env.SCANMSK = r.Get<uint64_t>();
    env.TEXA = r.Get<uint64_t>();
    env.FOGCOL = r.Get<uint64_t>();
    env.DIMX = r.Get<uint64_t>();
    env.DTHE = r.Get<uint64_t>();
    env.COLCLAMP = r.Get<uint64_t>();
    env.PABE = r.Get<uint64_t>();
    env.BITBLTBUF = r.Get<uint64_t>();
    env.TRXDIR = r.Get<uint64_t>();
    env.TRXPOS = r.Get<uint64_t>();
    r.Skip(8);
    env.TRXREG = r.Get<uint64_t>();
    for (GSDrawContext& c : env.ctxt) {
        uint64_t* regs = c.Registers();
        for (int k = 0; k < GSDrawContext::kRegisterCount; k++) {
            regs[k] = r.Get<uint64_t>();
            // The extra 8 bytes of older contexts sit right after the third register, not at the
            // end.
            if (k == 2)
                r.Skip(version < 7 ? 8 : 0);
        }
        r.Skip(version < 5 ? 28 : 0);
        // Keeps the low 16 bits of each half. UpdateScissor takes the halves as whole 32-bit
        // numbers, so stray bits would shift the offset.
        c.XYOFFSET &= 0xFFFF0000FFFFull;
    }
    r.Bytes(currentVertex.RGBA, 4);
    currentVertex.Q = r.Get<float>();
    currentVertex.S = r.Get<float>();
    currentVertex.T = r.Get<float>();
    currentVertex.UV = r.Get<uint32_t>();
    currentVertex.FOG = r.Get<uint32_t>();
    currentVertex.X = r.Get<uint16_t>();
    currentVertex.Y = r.Get<uint16_t>();
    currentVertex.Z = r.Get<uint32_t>();
    uint8_t carried[8];
    r.Bytes(carried, 8);
    transfer.x = r.Get<int32_t>();
    transfer.y = r.Get<int32_t>();
    if (version >= 9) {
        transfer.width = r.Get<int32_t>();
        transfer.height = r.Get<int32_t>();
        transfer.bitbltbuf.u64 = r.Get<uint64_t>();
        transfer.trxpos.u64 = r.Get<uint64_t>();
        transfer.trxreg.u64 = r.Get<uint64_t>();
        transfer.rect = r.Get<GSRect>();
        transfer.bytesTotal = r.Get<int32_t>();
        transfer.bytesDone = r.Get<int32_t>();
        transfer.bytesReceived = r.Get<int32_t>();
        transfer.write = r.Get<uint8_t>();
        // The first pass has limited this difference to 8 and bytesReceived to the staging size,
        // so the copy stays inside both buffers.
        if (transfer.write == 1 && transfer.bytesReceived > transfer.bytesDone)
            std::memcpy(transfer.staging + transfer.bytesDone, carried,
                        static_cast<size_t>(transfer.bytesReceived - transfer.bytesDone));
    } else {
        // Older records kept only the running position.
        const TRXREGRegister reg(env.TRXREG);
        const TRXPOSRegister pos(env.TRXPOS);
        transfer.width = static_cast<int32_t>(reg.RRW);
        transfer.height = static_cast<int32_t>(reg.RRH);
        transfer.bitbltbuf = BITBLTBUFRegister(env.BITBLTBUF);
        transfer.trxpos = pos;
        transfer.trxreg = reg;
        // The rectangle runs from the destination corner by the register size: DSAX 16 with RRW 64
        // gives 16 to 80.
        transfer.rect = GSRect{static_cast<int32_t>(pos.DSAX), static_cast<int32_t>(pos.DSAY),
                               static_cast<int32_t>(pos.DSAX + reg.RRW), static_cast<int32_t>(pos.DSAY + reg.RRH)};
        // With all counters at zero the carried bytes are dropped, as nothing tells how many were
        // valid.
        transfer.bytesTotal = transfer.bytesDone = transfer.bytesReceived = 0;
        transfer.write = 1;
    }
    r.Bytes(mem.memoryBase, kGSMemorySize);
    for (GifPathState& p : gifPath) {
        const uint64_t lo = r.Get<uint64_t>();
        const uint64_t hi = r.Get<uint64_t>();
        const uint32_t regIndex = r.Get<uint32_t>();
        uint8_t unit[16];
        store64(unit, lo);
        store64(unit + 8, hi);
        // Clearing comes first so nothing from the old path survives, and the saved index goes in
        // after DecodeTag so that decoding cannot replace it.
        std::memset(&p, 0, sizeof(p));
        DecodeTag(p, unit, false);
        p.tag = lo;
        p.regs = hi;
        if (p.nloop != 0)
            p.regIndex = regIndex;
    }
    pendingQ = r.Get<float>();

    // Copied again after AttachEnvironment, so drawnEnv equals env whatever that call changed.
    // WriteTex0 below compares against it.
    drawnEnv = env;
    AttachEnvironment(false);
    drawnEnv = env;
    RefreshContextDerived();
    // The record has no palette contents. The CLUT is reset and TEX0 of the selected context
    // written again, which can reload it from local memory; that is why memory must be restored
    // first.
    mem.clut.Reset();
    WriteTex0(static_cast<int>(PRIMRegister(env.PRIM).CTXT), context->TEX0);

    GSDumpFrameNumber = 0;
    RefreshDisplayState();
    return 0;
}
