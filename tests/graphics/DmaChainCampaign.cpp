// The GIF channel's source chain against a reference of the chain rules over
// random chains: a window of RDRAM and the scratchpad filled with random tags
// (every ID, the IRQ and SPR bits, small counts, addresses inside the window,
// in the scratchpad and at the end of RDRAM), walked from a random TADR with
// a random ASP, ASR0/ASR1 and TIE; a share of the starts are normal blocks
// from a random MADR and QWC instead. After the CHCR store the delivered
// bytes, TADR, ASR0, ASR1, CHCR, MADR, QWC, D_STAT, GIF_STAT and the queued
// interrupts must match.
//   dma_chain_campaign [SEED=1] [COUNT=2000]
// The first failures are described; the last line counts the cases that
// passed and failed.
#include "PS2Memory.h"
#include "graphics/DmaRegisters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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
                r.asr0 = tadr + 16 + qwc * 16, asp = 1;
            else if (asp == 1)
                r.asr1 = tadr + 16 + qwc * 16, asp = 2;
            next = addr;
        } else if (id == 6) {
            if (asp == 2)
                next = r.asr1, asp = 1;
            else if (asp == 1)
                next = r.asr0, asp = 0;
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

int run(int count)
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
    const int failed = run(count);
    std::printf("chain seed %u: %d/%d unlike the reference\n", seed, failed, count);
    std::printf("campaign: %d passed, %d failed\n", count - failed, failed);
    return failed ? 1 : 0;
}
