// The scratchpad channels (fromSPR, toSPR) and the MFIFO: fromSPR filling a
// ring in RDRAM and the VIF1 or GIF channel draining it as far as the data
// reaches, resuming a half-written block on the next fill.
#include "PS2Memory.h"

#include "DmaRegisters.h"
#include "FrameDumps.h"
#include "GraphicsFaults.h"
#include "GraphicsPathStats.h"
#include "Vif1Worker.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kMaxDrainRounds = 65536;
// Each round adds at most one block of 0xFFFF qwords and its tag, so 65,536
// rounds of a chain that loops gather up to 64 GiB, past the 32-bit sizes of a
// record. The drain hands what it gathered to the channel whenever it passes
// this size, so the stream stays whole and in order while memory stays small.
constexpr size_t kDrainPieceBytes = size_t(4) << 20;
static_assert(kDrainPieceBytes + 2 * (0xFFFF * 16 + 16) < (uint64_t(1) << 32));

struct Ring {
    uint32_t base;
    uint32_t mask;
    uint32_t size;
    uint32_t wrap(uint32_t x) const { return base | (x & mask); }
    uint32_t distance(uint32_t from, uint32_t to) const { return (to - from) & (size - 1); }
};

Ring ringOf(uint32_t rbor, uint32_t rbsr)
{
    return {rbor & ~rbsr, rbsr, (rbsr & ~0xFu) + 16};
}

const char* mfifoTraceText()
{
    static const char* text = std::getenv("VAXO_MFIFO_TRACE");
    return text;
}

}  // namespace

bool PS2Memory::runScratchpadDma(uint32_t base, uint32_t chcr)
{
    if ((base != dma::kFromSpr && base != dma::kToSpr) || ((chcr >> dma::kChcrModShift) & 3) != 0)
        return false;
    const uint32_t qwc = storedIoRegister(base + dma::kQwc) & 0xFFFF;
    const uint32_t madr = storedIoRegister(base + dma::kMadr);
    const uint32_t sadr = storedIoRegister(base + dma::kSadr);
    const uint32_t ramAddress = madr & 0x7FFFFFF0u;
    const uint32_t bytes = qwc * 16;
    DmaRegion ram;
    if (!scratchpad || !resolveDmaRegion(ramAddress, false, ram) || ram.base != rdram) {
        reportGraphicsFault(GraphicsFault::ScratchpadTransferBad, "scratchpad transfer outside RDRAM", madr);
        return false;
    }
    uint32_t sprOffset = sadr & 0x3FF0;
    const uint32_t mfd = (storedIoRegister(dma::kDCtrl) >> dma::kDCtrlMfdShift) & 3;

    if (base == dma::kFromSpr && (mfd == 2 || mfd == 3)) {
        const Ring ring = ringOf(storedIoRegister(dma::kDRbor), storedIoRegister(dma::kDRbsr));
        if (const char* trace = mfifoTraceText()) {
            (void)trace;
            static long transfers = 0;
            ++transfers;
            if (transfers < 40 || transfers % 50 == 0) {
                const dma::SourceTag tag = dma::SourceTag::read(scratchpad + sprOffset);
                std::fprintf(stderr, "[mfifo] ch8 #%ld madr=%08x sadr=%04x qwc=%u first tag id=%u qwc=%u\n", transfers,
                             madr, sprOffset, qwc, tag.id(), tag.qwc());
            }
        }
        // One qword at a time: each lands where the ring wraps it, and a ring
        // that reaches past RDRAM stops the copy there.
        for (uint32_t i = 0; i < qwc; ++i) {
            const uint32_t target = ring.wrap(madr + i * 16);
            DmaRegion out;
            if (!resolveDmaRegion(target, false, out) || out.base != rdram || uint64_t(out.offset) + 16 > out.size) {
                reportGraphicsFault(GraphicsFault::MfifoRingBad, "MFIFO ring outside RDRAM", target);
                return false;
            }
            std::memcpy(rdram + out.offset, scratchpad + sprOffset, 16);
            markCodeModified(out.offset, 16);
            sprOffset = (sprOffset + 16) & (kScratchpadSize - 1);
        }
        ioRegisters[base + dma::kMadr] = ring.base | (ring.mask & (madr + bytes));
        ioRegisters[base + dma::kQwc] = 0;
        ioRegisters[base + dma::kSadr] = sprOffset;
        completeDmaChannel(base, dma::kFromSprBit);
        drainMfifo();
        return true;
    }

    if (uint64_t(ram.offset) + bytes > ram.size) {
        reportGraphicsFault(GraphicsFault::ScratchpadTransferBad, "scratchpad transfer past the end of RDRAM", madr);
        return false;
    }
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t chunk = std::min(bytes - done, kScratchpadSize - sprOffset);
        if (base == dma::kFromSpr)
            std::memcpy(rdram + ram.offset + done, scratchpad + sprOffset, chunk);
        else
            std::memcpy(scratchpad + sprOffset, rdram + ram.offset + done, chunk);
        done += chunk;
        sprOffset = (sprOffset + chunk) & (kScratchpadSize - 1);
    }
    if (base == dma::kFromSpr)
        markCodeModified(ram.offset, bytes);
    ioRegisters[base + dma::kMadr] = (madr + bytes) & 0x7FFFFFF0u;
    ioRegisters[base + dma::kQwc] = 0;
    ioRegisters[base + dma::kSadr] = (sadr + bytes) & 0x3FF0;
    completeDmaChannel(base, base == dma::kFromSpr ? dma::kFromSprBit : dma::kToSprBit);
    return true;
}

namespace {

struct DrainTrace {
    bool on = false;
    uint64_t first = 0;
};

DrainTrace drainTraceSetting()
{
    static const DrainTrace setting = [] {
        DrainTrace t;
        t.on = readDecimalSetting("VAXO_MFIFO_TRACE", t.first);
        return t;
    }();
    return setting;
}

}  // namespace

// Collects n qwords of the ring from wrap(madr) on, cut where the ring ends.
static bool collectRing(PS2Memory& m, const Ring& ring, uint32_t from, uint32_t qwords, std::vector<uint8_t>& out)
{
    uint32_t at = ring.wrap(from);
    uint64_t bytes = uint64_t(qwords) * 16;
    while (bytes) {
        const uint32_t toEnd = ring.base + ring.size - at;
        const uint32_t chunk = uint32_t(std::min<uint64_t>(bytes, toEnd ? toEnd : ring.size));
        if (uint64_t(at) + chunk > m.ramSize() || !m.rdram) {
            reportGraphicsFault(GraphicsFault::MfifoRingBad, "MFIFO ring outside RDRAM", at);
            return false;
        }
        out.insert(out.end(), m.rdram + at, m.rdram + at + chunk);
        bytes -= chunk;
        at = ring.wrap(at + chunk);
    }
    return true;
}

void PS2Memory::drainMfifo()
{
    drainMfifoFrom(0);
}

void PS2Memory::drainMfifoFrom(uint32_t roundsBefore)
{
    mfifoSliceEnded = false;
    const uint32_t ch = mfifoDrainChannel();
    if (!ch)
        return;
    const uint32_t chcr = storedIoRegister(ch);
    if (!dma::chainRunning(chcr))
        return;
    const Ring ring = ringOf(storedIoRegister(dma::kDRbor), storedIoRegister(dma::kDRbsr));
    // The ring arithmetic needs a power-of-two size, and physical ring
    // addresses inside RDRAM.
    if (!std::has_single_bit(ring.size) || (ring.base & 0xE0000000u)) {
        reportGraphicsFault(GraphicsFault::MfifoRingBad, "MFIFO ring size is not a power of two", ring.mask);
        return;
    }
    const uint32_t producer = ring.wrap(storedIoRegister(dma::kFromSpr + dma::kMadr));
    uint32_t tadr = storedIoRegister(ch + dma::kTadr);
    uint32_t madr = storedIoRegister(ch + dma::kMadr);
    uint32_t remaining = mfifoResume ? (storedIoRegister(ch + dma::kQwc) & 0xFFFF) : 0;
    const bool tte = ch == dma::kVif1 && (chcr & dma::kChcrTte);
    const bool tie = (chcr & dma::kChcrTie) != 0;
    uint32_t tagBits = chcr >> 16;
    uint32_t blockId = (tagBits >> 12) & 7;
    bool blockIrq = (tagBits >> 15) & 1;

    static uint64_t drainNumber = 0;
    const DrainTrace trace = drainTraceSetting();
    const bool tracing = trace.on && drainNumber >= trace.first && drainNumber < trace.first + 400;
    ++drainNumber;
    if (tracing)
        std::fprintf(stderr, "[mfifo] drain tadr=%08x producer=%08x chcr=%08x qwc=%u\n", ring.wrap(tadr), producer,
                     chcr, remaining);

    std::vector<uint8_t> bytes;
    bool done = false;
    uint64_t delivered = 0;  // qwords handed over so far
    auto deliverPiece = [&] {
        if (bytes.empty())
            return;
        // The VIF1 worker queues what it is handed: a piece waits for the
        // one before it, or a looping chain would queue gigabytes.
        if (delivered && ch == dma::kVif1)
            Vif1Worker::waitIdle();
        delivered += bytes.size() / 16;
        std::vector<DmaChainRecord>& records = ch == dma::kVif1 ? vif1DmaRecords : gifDmaRecords;
        records.push_back({false, 0, uint32_t(bytes.size() / 16), std::move(bytes)});
        bytes.clear();
        dma::deliveringForDrain = true;
        try {
            deliverDmaChains();
        } catch (...) {
            dma::deliveringForDrain = false;
            throw;
        }
        dma::deliveringForDrain = false;
    };
    // Moves the qwords of the open block that the producer has written; true
    // when the block is finished.
    auto deliverBlock = [&]() {
        const uint32_t n = std::min(ring.distance(ring.wrap(madr), producer) / 16, remaining);
        if (n && !collectRing(*this, ring, madr, n, bytes)) {
            done = true;
            remaining = 0;
            return false;
        }
        madr = ring.wrap(madr + 16 * n);
        remaining -= n;
        if (remaining)
            return false;
        switch (blockId) {
        case dma::kEnd: tadr = madr; done = true; break;
        case dma::kNext: tadr = ring.wrap(mfifoNextAddress); break;
        default: tadr = madr; break;
        }
        if (blockIrq && tie)
            done = true;
        return true;
    };

    bool blocked = mfifoResume && !deliverBlock();
    // The rounds bound one drain, whatever the slices it takes.
    for (uint32_t round = roundsBefore; !blocked && !done && round < kMaxDrainRounds; ++round) {
        const uint32_t at = ring.wrap(tadr);
        if (ring.distance(at, producer) < 16)
            break;
        if (bytes.size() >= kDrainPieceBytes)
            deliverPiece();
        if (uint64_t(at) + 16 > ramSize_ || !rdram) {
            reportGraphicsFault(GraphicsFault::MfifoRingBad, "MFIFO tag outside RDRAM", at);
            done = true;
            break;
        }
        const dma::SourceTag tag = dma::SourceTag::read(rdram + at);
        const uint32_t qwc = tag.qwc();
        // A slice is full: this tag starts the next one, at the next V-blank.
        const uint64_t gathered = delivered * 16 + bytes.size();
        if (dmaSliceFull(gathered, 16 + uint64_t(qwc) * 16)) {
            mfifoSliceEnded = true;
            mfifoSliceRounds = round;
            break;
        }
        const uint32_t id = tag.id();
        const bool irq = tag.irq();
        const uint32_t addr = tag.addr() & ~0xFu;
        GraphicsPathStats::bump(graphicsPathStats().mfifoTags[id]);
        if (tracing)
            std::fprintf(stderr, "[mfifo]   tag @%08x id=%u qwc=%u addr=%08x irq=%d\n", at, id, qwc, addr, int(irq));
        tagBits = tag.chcrBits();
        if (tte)
            bytes.insert(bytes.end(), rdram + at + 8, rdram + at + 16);

        switch (id) {
        case dma::kCnt:
        case dma::kNext:
        case dma::kEnd:
            madr = ring.wrap(tadr + 16);
            remaining = qwc;
            blockId = id;
            blockIrq = irq;
            if (id == dma::kNext)
                mfifoNextAddress = addr;
            if (!deliverBlock())
                blocked = true;
            break;
        case dma::kRef:
        case dma::kRefs:
        case dma::kRefe: {
            DmaRegion src;
            if (resolveDmaRegion(addr, false, src)) {
                const uint32_t want = qwc * 16;
                if (src.base == scratchpad) {
                    copyFromDmaRegion(src, want, bytes);
                } else {
                    const uint32_t n = std::min<uint32_t>(want, src.size - src.offset);
                    bytes.insert(bytes.end(), src.base + src.offset, src.base + src.offset + n);
                }
            } else {
                reportGraphicsFault(GraphicsFault::ChainDataUnreadable, "MFIFO ref data outside guest memory", addr);
            }
            tadr = ring.wrap(tadr + 16);
            if (id == dma::kRefe)
                done = true;
            else if (irq && tie)
                done = true;
            break;
        }
        default:  // call and ret have no meaning in the ring
            done = true;
            break;
        }
    }

    mfifoResume = remaining != 0 && !done;
    ioRegisters[ch + dma::kTadr] = tadr;
    ioRegisters[ch + dma::kMadr] = madr;
    ioRegisters[ch + dma::kQwc] = mfifoResume ? remaining : 0;
    ioRegisters[ch] = (tagBits << 16) | (chcr & 0xFFFF);
    const bool cut = delivered != 0;
    deliverPiece();
    // GIF_STAT's FIFO count describes the whole drain, not its last piece.
    if (cut && ch == dma::kGif)
        ioRegisters[kGifStat] = dma::gifStatWithFifoCount(ioRegisters[kGifStat], delivered);
    if (done)
        completeDmaChannel(ch, ch == dma::kVif1 ? dma::kVif1Bit : dma::kGifBit);
}
