// The store side of the EE I/O registers: the timers, the privileged GS
// registers, the IPU control registers, the VIF register windows and the DMA
// controller. A store of CHCR with STR set runs the whole transfer before it
// returns: the source is walked, the bytes go to VIF0, VIF1 or the GIF, and
// the channel completes. There is no cycle timing.
#include "PS2Memory.h"

#include "DmaRegisters.h"
#include "GraphicsFaults.h"
#include "Vif1Worker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t kMaxChainTags = 4096;

// VIF0, VIF1 and GIF, the channels that walk source chains, by their index,
// and their D_STAT bits.
constexpr uint32_t kChainChannels[3] = {dma::kVif0, dma::kVif1, dma::kGif};
constexpr uint32_t kChainChannelBits[3] = {dma::kVif0Bit, dma::kVif1Bit, dma::kGifBit};

int chainChannelIndex(uint32_t base)
{
    for (int i = 0; i < 3; ++i)
        if (kChainChannels[i] == base)
            return i;
    return -1;
}

// The timer a register address belongs to (-1 for none) and its offset.
int timerIndex(uint32_t address, uint32_t& offset)
{
    if (address < kEeIoBase || address >= kEeIoBase + kEeTimerCount * kEeTimerStride)
        return -1;
    offset = (address - kEeIoBase) % kEeTimerStride;
    return int((address - kEeIoBase) / kEeTimerStride);
}

bool inWindow(uint32_t address, uint32_t base, uint32_t size)
{
    return address - base < size;
}

uint64_t dmaLogLimit(bool& enabled)
{
    static const char* text = std::getenv("VAXO_DMA_LOG");
    static const uint64_t limit = text ? std::strtoull(text, nullptr, 10) : 0;
    enabled = text != nullptr && *text;
    return limit;
}

}  // namespace

thread_local bool dma::deliveringForDrain = false;

void PS2Memory::writeIORegister(uint32_t address, uint32_t value)
{
    uint32_t offset = 0;
    const int n = timerIndex(address, offset);
    if (n >= 0) {
        EeTimer& t = timers[n];
        switch (offset) {
        case timer_register::count:
            t.count = value & 0xFFFF;
            t.remainder = 0;
            return;
        case timer_register::mode: {
            const uint32_t flags = timer_mode::equf | timer_mode::ovff;
            const uint32_t keptFlags = t.mode & flags & ~value;
            const uint32_t next = (value & 0x3FF) | keptFlags;
            if ((next ^ t.mode) & (timer_mode::cue | timer_mode::clks))
                t.remainder = 0;
            t.mode = next;
            return;
        }
        case timer_register::comp:
            t.compare = value & 0xFFFF;
            return;
        case timer_register::hold:
            if (n < int(kEeTimersWithHold)) {
                t.hold = value & 0xFFFF;
                return;
            }
            break;
        default:
            break;
        }
    }

    if (address >= kGsPrivilegedBase && address <= kGsPrivilegedEnd) {
        writeGsPrivileged32(address, value);
        return;
    }

    if (address >= kIpuCmd && address <= kIpuTop) {
        if (address == kIpuCtrl) {
            ioRegisters[address] = value & ~kIpuCtrlBusy;
            if (value & kIpuCtrlReset) {
                ioRegisters[kIpuCmd] = 0;
                ioRegisters[kIpuBp] = 0;
                ioRegisters[kIpuTop] = 0;
            }
        } else {
            ioRegisters[address] = value;
        }
        return;
    }

    if (address == dma::kDStat) {
        const uint32_t old = storedIoRegister(dma::kDStat);
        const uint32_t cis = old & ~value & dma::kDStatCisMask;
        const uint32_t cim = (old ^ value) & dma::kDStatCimMask;
        uint32_t next = cis | cim | (old & dma::kDStatKeptMask);
        if ((cim >> 16) & cis)
            next |= dma::kDStatPending;
        ioRegisters[address] = next;
        return;
    }

    const bool vif1Window = inWindow(address, vif_window::kVif1Base, vif_window::kSize);
    // VIF1 state has one user at a time: the worker finishes what it was given
    // before the registers change under it.
    if (vif1Window)
        waitForVif1Worker();
    if (mfifoSliceEnded && mfifoRingChanges(address, value))
        dropSlicedMfifoDrain();
    ioRegisters[address] = value;

    if (inWindow(address, vif_window::kVif0Base, vif_window::kSize))
        return;
    if (vif1Window) {
        vif1WriteRegister(address - vif_window::kVif1Base, value);
        return;
    }
    // Channel bases lie below D_CTRL, whose own bit 8 is no start bit.
    if (address >= dma::kWindowBase && address < dma::kDCtrl && (address & 0xFF) == 0 && (value & dma::kChcrStr))
        startDmaChannel(address, value);
}

void PS2Memory::vif1WriteRegister(uint32_t offset, uint32_t value)
{
    Vif1Registers& r = vif1Regs;
    switch (offset) {
    case vif_window::kFbrst:
        if (value & vif_window::kFbrstRst)
            resetVif1();
        if (value & vif_window::kFbrstStc)
            r.stat &= ~0x3F00u;
        break;
    case vif_window::kMark:
        r.mark = value & 0xFFFF;
        r.stat &= ~vif_stat::mrk;
        break;
    case vif_window::kCycle: r.cycle = value & 0xFFFF; break;
    case vif_window::kMode: r.mode = value & 3; break;
    case vif_window::kNum: r.num = value & 0xFF; break;
    case vif_window::kMask: r.mask = value; break;
    case vif_window::kCode: r.code = value; break;
    case vif_window::kItops: r.itops = value & kVifAddressMask; break;
    case vif_window::kBase: r.base = value & kVifAddressMask; break;
    case vif_window::kOfst: r.ofst = value & kVifAddressMask; break;
    case vif_window::kTops: r.tops = value & kVifAddressMask; break;
    case vif_window::kItop: r.itop = value & kVifAddressMask; break;
    case vif_window::kTop: r.top = value & kVifAddressMask; break;
    default: break;
    }
}

void PS2Memory::resetVif1()
{
    vif1Regs = {};
    vif1Carry.clear();
    if (path3Masked.exchange(false, std::memory_order_relaxed))
        releasePath3Queue(true);
}

uint32_t PS2Memory::mfifoDrainChannel() const
{
    switch ((storedIoRegister(dma::kDCtrl) >> dma::kDCtrlMfdShift) & 3) {
    case 2: return dma::kVif1;
    case 3: return dma::kGif;
    default: return 0;
    }
}

bool PS2Memory::resolveDmaRegion(uint32_t address, bool scratchpadAddress, DmaRegion& out) const
{
    if (scratchpadAddress || isScratchpadAddress(address)) {
        if (!scratchpad)
            return false;
        out = {scratchpad, kScratchpadSize, scratchpadOffset(address)};
        return true;
    }
    uint32_t physical = 0;
    try {
        physical = translateAddress(address);
    } catch (const std::runtime_error&) {
        return false;
    }
    if (!rdram || physical >= ramSize_)
        return false;
    out = {rdram, uint32_t(ramSize_), physical};
    return true;
}

void PS2Memory::copyFromDmaRegion(const DmaRegion& region, uint32_t bytes, std::vector<uint8_t>& out) const
{
    // Data that runs past the end of its memory goes on at the memory's start.
    uint32_t offset = region.offset;
    while (bytes) {
        const uint32_t chunk = std::min(bytes, region.size - offset);
        out.insert(out.end(), region.base + offset, region.base + offset + chunk);
        bytes -= chunk;
        offset = 0;
    }
}

// Another thread's VIF1 work waits until the worker has run what it holds.
void PS2Memory::waitForVif1Worker()
{
    if (Vif1Worker::isRunning() && !Vif1Worker::isWorkerThread())
        Vif1Worker::waitIdle();
}

// A new drain channel or ring is another MFIFO: a drain past one slice
// cannot go on over it.
bool PS2Memory::mfifoRingChanges(uint32_t address, uint32_t value) const
{
    if (address == dma::kDCtrl)
        return (((value ^ storedIoRegister(address)) >> dma::kDCtrlMfdShift) & 3) != 0;
    return (address == dma::kDRbor || address == dma::kDRbsr) && value != storedIoRegister(address);
}

void PS2Memory::dropSlicedMfifoDrain()
{
    reportGraphicsFault(GraphicsFault::ChainReplaced, "a new MFIFO ring dropped the rest of a drain past one slice",
                        storedIoRegister(dma::kDCtrl));
    mfifoSliceEnded = false;
}

bool PS2Memory::dmacEnabled() const
{
    const auto dctrl = ioRegisters.find(dma::kDCtrl);
    return dctrl == ioRegisters.end() || (dctrl->second & dma::kDCtrlDmae);
}

// A new start replaces a chain that was going on; the rest of it is lost.
void PS2Memory::dropChainContinuation(uint32_t base)
{
    ChainContinuation* going = continuationOf(base);
    if (!going)
        return;
    if (going->pending)
        reportGraphicsFault(GraphicsFault::ChainReplaced, "a new start dropped the rest of a chain past one slice",
                            storedIoRegister(base + dma::kTadr));
    *going = {};
}

void PS2Memory::startDmaChannel(uint32_t base, uint32_t chcr)
{
    // The start runs nothing, but its stores rewrote the CHCR and TADR of a
    // chain waiting between slices, which therefore cannot go on either.
    if (!dmacEnabled()) {
        if (mfifoDrainChannel() != base)
            dropChainContinuation(base);
        return;
    }
    const uint32_t madr = storedIoRegister(base + dma::kMadr);
    const uint32_t qwc = storedIoRegister(base + dma::kQwc) & 0xFFFF;

    bool logging = false;
    const uint64_t logLimit = dmaLogLimit(logging);
    if (logging && vblankCount() <= logLimit)
        std::fprintf(stderr, "[dma] %llu ch %x chcr %x madr %x qwc %x tadr %x\n",
                     static_cast<unsigned long long>(vblankCount()), base, chcr, madr, qwc,
                     storedIoRegister(base + dma::kTadr));

    const uint32_t mode = (chcr >> dma::kChcrModShift) & 3;
    if (mfifoDrainChannel() == base && mode == dma::kModeChain) {
        drainMfifo();
        return;
    }
    if (runScratchpadDma(base, chcr))
        return;

    std::vector<DmaChainRecord>* records = chainRecordsOf(base);
    if (!records || (base != dma::kVif0 && !gsLocalMemory))
        return;

    dropChainContinuation(base);
    if (mode == dma::kModeChain) {
        walkSourceChain(base, chcr, *records, 0);
    } else if (qwc) {
        const bool spr = dma::namesScratchpad(madr);
        records->push_back({spr, (madr & 0x80000000u) ? dma::scratchpadAddress(madr) : madr, qwc, {}});
    }

    if (base != dma::kGif || gifPacketBatch || gifPacketConsumer)
        deliverDmaChains();
}

std::vector<DmaChainRecord>* PS2Memory::chainRecordsOf(uint32_t base)
{
    switch (base) {
    case dma::kVif0: return &vif0DmaRecords;
    case dma::kVif1: return &vif1DmaRecords;
    case dma::kGif: return &gifDmaRecords;
    default: return nullptr;
    }
}

PS2Memory::ChainContinuation* PS2Memory::continuationOf(uint32_t base)
{
    const int index = chainChannelIndex(base);
    return index < 0 ? nullptr : &chainContinuations[size_t(index)];
}

bool PS2Memory::chainContinues(uint32_t base) const
{
    const int index = chainChannelIndex(base);
    return index >= 0 && chainContinuations[size_t(index)].pending;
}

// A chain the guest stopped (or whose channel became the MFIFO drain) has
// ended between its slices, whatever DMAE says: true when it was dropped.
bool PS2Memory::dropStoppedChain(int i)
{
    ChainContinuation& next = chainContinuations[size_t(i)];
    const uint32_t base = kChainChannels[i];
    if (!next.pending || (dma::chainRunning(storedIoRegister(base)) && mfifoDrainChannel() != base))
        return false;
    next = {};
    return true;
}

// One slice more of the chain channel i; false when it could not go on.
bool PS2Memory::continueChain(int i)
{
    ChainContinuation& next = chainContinuations[size_t(i)];
    if (!next.pending)
        return false;
    const uint32_t base = kChainChannels[i];
    if (dropStoppedChain(i))
        return false;
    // GIF records wait for a consumer; the chain waits with them.
    if (base == dma::kGif && !gifPacketBatch && !gifPacketConsumer)
        return false;
    const uint32_t chcr = storedIoRegister(base);
    std::vector<DmaChainRecord>& records = *chainRecordsOf(base);
    walkSourceChain(base, chcr, records, next.tags);
    if (!records.empty()) {
        deliverDmaChains();
    } else if (!chainContinues(base)) {
        // The rest held nothing to send (a fault stopped it at its first
        // tag); the chain, which sent its earlier slices, ends here.
        completeDmaChannel(base, kChainChannelBits[i]);
        ioRegisters[base + dma::kQwc] = 0;
    }
    return true;
}

bool PS2Memory::continueDmaTransfers()
{
    // With DMAE clear nothing runs; the transfers wait, their start bits set.
    if (!dmacEnabled())
        return false;
    bool went = false;
    for (int i = 0; i < 3; ++i)
        went = continueChain(i) || went;
    if (mfifoSliceEnded) {
        drainMfifoFrom(mfifoSliceRounds);
        went = true;
    }
    return went;
}

bool PS2Memory::finishDmaChain(uint32_t base)
{
    if (base == mfifoDrainChannel()) {
        // A drain the guest stopped has ended between its slices, DMAE or not.
        if (!dma::chainRunning(storedIoRegister(base)))
            mfifoSliceEnded = false;
        // Each slice runs a round at least. One wait runs no more rounds than
        // a chain has tags, so a looping ring holds the game no longer than a
        // chain does; the rest goes on at the V-blanks.
        const uint32_t roundsBefore = mfifoSliceRounds;
        while (mfifoSliceEnded && dmacEnabled() && mfifoSliceRounds - roundsBefore < kMaxChainTags) {
            waitForVif1Worker();
            drainMfifoFrom(mfifoSliceRounds);
        }
        return !mfifoSliceEnded;
    }
    const int i = chainChannelIndex(base);
    if (i < 0)
        return true;
    // Every slice walks a tag at least, so the tag bound ends this too.
    while (!dropStoppedChain(i) && dmacEnabled() && chainContinues(base)) {
        // The worker takes each slice before the next is gathered: a long
        // chain never piles up in its queue.
        waitForVif1Worker();
        if (!continueChain(i))
            break;
    }
    return !chainContinues(base);
}

void PS2Memory::walkSourceChain(uint32_t base, uint32_t chcr, std::vector<DmaChainRecord>& records,
                                uint32_t tagsBefore)
{
    uint32_t tadr = storedIoRegister(base + dma::kTadr);
    if (tadr & 0x80000000u)
        tadr = dma::scratchpadAddress(tadr);
    uint32_t asp = (chcr >> dma::kChcrAspShift) & 3;
    uint32_t asr[2] = {storedIoRegister(base + dma::kAsr0), storedIoRegister(base + dma::kAsr1)};
    const bool tte = (chcr & dma::kChcrTte) && base != dma::kGif;
    const bool tie = (chcr & dma::kChcrTie) != 0;
    uint32_t tagBits = (chcr >> 16) & 0xFFFF;
    std::vector<uint8_t> bytes;
    ChainContinuation& continuation = *continuationOf(base);
    continuation = {};

    for (uint32_t count = tagsBefore;; ++count) {
        if (count == kMaxChainTags) {
            reportGraphicsFault(GraphicsFault::ChainTagLimit, "source chain stopped after 4096 tags", tadr);
            break;
        }
        DmaRegion tagRegion;
        if (!resolveDmaRegion(tadr, false, tagRegion) || uint64_t(tagRegion.offset) + 16 > tagRegion.size) {
            reportGraphicsFault(GraphicsFault::ChainTagUnreadable, "source chain tag outside guest memory", tadr);
            break;
        }
        const uint8_t* tagBytes = tagRegion.base + tagRegion.offset;
        const dma::SourceTag tag = dma::SourceTag::read(tagBytes);
        const uint32_t tagQwc = tag.qwc();
        const uint32_t id = tag.id();
        const bool irq = tag.irq();
        const uint32_t addr = tag.addr();
        const bool sprData = tag.spr();
        const uint32_t following = tadr + 16;
        const uint32_t dataBytes = tagQwc * 16;
        // A slice is full: this tag starts the next one, at the next V-blank.
        // Decided before the tag runs, so a CALL or RET moves the address
        // stack once, when it does.
        if (dmaSliceFull(bytes.size(), dataBytes + 8)) {
            continuation = {true, count};
            break;
        }

        uint32_t dataAddress = following;
        uint32_t next = following;
        bool ends = false;
        // The address stack as it is once this tag has run: a tag whose data
        // cannot be read stops the walk before it runs, and TADR, TAG and the
        // stack all still show the chain before it.
        uint32_t tagAsp = asp;
        uint32_t tagAsr[2] = {asr[0], asr[1]};
        switch (id) {
        case dma::kRefe: dataAddress = addr; ends = true; break;
        case dma::kCnt: next = following + tagQwc * 16; break;
        case dma::kNext: next = addr; break;
        case dma::kRef:
        case dma::kRefs: dataAddress = addr; break;
        case dma::kCall:
            // Two return addresses at the most: a full stack keeps none.
            if (tagAsp < 2)
                tagAsr[tagAsp++] = following + tagQwc * 16;
            next = addr;
            break;
        case dma::kRet:
            if (tagAsp == 1 || tagAsp == 2)
                next = tagAsr[--tagAsp];
            else
                ends = true;
            break;
        default: next = tadr; ends = true; break;  // end
        }
        if (id == dma::kRef || id == dma::kRefs || id == dma::kRefe)
            if (sprData)
                dataAddress = dma::scratchpadAddress(addr);

        DmaRegion dataRegion;
        const bool dataSpr = (id == dma::kRef || id == dma::kRefs || id == dma::kRefe) ? sprData : false;
        if (dataBytes && !resolveDmaRegion(dataAddress, dataSpr, dataRegion)) {
            reportGraphicsFault(GraphicsFault::ChainDataUnreadable, "source chain data outside guest memory",
                                dataAddress);
            break;
        }
        if (tte)
            bytes.insert(bytes.end(), tagBytes + 8, tagBytes + 16);
        if (dataBytes)
            copyFromDmaRegion(dataRegion, dataBytes, bytes);

        asp = tagAsp;
        asr[0] = tagAsr[0];
        asr[1] = tagAsr[1];
        tagBits = tag.chcrBits();
        if (ends || (irq && tie))
            break;
        tadr = next;
    }

    ioRegisters[base + dma::kTadr] = tadr;
    ioRegisters[base + dma::kAsr0] = asr[0];
    ioRegisters[base + dma::kAsr1] = asr[1];
    ioRegisters[base] = (chcr & 0xFFCF) | asp << dma::kChcrAspShift | tagBits << 16;
    if (!bytes.empty())
        records.push_back({false, 0, uint32_t(bytes.size() / 16), std::move(bytes)});
}

namespace {

// Calls emit for each contiguous piece of a record: the gathered bytes, or the
// guest span that runs to the end of its memory and goes on at its start.
template <typename Emit>
void forEachPiece(const DmaChainRecord& record, const uint8_t* base, uint32_t size, uint32_t offset, Emit&& emit)
{
    if (!record.data.empty()) {
        emit(record.data.data(), uint32_t(record.data.size()));
        return;
    }
    uint64_t bytes = uint64_t(record.qwordCount) * 16;
    while (bytes) {
        const uint32_t chunk = uint32_t(std::min<uint64_t>(bytes, size - offset));
        emit(base + offset, chunk);
        bytes -= chunk;
        offset = 0;
    }
}

}  // namespace

void PS2Memory::deliverDmaChains()
{
    std::vector<DmaChainRecord> gif;
    std::vector<DmaChainRecord> vif0;
    std::vector<DmaChainRecord> vif1;
    gif.swap(gifDmaRecords);
    vif0.swap(vif0DmaRecords);
    vif1.swap(vif1DmaRecords);

    auto deliver = [&](std::vector<DmaChainRecord>& records, auto&& emit) {
        for (DmaChainRecord& r : records) {
            DmaRegion region;
            if (r.data.empty() && !resolveDmaRegion(r.address, r.scratchpad, region)) {
                reportGraphicsFault(GraphicsFault::RecordUnreadable, "DMA block outside guest memory", r.address);
                continue;
            }
            forEachPiece(r, region.base, region.size, region.offset, [&](const uint8_t* p, uint32_t n) {
                emit(r, p, n);
            });
        }
    };

    if (!gif.empty()) {
        uint64_t total = 0;
        for (const DmaChainRecord& r : gif)
            total += r.data.empty() ? r.qwordCount : r.data.size() / 16;
        if (total) {
            uint32_t& stat = ioRegisters[kGifStat];
            stat = dma::gifStatWithFifoCount(stat, total);
        }
        deliver(gif, [&](DmaChainRecord&, const uint8_t* p, uint32_t n) {
            if (n < 16)
                return;
            submitGifPacket(GifPathId::PATH3, p, n, false, false);
        });
    }
    deliver(vif0, [&](DmaChainRecord&, const uint8_t* p, uint32_t n) { processVif0Data(p, n); });

    const bool toWorker = Vif1Worker::isRunning() && !Vif1Worker::isWorkerThread();
    deliver(vif1, [&](DmaChainRecord& r, const uint8_t* p, uint32_t n) {
        if (!toWorker) {
            processVif1Data(p, n);
        } else if (!r.data.empty() && p == r.data.data()) {
            Vif1Worker::submitData(std::move(r.data));
        } else {
            Vif1Worker::submitData(std::vector<uint8_t>(p, p + n));
        }
    });

    // While the worker runs it handles every packet and flushes the batch itself.
    if (gifPacketBatch && (!Vif1Worker::isRunning() || Vif1Worker::isWorkerThread()))
        gifPacketBatch->flush();

    const uint32_t drainChannel = dma::deliveringForDrain ? mfifoDrainChannel() : 0;
    auto complete = [&](bool had, uint32_t base, uint32_t bit) {
        if (!had || base == drainChannel || chainContinues(base))
            return;
        completeDmaChannel(base, bit);
        ioRegisters[base + dma::kQwc] = 0;
    };
    complete(!gif.empty(), dma::kGif, dma::kGifBit);
    complete(!vif0.empty(), dma::kVif0, dma::kVif0Bit);
    complete(!vif1.empty(), dma::kVif1, dma::kVif1Bit);
}

void PS2Memory::completeDmaChannel(uint32_t base, uint32_t bit)
{
    ioRegisters[base] &= ~dma::kChcrStr;
    uint32_t stat = storedIoRegister(dma::kDStat) | (1u << bit);
    stat &= ~dma::kDStatPending;
    if ((stat >> 16) & stat & dma::kDStatCisMask)
        stat |= dma::kDStatPending;
    ioRegisters[dma::kDStat] = stat;
    queueDmaInterrupt(bit);
}

void PS2Memory::queueDmaInterrupt(uint32_t channel)
{
    std::lock_guard lock(dmaInterruptMutex);
    pendingDmacInterrupts.push_back(channel);
    dmaInterruptPending.store(true, std::memory_order_release);
}

std::vector<uint32_t> PS2Memory::takePendingDmaInterrupts()
{
    if (!dmaInterruptPending.load(std::memory_order_acquire))
        return {};
    std::lock_guard lock(dmaInterruptMutex);
    std::vector<uint32_t> channels;
    channels.swap(pendingDmacInterrupts);
    dmaInterruptPending.store(false, std::memory_order_release);
    return channels;
}
