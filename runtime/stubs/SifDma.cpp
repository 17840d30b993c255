// SIF DMA from EE memory into IOP memory. The IOP side runs on the calling
// thread, so a transfer has finished when sceSifSetDma returns; it then
// raises the DMAC interrupt of the SIF0 channel as the console does.
#include "Sif.h"

#include "GuestMemory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "kernel/EeInterrupts.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using stub_abi::argument;
using stub_abi::setResult;

constexpr uint32_t kSifDmaChannel = 5;
constexpr uint32_t kSifDmaMaxBytes = 0x4000000;

// The windows a source range may lie in: RAM through kuseg (both 512 MiB
// halves), RAM through kseg0/kseg1, and the scratchpad at its own address
// only (its 0xF0000000 mirror is refused).
struct SourceWindow {
    uint64_t begin;
    uint64_t end;  // exclusive
};
constexpr SourceWindow kRamWindows[] = {{0x00000000u, 0x40000000u}, {0x80000000u, 0xC0000000u}};
constexpr SourceWindow kScratchpadWindow = {kScratchpadBase, uint64_t(kScratchpadBase) + kGuestScratchpadBytes};

bool inside(const SourceWindow& window, uint64_t begin, uint64_t end)
{
    return begin >= window.begin && end <= window.end;
}

bool sourceAccepted(uint8_t* rdram, uint32_t source, uint32_t size)
{
    const uint64_t begin = source;
    const uint64_t end = begin + size;
    for (const SourceWindow& window : kRamWindows) {
        if (inside(window, begin, end))
            return rdram != nullptr;
    }
    return inside(kScratchpadWindow, begin, end) && publishedScratchpad() != nullptr && rdram != nullptr;
}

// Copies a source range into a host buffer; false at the first byte that
// does not translate.
bool copySource(uint8_t* rdram, uint32_t source, uint32_t size, std::vector<uint8_t>& buffer)
{
    buffer.assign(size, 0);
    uint32_t done = 0;
    while (done < size) {
        const GuestSpan span = resolveGuestSpan(rdram, source + done);
        if (!span || span.unmapped)
            return false;
        const uint32_t run = std::min(span.size, size - done);
        std::memcpy(buffer.data() + done, span.data, run);
        done += run;
    }
    return true;
}

int32_t takeTransferId()
{
    static std::mutex mutex;
    static int32_t counter = 1;
    std::lock_guard lock(mutex);
    if (counter == 0) {
        counter = 2;
        return 1;
    }
    return counter++;
}

}  // namespace

bool validateSifDmaRecords(uint8_t* rdram, PS2Runtime* runtime, uint32_t array, uint32_t count,
                           std::vector<SifDmaTransfer>& out)
{
    if (!rdram || array == 0 || count == 0 || count > kSifDmaMaxRecords)
        return false;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t at = array + kSifDmaRecordBytes * j;
        const uint8_t* bytes = resolveGuestBytes(rdram, at, kSifDmaRecordBytes);
        if (!bytes)
            return false;
        SifDmaTransfer record;
        std::memcpy(&record.source, bytes + 0, 4);
        std::memcpy(&record.destination, bytes + 4, 4);
        std::memcpy(&record.size, bytes + 8, 4);
        std::memcpy(&record.attributes, bytes + 12, 4);
        if (record.size <= 0)
            continue;
        const uint32_t size = uint32_t(record.size);
        if (size > kSifDmaMaxBytes || record.source > UINT32_MAX - size)
            return false;
        if (!sourceAccepted(rdram, record.source, size))
            return false;
        if (!runtime || !runtime->isIopRangeValid(record.destination, size))
            return false;
        out.push_back(record);
    }
    return true;
}

namespace ps2_stubs {

void sceSifSetDma(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    std::vector<SifDmaTransfer> records;
    if (!validateSifDmaRecords(rdram, runtime, argument(ctx, 0), argument(ctx, 1), records)) {
        setResult(ctx, 0);
        return;
    }
    std::vector<uint8_t> buffer;
    for (const SifDmaTransfer& record : records) {
        const uint32_t size = uint32_t(record.size);
        SifDmaNotice notice{0, 0, record.source, record.destination, size};
        runtime->notifyIopServices(rdram, notice);
        if (!copySource(rdram, record.source, size, buffer) ||
            !runtime->writeIopMemory(record.destination, buffer.data(), size)) {
            setResult(ctx, 0);
            return;
        }
        notice.phase = 1;
        runtime->notifyIopServices(rdram, notice);
    }
    ps2_syscalls::raiseDmacInterrupt(rdram, runtime, kSifDmaChannel);
    setResult(ctx, takeTransferId());
}

void sceSifDmaStat(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, -1);
}

}  // namespace ps2_stubs
