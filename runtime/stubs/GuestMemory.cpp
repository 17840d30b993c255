/*
 * Turns guest addresses into host pointers by masking them into the RAM buffer or the scratchpad.
 * resolveGuestSpan makes that choice with one of three outcomes: a direct span, an unmapped span
 * that points at RAM offset 0, or an empty span. The strict helpers refuse the last two, while the
 * readers that take a runtime accept the second and go through PS2Memory for the third. The
 * clamp-report counter is the only state kept here between calls.
 */
#include "GuestMemory.h"

#include "OccurrenceCounter.h"
#include "PS2Memory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "common/UnalignedWords.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// Works as an offset mask only while the scratchpad size is a power of two.
constexpr uint32_t kScratchpadOffsetMask = kGuestScratchpadBytes - 1;
constexpr uint64_t kClampReportLimit = 16;

OccurrenceCounter<std::string> clampReports;

// An exception from read8 counts as an unreadable byte, so callers see a plain false and no
// exception crosses into the stub.
bool readThroughMemory(PS2Runtime* runtime, uint32_t address, uint8_t& byte)
{
    PS2Memory* memory = guestMemoryOf(runtime);
    if (!memory)
        return false;
    try {
        byte = memory->read8(address);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

PS2Memory* guestMemoryOf(PS2Runtime* runtime)
{
    return runtime ? &runtime->memory : nullptr;
}

GuestSpan resolveGuestSpan(uint8_t* rdram, uint32_t address)
{
    // Without a RAM base nothing resolves directly, the scratchpad included.
    if (!rdram)
        return {};
    if ((address & guest_memory::kScratchpadAddressMask) == kScratchpadBase) {
        uint8_t* scratchpad = publishedScratchpad();
        if (!scratchpad)
            return {};
        // The masked offset stays below the region size, so the span holds at least one byte, and
        // string reads that step by span length always advance.
        const uint32_t offset = address & kScratchpadOffsetMask;
        return {scratchpad + offset, kGuestScratchpadBytes - offset, false};
    }
    // kuseg below 1 GiB and kseg0/kseg1 reach RAM under the 26-bit mask.
    if (address <= guest_memory::kRamMirrorEnd ||
        (address >= guest_memory::kKernelSegments && address <= guest_memory::kLastDirectAddress)) {
        const uint32_t offset = address & guest_memory::kRamMask;
        return {rdram + offset, kGuestRamBytes - offset, false};
    }
    // The data pointer is non-null here, so testing the span alone does not detect an unmapped
    // address; callers that must refuse it check the flag too.
    return {rdram, kGuestRamBytes, true};
}

// The unmapped flag is lost here: such an address yields the RAM base, and null comes back only
// without a RAM base or a published scratchpad.
uint8_t* guestToHostPointer(uint8_t* rdram, uint32_t address)
{
    return resolveGuestSpan(rdram, address).data;
}

uint8_t* resolveGuestBytes(uint8_t* rdram, uint32_t address, uint64_t size)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    // The size stays 64-bit for the comparison, so a huge request is not truncated into a small
    // one. Four bytes asked for two bytes before a region's end meet a span size of 2 and give
    // null.
    if (!span || span.unmapped || size > span.size)
        return nullptr;
    return span.data;
}

uint32_t loadGuestWord(uint8_t* rdram, uint32_t address)
{
    const uint8_t* at = resolveGuestBytes(rdram, address, 4);
    return at ? load32(at) : 0;
}

void storeGuestWord(uint8_t* rdram, uint32_t address, uint32_t value)
{
    if (uint8_t* at = resolveGuestBytes(rdram, address, 4))
        storeWord(at, 0, value);
}

std::string readGuestStringInRegion(uint8_t* rdram, uint32_t address, size_t maxBytes)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    // Address 0 would resolve to the first RAM byte, so the null string needs its own test.
    if (address == 0 || !span || span.unmapped)
        return {};
    const size_t limit = std::min<size_t>(maxBytes, span.size);
    const void* end = std::memchr(span.data, 0, limit);
    const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - span.data) : limit;
    return std::string(reinterpret_cast<const char*>(span.data), length);
}

uint32_t hostPtrToPs2Addr(uint8_t* rdram, const void* host)
{
    // The subtraction is unsigned, so a pointer below the RAM base wraps to a huge offset and the
    // single comparison rejects both sides. A result of 0 is also the valid offset of the base
    // itself.
    const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(host)) - uint64_t(reinterpret_cast<uintptr_t>(rdram));
    if (offset < kGuestRamBytes)
        return uint32_t(offset);
    std::ostringstream line;
    line << "Warning: hostPtrToPs2Addr failed - host pointer " << host << " is outside rdram range ["
         << static_cast<const void*>(rdram) << ", " << static_cast<const void*>(rdram + kGuestRamBytes) << ")";
    stub_abi::writeErrorLine(line.str());
    return 0;
}

std::string readGuestStringArg(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, size_t maxBytes)
{
    std::string text;
    if (address == 0)
        return text;
    // The read never wraps past the top of the 32-bit space.
    uint64_t limit = std::min<uint64_t>(maxBytes, (uint64_t(1) << 32) - address);
    uint32_t cursor = address;
    // Each pass resolves the cursor afresh, because the next guest address may belong to another
    // region. For address 0xFFFFFFF0 the limit is at most 16, so the cursor can wrap to 0 only
    // when the loop is ending.
    while (limit > 0) {
        const GuestSpan span = resolveGuestSpan(rdram, cursor);
        if (!span) {
            uint8_t byte = 0;
            if (!readThroughMemory(runtime, cursor, byte) || byte == 0)
                break;
            text.push_back(char(byte));
            ++cursor;
            --limit;
            continue;
        }
        // An unmapped address gives runs of one byte, each reading RAM offset 0 again: with 'A'
        // stored there and a maxBytes of 4 the result is "AAAA".
        const uint32_t run = uint32_t(std::min<uint64_t>(limit, span.contiguous()));
        const void* end = std::memchr(span.data, 0, run);
        const uint32_t taken = end ? uint32_t(static_cast<const uint8_t*>(end) - span.data) : run;
        text.append(reinterpret_cast<const char*>(span.data), taken);
        if (end)
            break;
        cursor += run;
        limit -= run;
    }
    return text;
}

std::string readGuestCString(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, size_t maxBytes)
{
    return readGuestStringArg(rdram, runtime, address, maxBytes);
}

void readGuestWord(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t& out)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    // Unmapped spans pass this test as well, so such an address reads the first word of RAM.
    if (span && span.size >= 4) {
        std::memcpy(&out, span.data, 4);
        return;
    }
    // A word that straddles a region's end: each byte is taken at its own
    // guest address, as the guest would see it.
    uint32_t word = 0;
    // The word is assembled in a local, so a failure at a later byte leaves out untouched. Bytes
    // 78 56 34 12 (hex) give 0x12345678.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t byteAddress = address + i;
        uint8_t byte = 0;
        if (const GuestSpan b = resolveGuestSpan(rdram, byteAddress))
            byte = *b.data;
        else if (!readThroughMemory(runtime, byteAddress, byte))
            return;
        word |= uint32_t(byte) << (8 * i);
    }
    out = word;
}

uint32_t clampGuestMemoryOp(uint32_t size, const char* name)
{
    if (size <= kGuestRamBytes)
        return size;
    // Only the message is limited; the size is still cut after reports for a name have stopped.
    if (clampReports.note(name) <= kClampReportLimit)
        stub_abi::writeErrorLine(std::string("[") + name + "] size clamp from 0x" + stub_abi::hex(size) + " to 0x" +
                                 stub_abi::hex(kGuestRamBytes));
    return kGuestRamBytes;
}

// Replacement is byte for byte, so the length is kept; tabs and line breaks pass through
// unchanged.
std::string sanitizeForLog(const std::string& text)
{
    std::string clean = text;
    for (char& c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        if (!((byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r'))
            c = '.';
    }
    return clean;
}
