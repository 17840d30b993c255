// PS2Memory's typed reads and writes: the slow path of generated code and the
// general guest-memory interface of stubs and services. Each access resolves
// its address in a fixed order: the privileged GS registers (32 and 64 bits,
// untranslated address), then after translation the scratchpad, the RAM
// window, the vector-unit windows, the EE I/O registers, and nothing.
#include "PS2Memory.h"

#include "GuestMemoryErrors.h"
#include "graphics/Vif1Worker.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The last byte of the RAM window.
constexpr uint32_t kRamWindowEnd = kRamWindowMask;

bool isEeIo(uint32_t p)
{
    return p >= kEeIoBase && p <= kEeIoEnd;
}

bool isGsPrivileged(uint32_t a)
{
    return a >= kGsPrivilegedBase && a <= kGsPrivilegedEnd;
}

[[noreturn]] void throwUnaligned(const char* what, uint32_t a)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Unaligned %s at address: 0x%x", what, a);
    throw std::runtime_error(text);
}

template <typename T>
T load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

struct VuTarget {
    uint8_t* block = nullptr;
    uint32_t offset = 0;
    std::atomic<uint64_t>* generation = nullptr;
};

}  // namespace

GuestMemoryOutOfBounds::GuestMemoryOutOfBounds(const char* operation, uint32_t address)
    : std::runtime_error([&] {
          char text[96];
          std::snprintf(text, sizeof(text), "%s out-of-bounds at address: 0x%x", operation, address);
          return std::string(text);
      }())
{
}

int gsPrivilegedSlotForAddress(uint32_t slotAddress)
{
    if (slotAddress < kGsPrivilegedBase)
        return -1;
    const uint32_t offset = slotAddress - kGsPrivilegedBase;
    if (offset <= gs_privileged::kBgcolor && (offset & 0xF) == 0)
        return int(offset >> 4);
    switch (offset) {
    case gs_privileged::kCsr: return kGsCsr;
    case gs_privileged::kImr: return kGsImr;
    case gs_privileged::kBusdir: return kGsBusdir;
    case gs_privileged::kSiglblid: return kGsSiglblid;
    default: return -1;
    }
}

namespace {

// Resolves a physical address in the vector-unit windows when the block
// exists and the whole access lies inside it.
VuTarget findVuTarget(PS2Memory& m, uint32_t p, uint32_t size)
{
    if ((p & ~(guest_memory::kVuWindowSize - 1)) != guest_memory::kVuWindowBase)
        return {};
    struct Window {
        uint32_t base, size;
        uint8_t* block;
        std::atomic<uint64_t>* generation;
    };
    const Window windows[] = {
        {kVu0CodeBase, kVu0MemorySize, m.vu0Code, &m.vu0CodeGeneration},
        {kVu0DataBase, kVu0MemorySize, m.vu0Data, nullptr},
        {kVu1CodeBase, kVu1MemorySize, m.vu1Code, &m.vu1CodeGeneration},
        {kVu1DataBase, kVu1MemorySize, m.vu1Data, nullptr},
    };
    for (const Window& w : windows) {
        if (w.block && p >= w.base && uint64_t(p) - w.base + size <= w.size)
            return {w.block, p - w.base, w.generation};
    }
    return {};
}

// The bytes of plain memory an access of `size` bytes lands in: the scratchpad,
// the RAM window or a vector-unit window. A scratchpad or RAM access that runs
// past its memory throws; registers and unmapped space give no bytes.
struct PlainTarget {
    uint8_t* bytes = nullptr;
    std::atomic<uint64_t>* generation = nullptr;
    bool ram = false;
};

PlainTarget findPlainTarget(PS2Memory& m, uint32_t a, uint32_t p, uint32_t size, const char* access)
{
    if (isScratchpadAddress(a)) {
        if (!m.scratchpad || p + size > kScratchpadSize)
            throw GuestMemoryOutOfBounds((std::string(access) + " scratchpad").c_str(), a);
        return {m.scratchpad + p, nullptr, false};
    }
    if (p <= kRamWindowEnd) {
        if (uint64_t(p) + size > m.ramSize())
            throw GuestMemoryOutOfBounds((std::string(access) + " rdram").c_str(), a);
        return {m.rdram + p, nullptr, true};
    }
    if (const VuTarget vu = findVuTarget(m, p, size); vu.block)
        return {vu.block + vu.offset, vu.generation, false};
    return {};
}

// A byte or halfword of an EE I/O register: read out of its word, or merged
// into the word's stored value and written whole.
template <typename Part>
Part readIoPart(PS2Memory& m, uint32_t p)
{
    return Part(m.readIORegister(p & 0x1000FFFCu) >> (8 * (p & uint32_t(4 - sizeof(Part)))));
}

template <typename Part>
void writeIoPart(PS2Memory& m, uint32_t p, Part value)
{
    const uint32_t word = p & 0x1000FFFCu;
    const uint32_t shift = 8 * (p & uint32_t(4 - sizeof(Part)));
    const uint32_t mask = uint32_t(std::numeric_limits<Part>::max()) << shift;
    m.writeIORegister(word, (m.ioRegisters[word] & ~mask) | (uint32_t(value) << shift));
}

// A store into plain memory; code that runs from a vector-unit window is
// told it changed.
void storePlain(const PlainTarget& target, const void* value, size_t size)
{
    std::memcpy(target.bytes, value, size);
    if (target.generation)
        target.generation->fetch_add(1);
}

}  // namespace

uint32_t PS2Memory::storedIoRegister(uint32_t address) const
{
    const auto it = ioRegisters.find(address);
    return it == ioRegisters.end() ? 0 : it->second;
}

uint8_t PS2Memory::read8(uint32_t a)
{
    const uint32_t p = translateAddress(a);
    if (isScratchpadAddress(a))
        return scratchpad ? scratchpad[p] : 0;
    if (p <= kRamWindowEnd)
        return p < ramSize_ ? rdram[p] : 0;
    if (const VuTarget vu = findVuTarget(*this, p, 1); vu.block)
        return vu.block[vu.offset];
    if (isEeIo(p))
        return readIoPart<uint8_t>(*this, p);
    return 0;
}

uint16_t PS2Memory::read16(uint32_t a)
{
    if (a & 1)
        throwUnaligned("16-bit read", a);
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 2, "read16"); target.bytes)
        return load<uint16_t>(target.bytes);
    if (isEeIo(p))
        return readIoPart<uint16_t>(*this, p);
    return 0;
}

uint32_t PS2Memory::read32(uint32_t a)
{
    if (a & 3)
        throwUnaligned("32-bit read", a);
    if (isGsPrivileged(a)) {
        const int slot = gsPrivilegedSlotForAddress(a & kGsPrivilegedSlotMask);
        if (slot < 0)
            return 0;
        const uint64_t value = slot == kGsCsr ? gsCsr().load() : gsPrivileged[slot];
        return uint32_t((a & 4) ? value >> 32 : value);
    }
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 4, "read32"); target.bytes)
        return load<uint32_t>(target.bytes);
    if (isEeIo(p))
        return readIORegister(p);
    return 0;
}

uint64_t PS2Memory::read64(uint32_t a)
{
    if (a & 7)
        throwUnaligned("64-bit read", a);
    if (isGsPrivileged(a)) {
        const int slot = gsPrivilegedSlotForAddress(a);
        if (slot < 0)
            return 0;
        return slot == kGsCsr ? gsCsr().load() : gsPrivileged[slot];
    }
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 8, "read64"); target.bytes)
        return load<uint64_t>(target.bytes);
    // Only the plain kuseg view reads the register file directly; every other
    // address (kseg1 I/O included) goes through the 32-bit reads.
    if (isEeIo(a))
        return storedIoRegister(a) | uint64_t(storedIoRegister(a + 4)) << 32;
    return read32(a) | uint64_t(read32(a | 4)) << 32;
}

__m128i PS2Memory::read128(uint32_t a)
{
    if (a & 15)
        throwUnaligned("128-bit read", a);
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 16, "read128"); target.bytes)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(target.bytes));
    return _mm_setzero_si128();
}

void PS2Memory::write8(uint32_t a, uint8_t value)
{
    const uint32_t p = translateAddress(a);
    if (isScratchpadAddress(a)) {
        if (scratchpad)
            scratchpad[p] = value;
        return;
    }
    if (p <= kRamWindowEnd) {
        if (p < ramSize_)
            rdram[p] = value;
        return;
    }
    if (const VuTarget vu = findVuTarget(*this, p, 1); vu.block) {
        storePlain({vu.block + vu.offset, vu.generation, false}, &value, 1);
        return;
    }
    if (isEeIo(p))
        writeIoPart(*this, p, value);
}

void PS2Memory::write16(uint32_t a, uint16_t value)
{
    if (a & 1)
        throwUnaligned("16-bit write", a);
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 2, "write16"); target.bytes) {
        storePlain(target, &value, 2);
        return;
    }
    if (isEeIo(p))
        writeIoPart(*this, p, value);
}

void PS2Memory::writeGsPrivileged32(uint32_t a, uint32_t value)
{
    ioRegisters[a & ~3u] = value;
    const int slot = gsPrivilegedSlotForAddress(a & kGsPrivilegedSlotMask);
    if (slot < 0)
        return;
    const bool high = (a & 4) != 0;
    if (slot != kGsCsr) {
        uint64_t& reg = gsPrivileged[slot];
        reg = high ? (reg & 0xFFFFFFFFull) | uint64_t(value) << 32
                   : (reg & 0xFFFFFFFF00000000ull) | value;
        return;
    }
    // CSR: SIGNAL and FINISH (bits 0-1) are cleared by writing ones; the V-blank
    // code changes FIELD concurrently, hence the exchange loop.
    auto csr = gsCsr();
    uint64_t old = csr.load();
    uint64_t next;
    do {
        if (high)
            next = (old & 0xFFFFFFFFull) | uint64_t(value) << 32;
        else
            next = (old & 0xFFFFFFFF00000000ull) | (old & 3u & ~uint64_t(value)) | (value & ~3u);
    } while (!csr.compare_exchange_weak(old, next));
}

void PS2Memory::write32(uint32_t a, uint32_t value)
{
    if (a & 3)
        throwUnaligned("32-bit write", a);
    if (isGsPrivileged(a)) {
        writeGsPrivileged32(a, value);
        return;
    }
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 4, "write32"); target.bytes) {
        if (target.ram)
            markCodeModified(a, 4);
        storePlain(target, &value, 4);
        return;
    }
    if (isEeIo(p))
        writeIORegister(p, value);
}

void PS2Memory::write64(uint32_t a, uint64_t value)
{
    if (a & 7)
        throwUnaligned("64-bit write", a);
    if (isGsPrivileged(a)) {
        const int slot = gsPrivilegedSlotForAddress(a);
        if (slot < 0)
            return;
        if (slot != kGsCsr) {
            gsPrivileged[slot] = value;
            return;
        }
        auto csr = gsCsr();
        uint64_t old = csr.load();
        while (!csr.compare_exchange_weak(old, (old & 3u & ~value) | (value & ~uint64_t(3)))) {
        }
        return;
    }
    const uint32_t p = translateAddress(a);
    if (const PlainTarget target = findPlainTarget(*this, a, p, 8, "write64"); target.bytes) {
        if (target.ram)
            markCodeModified(a, 8);
        storePlain(target, &value, 8);
        return;
    }
    if (isEeIo(p)) {
        write32(a, uint32_t(value));
        write32(a | 4, uint32_t(value >> 32));
    }
}

void PS2Memory::write128(uint32_t a, const __m128i& value)
{
    if (a & 15)
        throwUnaligned("128-bit write", a);
    const uint32_t p = translateAddress(a);
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), value);
    // A scratchpad address translates below the VIF FIFOs, and they lie outside
    // the RAM and vector-unit windows, so they may be taken first.
    if (p == kVif0Fifo) {
        processVif0Data(bytes, 16);
        return;
    }
    if (p == kVif1Fifo) {
        if (Vif1Worker::isRunning() && !Vif1Worker::isWorkerThread())
            Vif1Worker::submitData(std::vector<uint8_t>(bytes, bytes + 16));
        else
            processVif1Data(bytes, 16);
        return;
    }
    if (const PlainTarget target = findPlainTarget(*this, a, p, 16, "write128"); target.bytes) {
        if (target.ram)
            markCodeModified(a, 16);
        storePlain(target, bytes, 16);
        return;
    }
    if (isEeIo(p)) {
        write64(a, load<uint64_t>(bytes));
        write64(a | 8, load<uint64_t>(bytes + 8));
    }
}
