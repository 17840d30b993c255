// The GIF channel's source chain against a reference of the chain rules over
// random chains: a window of RDRAM and the scratchpad filled with random tags
// (every ID, the IRQ and SPR bits, small counts, addresses inside the window,
// in the scratchpad and at the end of RDRAM), walked from a random TADR with
// a random ASP, ASR0/ASR1 and TIE; a share of the starts are normal blocks
// from a random MADR and QWC instead. After the CHCR store the delivered
// bytes, TADR, ASR0, ASR1, CHCR, MADR, QWC, D_STAT, GIF_STAT and the queued
// interrupts must match. Then as many MFIFO cases: a random ring, the GIF
// channel started as its drain, and a run of fromSPR transfers filling it.
//   dma_chain_campaign [SEED=1] [COUNT=2000]
// The first failures of each family are described; the last line counts the
// cases that passed and failed.
#include "PS2Memory.h"
#include "graphics/DmaRegisters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kDescribed = 5;
constexpr uint32_t kRam = 1u << 20;
constexpr uint32_t kWindow = 0x10000, kWindowQwords = 256;
constexpr uint32_t kSpr = 0x70000000;

std::mt19937 rng;

uint32_t below(uint32_t n)
{
    return uint32_t(rng() % n);
}

struct ChainRegisters {
    uint32_t tadr = 0, asr0 = 0, asr1 = 0, chcr = 0, madr = 0, qwc = 0, dstat = 0, gifStat = 0;
    bool operator==(const ChainRegisters&) const = default;
};

// A guest address the walk may meet: a qword of the window, of the
// scratchpad, or at the very end of RDRAM.
uint32_t randomAddress()
{
    switch (below(10)) {
    case 0: return kSpr + 16 * below(1024);
    case 1: return kRam - 16 * below(3);
    default: return kWindow + 16 * below(kWindowQwords);
    }
}

void fillTags(uint8_t* at, uint32_t qwords)
{
    for (uint32_t i = 0; i < qwords; ++i) {
        const bool spr = below(12) == 0;
        const uint64_t addr = spr ? 16 * below(1024) : randomAddress();
        const uint64_t tag = uint64_t(below(4)) | uint64_t(rng() & 0xFFF) << 16 | uint64_t(below(8)) << 28 |
                             uint64_t(below(8) == 0) << 31 | addr << 32 | uint64_t(spr) << 63;
        std::memcpy(at + 16 * i, &tag, 8);
        const uint64_t upper = uint64_t(rng()) << 32 | rng();
        std::memcpy(at + 16 * i + 8, &upper, 8);
    }
}

// Where a guest address lies: the scratchpad or RDRAM, with its offset;
// false past RDRAM.
bool locate(const PS2Memory& m, uint32_t address, bool spr, const uint8_t*& base, uint32_t& size, uint32_t& offset)
{
    if (spr || (address & 0x7FFFC000u) == kSpr) {
        base = m.scratchpad, size = kScratchpadSize, offset = address & (kScratchpadSize - 1);
        return true;
    }
    base = m.rdram, size = kRam, offset = address & 0x1FFFFFFF;
    return offset < kRam;
}

void complete(ChainRegisters& r, uint32_t qwords)
{
    r.chcr &= ~dma::kChcrStr;
    r.qwc = 0;
    r.dstat |= 1u << dma::kGifBit;
    r.gifStat = std::min(qwords, 16u) << 24;
}

// The walk by the rules; returns the bytes sent.
Bytes referenceWalk(const PS2Memory& m, ChainRegisters& r)
{
    uint32_t tadr = (r.tadr & 0x80000000u) ? (r.tadr & 0x3FF0) | kSpr : r.tadr;
    uint32_t asp = (r.chcr >> 4) & 3;
    uint32_t tagBits = r.chcr >> 16;
    const bool tie = (r.chcr >> 7) & 1;
    Bytes out;
    for (int n = 0; n < 4096; ++n) {
        const uint8_t* base;
        uint32_t size, offset;
        if (!locate(m, tadr, false, base, size, offset) || offset + 16 > size)
            break;
        const uint64_t tag = load64(base + offset);
        const uint32_t qwc = tag & 0xFFFF, id = (tag >> 28) & 7, addr = (tag >> 32) & 0x7FFFFFFF;
        const bool irq = (tag >> 31) & 1, spr = tag >> 63;
        uint32_t data = tadr + 16, next = tadr + 16;
        bool dataSpr = false, ends = false;
        // A tag whose data is in no memory does not run: the stack stays.
        uint32_t tagAsp = asp, asr0 = r.asr0, asr1 = r.asr1;
        if (id == 0 || id == 3 || id == 4) {
            data = spr ? (addr & 0x3FF0) | kSpr : addr;
            dataSpr = spr;
            ends = id == 0;
        } else if (id == 1) {
            next = tadr + 16 + qwc * 16;
        } else if (id == 2) {
            next = addr;
        } else if (id == 5) {
            if (asp == 0)
                asr0 = tadr + 16 + qwc * 16, tagAsp = 1;
            else if (asp == 1)
                asr1 = tadr + 16 + qwc * 16, tagAsp = 2;
            next = addr;
        } else if (id == 6) {
            if (asp == 2)
                next = r.asr1, tagAsp = 1;
            else if (asp == 1)
                next = r.asr0, tagAsp = 0;
            else
                ends = true;
        } else {
            next = tadr;
            ends = true;
        }
        if (qwc) {
            const uint8_t* dbase;
            uint32_t dsize, doffset;
            if (!locate(m, data, dataSpr, dbase, dsize, doffset))
                break;
            for (uint32_t b = 0; b < qwc * 16; ++b)
                out.push_back(dbase[(doffset + b) % dsize]);
        }
        asp = tagAsp, r.asr0 = asr0, r.asr1 = asr1;
        tagBits = uint32_t(tag >> 16) & 0xFFFF;
        if (ends || (irq && tie))
            break;
        tadr = next;
    }
    r.tadr = tadr;
    r.chcr = (r.chcr & 0xFFCF) | asp << 4 | tagBits << 16;
    if (!out.empty())
        complete(r, uint32_t(out.size() / 16));
    return out;
}

// A normal block: QWC qwords from MADR, running on at the start of its
// memory; pieces under a qword are not sent.
Bytes referenceNormal(const PS2Memory& m, ChainRegisters& r)
{
    Bytes out;
    if (!r.qwc)
        return out;
    const bool spr = (r.madr & 0x80000000u) || (r.madr & 0x7FFFC000u) == kSpr;
    const uint32_t address = (r.madr & 0x80000000u) ? (r.madr & 0x3FF0) | kSpr : r.madr;
    const uint8_t* base;
    uint32_t size, offset;
    if (locate(m, address, spr, base, size, offset)) {
        for (uint32_t left = r.qwc * 16; left;) {
            const uint32_t piece = std::min(left, size - offset);
            if (piece >= 16)
                out.insert(out.end(), base + offset, base + offset + piece);
            left -= piece;
            offset = 0;
        }
    }
    complete(r, r.qwc);
    return out;
}

ChainRegisters stored(PS2Memory& m)
{
    ChainRegisters r;
    r.tadr = m.ioRegisters[dma::kGif + dma::kTadr];
    r.asr0 = m.ioRegisters[dma::kGif + dma::kAsr0];
    r.asr1 = m.ioRegisters[dma::kGif + dma::kAsr1];
    r.chcr = m.ioRegisters[dma::kGif];
    r.madr = m.ioRegisters[dma::kGif + dma::kMadr];
    r.qwc = m.ioRegisters[dma::kGif + dma::kQwc];
    r.gifStat = m.ioRegisters[kGifStat];
    r.dstat = m.ioRegisters[dma::kDStat];
    return r;
}

void print(const char* what, const ChainRegisters& r)
{
    std::printf("  %s tadr %08x asr0 %08x asr1 %08x chcr %08x madr %08x qwc %u dstat %08x gif_stat %08x\n", what,
                r.tadr, r.asr0, r.asr1, r.chcr, r.madr, r.qwc, r.dstat, r.gifStat);
}

int runChains(int count)
{
    PS2Memory m;
    if (!m.initialize(kRam)) {
        std::printf("guest memory did not initialise\n");
        return count;
    }
    Bytes sent;
    m.gifPacketConsumer = [&](const uint8_t* d, uint32_t n) { sent.insert(sent.end(), d, d + n); };
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        fillTags(m.rdram + kWindow, kWindowQwords);
        fillTags(m.rdram + kRam - 16 * 4, 4);
        fillTags(m.scratchpad, kScratchpadSize / 16);
        ChainRegisters before;
        before.tadr = below(6) ? randomAddress() : 0x80000000u | 16 * below(1024);
        before.asr0 = randomAddress();
        before.asr1 = randomAddress();
        before.madr = below(2) ? randomAddress() - 16 * below(4) : 0x80000000u | 16 * below(1024);
        before.qwc = below(4) ? below(4) : below(0x10000);
        const uint32_t mode = below(4) ? dma::kModeChain : below(4);
        before.chcr = dma::kChcrStr | mode << dma::kChcrModShift | below(3) << dma::kChcrAspShift |
                      uint32_t(below(2)) << 7 | uint32_t(below(2)) << 6 | (rng() & 0xFFFF0000u);
        m.ioRegisters.clear();
        m.ioRegisters[dma::kGif + dma::kTadr] = before.tadr;
        m.ioRegisters[dma::kGif + dma::kAsr0] = before.asr0;
        m.ioRegisters[dma::kGif + dma::kAsr1] = before.asr1;
        m.ioRegisters[dma::kGif + dma::kMadr] = before.madr;
        m.ioRegisters[dma::kGif + dma::kQwc] = before.qwc;
        sent.clear();
        m.takePendingDmaInterrupts();

        ChainRegisters want = before;
        const Bytes wantBytes = mode == dma::kModeChain ? referenceWalk(m, want) : referenceNormal(m, want);
        m.writeIORegister(dma::kGif, before.chcr);
        const ChainRegisters got = stored(m);
        const std::vector<uint32_t> interrupts = m.takePendingDmaInterrupts();
        const bool completes = (want.dstat >> dma::kGifBit) & 1;
        const std::vector<uint32_t> wantInterrupts =
            completes ? std::vector<uint32_t>{dma::kGifBit} : std::vector<uint32_t>{};
        if (got == want && sent == wantBytes && interrupts == wantInterrupts)
            continue;
        if (failed++ < kDescribed) {
            std::printf("chain %d: differs, %zu bytes sent, %zu wanted, %zu interrupts\n", n, sent.size(),
                        wantBytes.size(), interrupts.size());
            print("before", before);
            print("want", want);
            print("got", got);
        }
    }
    return failed;
}

// The MFIFO: fromSPR fills a ring in RDRAM and the GIF channel drains its
// tags as far as the data reaches. The reference keeps its own copy of RDRAM
// and every register it owns; after the GIF start and after each following
// store (a fromSPR transfer, or a restart of a finished drain channel) the
// packets, the registers, the interrupts and the ring's bytes must match.
struct MfifoState {
    uint32_t rbor = 0, rbsr = 0;
    uint32_t chcr = 0, tadr = 0, madr = 0, qwc = 0;
    uint32_t sprChcr = 0, sprMadr = 0, sprQwc = 0, sprSadr = 0;
    uint32_t dstat = 0, gifStat = 0;
    bool operator==(const MfifoState&) const = default;
};

// A byte stream kept as its length and an FNV-1a digest: a drain of a chain
// that loops sends gigabytes.
struct StreamDigest {
    uint64_t size = 0;
    uint64_t hash = 0xCBF29CE484222325ull;
    void add(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 0x100000001B3ull;
        size += n;
    }
    void clear() { *this = StreamDigest{}; }
    bool operator==(const StreamDigest&) const = default;
};

struct MfifoReference {
    MfifoState r;
    Bytes ram, spr;
    StreamDigest sent;  // the drains' bytes in order, however they are cut
    std::vector<uint32_t> interrupts;
    // The block a drain stopped inside, carried to the next drain.
    bool resume = false;
    uint32_t blockId = 0, nextAddr = 0;
    bool blockIrq = false;

    const PS2Memory* memory = nullptr;

    // The guest address map of the memory itself; unmapped gives past RDRAM.
    uint32_t physical(uint32_t address) const
    {
        try {
            return memory->translateAddress(address);
        } catch (const std::runtime_error&) {
            return kRam;
        }
    }

    uint32_t ringBase() const { return r.rbor & ~r.rbsr; }
    uint32_t ringSize() const { return (r.rbsr & ~0xFu) + 16; }
    uint32_t wrap(uint32_t x) const { return ringBase() | (x & r.rbsr); }
    uint32_t distance(uint32_t from, uint32_t to) const { return (to - from) & (ringSize() - 1); }

    void complete(uint32_t& chcr, uint32_t bit)
    {
        chcr &= ~dma::kChcrStr;
        r.dstat = (r.dstat | 1u << bit) & ~dma::kDStatPending;
        if ((r.dstat >> 16) & r.dstat & dma::kDStatCisMask)
            r.dstat |= dma::kDStatPending;
        interrupts.push_back(bit);
    }

    void fill()
    {
        if ((r.sprChcr >> dma::kChcrModShift) & 3)
            return;
        const uint32_t qwords = r.sprQwc & 0xFFFF, address = r.sprMadr & 0x7FFFFFF0u;
        // The ring wraps the copy, so only MADR itself must lie in RDRAM.
        if (address >= kRam)
            return;
        uint32_t sprOffset = r.sprSadr & 0x3FF0;
        for (uint32_t i = 0; i < qwords; ++i) {
            const uint32_t target = ringBase() | ((address + i * 16) & r.rbsr);
            if (target + 16 > kRam)
                return;
            std::memcpy(&ram[target], &spr[sprOffset], 16);
            sprOffset = (sprOffset + 16) & (kScratchpadSize - 1);
        }
        r.sprMadr = ringBase() | (r.rbsr & (address + qwords * 16));
        r.sprQwc = 0;
        r.sprSadr = sprOffset;
        complete(r.sprChcr, dma::kFromSprBit);
        drain();
    }

    void drain()
    {
        if ((r.chcr & 0x10C) != 0x104)
            return;
        const uint32_t producer = wrap(r.sprMadr);
        const bool tie = r.chcr & dma::kChcrTie;
        uint32_t tadr = r.tadr, madr = r.madr, remaining = resume ? r.qwc & 0xFFFF : 0, tagBits = r.chcr >> 16;
        bool done = false;
        StreamDigest& out = sent;
        const uint64_t sentBefore = sent.size;
        auto block = [&] {
            const uint32_t n = std::min(distance(wrap(madr), producer) / 16, remaining);
            for (uint32_t q = 0; q < n; ++q)
                out.add(&ram[wrap(madr + 16 * q)], 16);
            madr = wrap(madr + 16 * n);
            remaining -= n;
            if (remaining)
                return false;
            tadr = blockId == 2 ? wrap(nextAddr) : madr;
            done = blockId == 7 || (blockIrq && tie);
            return true;
        };
        bool blocked = resume && !block();
        for (int round = 0; !blocked && !done && round < 65536; ++round) {
            const uint32_t at = wrap(tadr);
            if (distance(at, producer) < 16)
                break;
            const uint64_t tag = load64(&ram[at]);
            const uint32_t qwc = tag & 0xFFFF, id = (tag >> 28) & 7, addr = (tag >> 32) & 0x7FFFFFF0u;
            const bool irq = (tag >> 31) & 1;
            // One slice a drain: the tag that would pass it waits for the next.
            const uint64_t gathered = sent.size - sentBefore;
            if (gathered && gathered + 16 + uint64_t(qwc) * 16 > kDmaSliceBytes)
                break;
            tagBits = uint32_t(tag >> 16) & 0xFFFF;
            if (id == 1 || id == 2 || id == 7) {
                madr = wrap(tadr + 16);
                remaining = qwc, blockId = id, blockIrq = irq;
                if (id == 2)
                    nextAddr = addr;
                blocked = !block();
            } else if (id == 0 || id == 3 || id == 4) {
                if ((addr & 0x7FFFC000u) == kSpr) {
                    for (uint32_t b = 0; b < qwc * 16; b += 16)
                        out.add(&spr[(addr + b) & (kScratchpadSize - 1)], 16);
                } else if (const uint32_t at = physical(addr); at < kRam) {
                    out.add(&ram[at], std::min(qwc * 16, kRam - at));
                }
                tadr = wrap(tadr + 16);
                done = id == 0 || (irq && tie);
            } else {
                done = true;
            }
        }
        resume = remaining && !done;
        r.tadr = tadr, r.madr = madr, r.qwc = resume ? remaining : 0;
        r.chcr = tagBits << 16 | (r.chcr & 0xFFFF);
        if (const uint64_t drained = sent.size - sentBefore)
            r.gifStat = uint32_t(std::min<uint64_t>(drained / 16, 16)) << 24;
        if (done)
            complete(r.chcr, dma::kGifBit);
    }
};

MfifoState storedMfifo(PS2Memory& m)
{
    MfifoState s;
    s.rbor = m.ioRegisters[dma::kDRbor], s.rbsr = m.ioRegisters[dma::kDRbsr];
    s.chcr = m.ioRegisters[dma::kGif], s.tadr = m.ioRegisters[dma::kGif + dma::kTadr];
    s.madr = m.ioRegisters[dma::kGif + dma::kMadr], s.qwc = m.ioRegisters[dma::kGif + dma::kQwc];
    s.sprChcr = m.ioRegisters[dma::kFromSpr], s.sprMadr = m.ioRegisters[dma::kFromSpr + dma::kMadr];
    s.sprQwc = m.ioRegisters[dma::kFromSpr + dma::kQwc], s.sprSadr = m.ioRegisters[dma::kFromSpr + dma::kSadr];
    s.dstat = m.ioRegisters[dma::kDStat], s.gifStat = m.ioRegisters[kGifStat];
    return s;
}

void printMfifo(const char* what, const MfifoState& s)
{
    std::printf("  %s ring %08x/%08x gif chcr %08x tadr %08x madr %08x qwc %u spr chcr %08x madr %08x qwc %u sadr %04x "
                "dstat %08x gif_stat %08x\n",
                what, s.rbor, s.rbsr, s.chcr, s.tadr, s.madr, s.qwc, s.sprChcr, s.sprMadr, s.sprQwc, s.sprSadr, s.dstat,
                s.gifStat);
}

// Ring contents the drain can walk: mostly cnt, next and end tags with short
// blocks, some short refs, a few call/ret and other words; next points into
// the ring.
constexpr uint32_t kLargeRefOdds = 64;

void fillRingSource(uint8_t* at, uint32_t qwords, uint32_t ringBase, uint32_t ringQwords)
{
    static constexpr uint32_t ids[] = {1, 1, 1, 1, 2, 2, 7, 3, 4, 0, 5, 6};
    for (uint32_t i = 0; i < qwords; ++i) {
        const uint32_t id = ids[below(std::size(ids))];
        const uint64_t addr = id == 2 ? ringBase + 16 * below(ringQwords) + (below(4) ? 0 : below(16))
                                      : randomAddress() + (below(6) ? 0 : below(16));
        // Refs are mostly short: a ring that loops back on itself repeats
        // them for every round of the drain. The odd large one makes a drain
        // gather more than one piece.
        const bool ref = id == 0 || id == 3 || id == 4;
        uint32_t qwc = below(5) ? below(4) : below(ref ? 64 : 2 * ringQwords + 2);
        if (ref && below(kLargeRefOdds) == 0)
            qwc = 0x400 + below(0x1C00);
        uint64_t tag = qwc | uint64_t(rng() & 0xFFF) << 16 | uint64_t(id) << 28 | uint64_t(below(8) == 0) << 31 |
                       addr << 32 | uint64_t(below(8) == 0) << 63;
        if (below(8) == 0)
            tag = uint64_t(rng()) << 32 | (rng() & 0xFFFF0000u) | below(64);
        std::memcpy(at + 16 * i, &tag, 8);
        const uint64_t upper = uint64_t(rng()) << 32 | rng();
        std::memcpy(at + 16 * i + 8, &upper, 8);
    }
}

int runMfifo(int count)
{
    PS2Memory m;
    if (!m.initialize(kRam)) {
        std::printf("guest memory did not initialise\n");
        return count;
    }
    StreamDigest sent;
    m.gifPacketConsumer = [&](const uint8_t* d, uint32_t n) { sent.add(d, n); };
    MfifoReference ref;
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        const uint32_t ringQwords = 1u << below(9), ringBytes = ringQwords * 16;
        const uint32_t ringBase = kWindow + ringBytes * below(kWindow / ringBytes);
        fillTags(m.rdram + kWindow, kWindowQwords);
        fillTags(m.rdram + kRam - 16 * 4, 4);
        fillRingSource(m.scratchpad, kScratchpadSize / 16, ringBase, ringQwords);
        m.ioRegisters.clear();
        m.mfifoResume = false;
        m.mfifoNextAddress = 0;
        sent.clear();
        m.takePendingDmaInterrupts();
        ref = MfifoReference{};
        ref.memory = &m;
        ref.ram.assign(m.rdram, m.rdram + kRam);
        ref.spr.assign(m.scratchpad, m.scratchpad + kScratchpadSize);
        MfifoState& s = ref.r;
        s.rbsr = (ringBytes - 16) | (below(6) ? 0 : below(16));
        s.rbor = ringBase | (below(3) ? 0 : rng() & s.rbsr);
        s.dstat = (rng() & dma::kDStatCimMask) * (below(3) == 0);
        s.tadr = ringBase + 16 * below(ringQwords) + (below(6) ? 0 : (rng() & 0x1FFFFF) & ~s.rbsr);
        s.madr = ringBase + 16 * below(ringQwords);
        s.sprMadr = below(4) ? s.tadr : ringBase + 16 * below(ringQwords);
        m.ioRegisters[dma::kDCtrl] = dma::kDCtrlDmae | 3u << dma::kDCtrlMfdShift;
        m.ioRegisters[dma::kDRbsr] = s.rbsr;
        m.ioRegisters[dma::kDRbor] = s.rbor;
        m.ioRegisters[dma::kDStat] = s.dstat;
        m.ioRegisters[dma::kGif + dma::kTadr] = s.tadr;
        m.ioRegisters[dma::kGif + dma::kMadr] = s.madr;
        m.ioRegisters[dma::kFromSpr + dma::kMadr] = s.sprMadr;

        const int steps = 1 + int(below(10));
        for (int step = 0; step <= steps; ++step) {
            const MfifoState before = s;
            const bool start = step == 0 || (!(s.chcr & dma::kChcrStr) && below(3) == 0);
            if (start) {
                if (step) {
                    s.tadr = below(2) ? s.sprMadr : ringBase + 16 * below(ringQwords);
                    m.ioRegisters[dma::kGif + dma::kTadr] = s.tadr;
                }
                s.chcr = dma::kChcrStr | dma::kModeChain << dma::kChcrModShift | uint32_t(below(2)) << 7 |
                         uint32_t(below(2)) << 6 | (rng() & 0xFFFF0000u);
                m.writeIORegister(dma::kGif, s.chcr);
                ref.drain();
            } else {
                s.sprSadr = rng() & 0xFFFF;
                s.sprQwc = below(4) ? below(ringQwords + 2) : rng() & 0x1FFFF;
                s.sprQwc = std::min<uint32_t>(s.sprQwc, below(2) ? 0x10000 : 3 * ringQwords);
                s.sprChcr = dma::kChcrStr | (below(16) ? 0 : 1u << dma::kChcrModShift);
                m.ioRegisters[dma::kFromSpr + dma::kSadr] = s.sprSadr;
                m.ioRegisters[dma::kFromSpr + dma::kQwc] = s.sprQwc;
                m.writeIORegister(dma::kFromSpr, s.sprChcr);
                ref.fill();
            }
            const MfifoState got = storedMfifo(m);
            const std::vector<uint32_t> interrupts = m.takePendingDmaInterrupts();
            const bool ringSame = std::memcmp(m.rdram + ringBase, &ref.ram[ringBase], ringBytes) == 0;
            if (got == s && sent == ref.sent && interrupts == ref.interrupts && ringSame) {
                sent.clear(), ref.sent.clear(), ref.interrupts.clear();
                continue;
            }
            if (failed++ < kDescribed) {
                std::printf("mfifo %d step %d (%s): differs, %zu bytes sent, %zu wanted, %zu interrupts, %zu "
                            "wanted, ring %s\n",
                            n, step, start ? "gif start" : "fromSPR", size_t(sent.size), size_t(ref.sent.size),
                            interrupts.size(), ref.interrupts.size(), ringSame ? "same" : "differs");
                if (!(sent == ref.sent))
                    std::printf("  stream digest %016llx, %016llx wanted\n", (unsigned long long)sent.hash,
                                (unsigned long long)ref.sent.hash);
                printMfifo("before", before);
                printMfifo("want", s);
                printMfifo("got", got);
            }
            break;
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t seed = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1;
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: dma_chain_campaign [SEED] [COUNT]\n");
        return 2;
    }
    rng.seed(seed);
    const int chainFailures = runChains(count);
    std::printf("chain seed %u: %d/%d unlike the reference\n", seed, chainFailures, count);
    rng.seed(seed);
    const int mfifoFailures = runMfifo(count);
    std::printf("mfifo seed %u: %d/%d unlike the reference\n", seed, mfifoFailures, count);
    const int failed = chainFailures + mfifoFailures;

    std::printf("campaign: %d passed, %d failed\n", 2 * count - failed, failed);
    return failed ? 1 : 0;
}
