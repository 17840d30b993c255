// The IOP system libraries. The printf family logs its format as it stands;
// memory functions go byte by byte through the bus, so they reach RAM, the
// scratchpad and registers alike.
#include "IopSystemLibraries.h"

#include "IopBus.h"
#include "IopEmulator.h"
#include "IopHeap.h"
#include "IopHost.h"
#include "IopLibraryTable.h"
#include "IopMemoryMap.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace vaxo::iop {

namespace {

// Each handler takes a call number, reads its arguments from the guest's registers, does the work
// on guest memory, the heap or a table, and leaves the answer in v0. For a number it does not
// serve it returns false with v0 untouched. The sysmem and heaplib calls draw on the same heap.
// The ioman calls add and remove entries in the driver table and run the drivers' own init and
// deinit as guest code, which may change that table in turn.
constexpr uint32_t kBlockAlignment = 16;
constexpr uint32_t kFixedAllocationMode = 2;
constexpr uint32_t kKprintfLimit = 512;
constexpr uint32_t kTextLimit = 2048;
constexpr uint32_t kFormatLimit = 4096;
constexpr uint32_t kSetLimit = 4096;
// Bounds the string scans, so a guest string without a terminator ends after 1 MiB instead of
// running on through the address space.
constexpr uint32_t kScanLimit = 0x100000;
constexpr uint32_t kDriverNameLimit = 64;
constexpr uint32_t kHeapHandleSize = 16;
// Keeps a 20-byte header within 2 MiB: the last address accepted, 0x1FFFEC, has its header end
// exactly at 0x200000.
constexpr uint32_t kLibraryHeaderLimit = 0x1FFFED;
constexpr uint32_t kLibraryEntryOffset = 20;
constexpr uint32_t kNameLength = 8;

uint32_t result(int32_t value) { return uint32_t(value); }

uint32_t scanLength(const IopBus& bus, uint32_t address)
{
    uint32_t n = 0;
    while (n < kScanLimit && bus.read8(address + n) != 0)
        ++n;
    return n;
}

// Copies upwards one byte at a time, so a destination just above the source reads bytes already
// overwritten: copying 1 2 3 from 100 to 101 gives 1 1 1. Case 13 of handleSysclib is the one that
// copes with overlap.
void copyBytes(IopBus& bus, uint32_t destination, uint32_t source, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        bus.write8(destination + i, bus.read8(source + i));
}

// Bytes compare as unsigned, so 0x80 against 0x7F gives 1. With stopAtZero, equal strings end at
// their shared terminator and whatever lies beyond it does not count.
int32_t compareBytes(const IopBus& bus, uint32_t a, uint32_t b, uint32_t length, bool stopAtZero)
{
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t x = bus.read8(a + i), y = bus.read8(b + i);
        if (x != y)
            return int32_t(x) - int32_t(y);
        if (stopAtZero && x == 0)
            return 0;
    }
    return 0;
}

// The console's long is 32 bits: conversions saturate there, not at 64.
uint32_t convert(const std::string& text, uint32_t base, bool isSigned, size_t& used)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // A successful conversion does not clear errno, so an old ERANGE would be taken for an
    // overflow in this one.
    errno = 0;
    uint32_t value = 0;
    if (isSigned) {
        const long long v = std::strtoll(start, &end, int(base));
        value = uint32_t(int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v));
    } else {
        // The sign has to be found in the text, since strtoull wraps a negative number into a
        // large positive one. So -5 gives 0xFFFFFFFB, while 5000000000 and -5000000000 both
        // saturate to 0xFFFFFFFF.
        const unsigned long long v = std::strtoull(start, &end, int(base));
        // strtoul negates a leading '-' within the type's width.
        const bool negative = text.find_first_not_of(" \t\n\v\f\r") != std::string::npos &&
                              text[text.find_first_not_of(" \t\n\v\f\r")] == '-';
        if (errno == ERANGE)
            value = UINT32_MAX;
        else if (negative)
            value = int64_t(v) < -int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v);
        else
            value = v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
    }
    used = size_t(end - start);
    return value;
}

std::string readSet(const IopBus& bus, uint32_t address) { return bus.readString(address, kSetLimit); }

}  // namespace

void logIopText(IopSystemLibraries& system, IopCpuContext& context, const char* tag, uint32_t address,
                uint32_t extra)
{
    // The text is cut at 2048 characters, and v0 counts what was logged, not the full guest
    // string.
    const std::string text = system.bus.readString(address, kTextLimit);
    system.host.log(log_level::info, tag + text);
    context.gpr[reg::v0] = uint32_t(text.size()) + extra;
}

// The size of the block holding an address; -1 when none does.
uint32_t blockSize(const IopHeap& heap, uint32_t address)
{
    const IopHeap::Block* block = heap.blockHolding(address);
    return block ? block->size : result(-1);
}

bool handleSysmem(IopSystemLibraries& system, uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    IopHeap& heap = system.bus.heap();
    uint32_t v0 = 0;
    switch (index) {
    case 4:
        // Mode 2 passes a2 on as the address wanted; in other modes a2 is ignored.
        v0 = r[reg::a0] == kFixedAllocationMode ? heap.allocate(r[reg::a1], kBlockAlignment, r[reg::a2])
                                                : heap.allocate(r[reg::a1], kBlockAlignment);
        break;
    case 5: v0 = heap.free(r[reg::a0]) ? 0 : result(-1); break;
    case 6: v0 = kIopRamSize; break;
    case 7:
    case 8: v0 = heap.freeSpace(); break;
    case 9: v0 = heap.findBlock(r[reg::a0]).value_or(0); break;
    case 10: v0 = blockSize(heap, r[reg::a0]); break;
    case 14: {
        const std::string text = system.bus.readString(r[reg::a0], kKprintfLimit);
        system.host.log(log_level::info, "[IOP Kprintf] " + text);
        v0 = uint32_t(text.size());
        break;
    }
    case 15: break;
    default: return false;
    }
    r[reg::v0] = v0;
    return true;
}

bool handleLoadcore(IopSystemLibraries& system, uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    uint32_t v0 = 0;
    switch (index) {
    case 6:
    case 10: v0 = system.libraries.registerLibrary(r[reg::a0]) ? 0 : result(-1); break;
    case 7: v0 = system.libraries.releaseLibrary(r[reg::a0]) ? 0 : result(-1); break;
    case 11: {
        const uint32_t header = r[reg::a0];
        // A header out of range leaves v0 at 0, the same answer as for a library that is not
        // found.
        if (header == 0 || iopPhysical(header) >= kLibraryHeaderLimit)
            break;
        const uint16_t version = system.bus.read16(header + 8);
        const std::string name = system.bus.readString(header + 12, kNameLength);
        const uint32_t found = system.libraries.findLibraryAddress(name, version | kIopVersionSameMajor);
        v0 = found == 0 ? 0 : found + kLibraryEntryOffset;
        break;
    }
    case 27: v0 = result(system.libraries.setLibraryMode(r[reg::a0], r[reg::a1])); break;
    // Refused by name because the default below would accept them: it answers 0 for the other
    // numbers from 3 to 27, such as 12 or 20.
    case 18:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return false;
    default:
        if (index < 3 || index > 27)
            return false;
        break;
    }
    r[reg::v0] = v0;
    return true;
}

bool handleStdio(IopSystemLibraries& system, uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    switch (index) {
    case 4: logIopText(system, context, "[IOP printf] ", r[reg::a0], 0); return true;
    case 5:
    case 10: r[reg::v0] = result(-1); return true;
    case 6:
        system.host.log(log_level::info, std::string("[IOP putchar] ") + char(r[reg::a0] & 0xFF));
        r[reg::v0] = r[reg::a0] & 0xFF;
        return true;
    // The extra 1 counts the newline that puts adds: "abc" answers 4.
    case 7: logIopText(system, context, "[IOP puts] ", r[reg::a0], 1); return true;
    case 8:
    case 13: r[reg::v0] = 0; return true;
    case 9: logIopText(system, context, "[IOP fdprintf] ", r[reg::a1], 0); return true;
    case 11: r[reg::v0] = r[reg::a0] & 0xFF; return true;
    case 12: logIopText(system, context, "[IOP fdputs] ", r[reg::a0], 0); return true;
    case 14: logIopText(system, context, "[IOP vfdprintf] ", r[reg::a1], 0); return true;
    default: return false;
    }
}

bool handleSysclib(IopSystemLibraries& system, uint32_t index, IopCpuContext& context)
{
    IopBus& bus = system.bus;
    uint32_t* r = context.gpr;
    const uint32_t a0 = r[reg::a0], a1 = r[reg::a1], a2 = r[reg::a2];
    uint32_t v0 = 0;
    switch (index) {
    case 4:
    case 8:
    case 9:
    case 18:
    case 35:
    case 37:
    case 43: break;
    case 5: v0 = a1 == 0 ? 1 : a1; break;
    case 6: v0 = uint32_t(std::toupper(int(a0 & 0xFF))); break;
    case 7: v0 = uint32_t(std::tolower(int(a0 & 0xFF))); break;
    case 10:
        for (uint32_t i = 0; i < a2; ++i)
            if (bus.read8(a0 + i) == (a1 & 0xFF)) {
                v0 = a0 + i;
                break;
            }
        break;
    case 11:
    case 15: v0 = result(compareBytes(bus, a0, a1, a2, false)); break;
    case 12: copyBytes(bus, a0, a1, a2), v0 = a0; break;
    // The whole source is read before the first write, so overlapping areas come out right. A
    // destination that does not fit in RAM is left alone, and a0 is answered all the same. The sum
    // is 64-bit because 0x10 plus 0xFFFFFFFF would wrap to 0xF in 32 bits and pass the check.
    case 13: {
        v0 = a0;
        // Checked before anything is read: a guest length can be 4 GiB.
        if (uint64_t(iopPhysical(a0)) + a2 > kIopRamSize || iopPhysical(a0) >= kIopRamSize)
            break;
        std::vector<uint8_t> bytes(a2);
        for (uint32_t i = 0; i < a2; ++i)
            bytes[i] = bus.read8(a1 + i);
        bus.writeBlock(a0, bytes.data(), a2);
        break;
    }
    case 14:
        for (uint32_t i = 0; i < a2; ++i)
            bus.write8(a0 + i, uint8_t(a1));
        v0 = a0;
        break;
    // The source comes first here: a0 is copied to a1, the reverse of case 12, and v0 stays 0.
    case 16: copyBytes(bus, a1, a0, a2); break;
    case 17:
        for (uint32_t i = 0; i < a1; ++i)
            bus.write8(a0 + i, 0);
        break;
    case 19:
    case 42: {
        const std::string text = bus.readString(a1, kFormatLimit);
        // Runs one step past the text to write the terminator, which v0 does not count: "abc"
        // writes four bytes and answers 3.
        for (size_t i = 0; i <= text.size(); ++i)
            bus.write8(a0 + uint32_t(i), i < text.size() ? uint8_t(text[i]) : 0);
        v0 = uint32_t(text.size());
        break;
    }
    case 20:
    case 28: {
        // The end is found before anything is written, since the first appended byte overwrites
        // the terminator that marks it.
        const uint32_t end = a0 + scanLength(bus, a0);
        const uint32_t limit = index == 20 ? kScanLimit : std::min(a2, kScanLimit);
        uint32_t n = 0;
        bool terminated = false;
        for (; n < limit; ++n) {
            const uint8_t c = bus.read8(a1 + n);
            bus.write8(end + n, c);
            if (c == 0) {
                terminated = true;
                break;
            }
        }
        // When the limit stops the copy, a terminator is added after it: appending "cdef" to "ab"
        // in case 28 with a2 = 2 gives "abcd".
        if (!terminated)
            bus.write8(end + n, 0);
        v0 = a0;
        break;
    }
    case 21:
    case 25:
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t c = bus.read8(a0 + i);
            // Tested before the terminator check, so a search for 0 finds the string's end.
            if (c == (a1 & 0xFF)) {
                v0 = a0 + i;
                break;
            }
            if (c == 0)
                break;
        }
        break;
    case 22: v0 = result(compareBytes(bus, a0, a1, kScanLimit, true)); break;
    case 23:
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t c = bus.read8(a1 + i);
            bus.write8(a0 + i, c);
            if (c == 0)
                break;
        }
        v0 = a0;
        break;
    case 24:
    case 33: {
        const std::string set = readSet(bus, a1);
        // Case 33 counts the leading characters that are in the set, case 24 those that are not:
        // for "aab" and the set "a" they answer 2 and 0. v0 is itself the counter.
        const bool inSet = index == 33;
        while (v0 < kScanLimit) {
            const uint8_t c = bus.read8(a0 + v0);
            if (c == 0 || (set.find(char(c)) != std::string::npos) != inSet)
                break;
            ++v0;
        }
        break;
    }
    case 26:
    case 32:
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t c = bus.read8(a0 + i);
            // A match does not end the loop, so the last one wins. A search for 0 still gives the
            // terminator, as this test comes before the stop.
            if (c == (a1 & 0xFF))
                v0 = a0 + i;
            if (c == 0)
                break;
        }
        break;
    case 27: v0 = scanLength(bus, a0); break;
    case 29: v0 = result(compareBytes(bus, a0, a1, a2, true)); break;
    case 30: {
        // Writes exactly a2 bytes. Once the source ends, the rest is zeros and the source is read
        // no further: "ab" with a2 = 4 gives a, b, 0, 0. A source of a2 characters or more leaves
        // no terminator.
        bool ended = false;
        for (uint32_t i = 0; i < a2; ++i) {
            const uint8_t c = ended ? 0 : bus.read8(a1 + i);
            ended = ended || c == 0;
            bus.write8(a0 + i, c);
        }
        v0 = a0;
        break;
    }
    case 31: {
        const std::string set = readSet(bus, a1);
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t c = bus.read8(a0 + i);
            if (c == 0)
                break;
            if (set.find(char(c)) != std::string::npos) {
                v0 = a0 + i;
                break;
            }
        }
        break;
    }
    case 34: {
        const std::string needle = bus.readString(a1, kFormatLimit);
        // An empty needle matches at the start. Otherwise the host offset is turned back into a
        // guest address: "lo" in "hello" gives a0 + 3.
        if (needle.empty()) {
            v0 = a0;
            break;
        }
        const std::string haystack = bus.readString(a0, kScanLimit);
        const size_t at = haystack.find(needle);
        v0 = at == std::string::npos ? 0 : a0 + uint32_t(at);
        break;
    }
    case 36:
    case 38: {
        const std::string text = bus.readString(a0, kFormatLimit);
        size_t used = 0;
        v0 = convert(text, a2, index == 36, used);
        // A nonzero a1 receives the address where parsing stopped: "12xy" in base 10 gives 12 and
        // a0 + 2.
        if (a1 != 0)
            bus.write32(a1, a0 + uint32_t(used));
        break;
    }
    // Here and in case 41 a2 counts words, not bytes: 3 covers 12 bytes.
    case 40:
        for (uint32_t i = 0; i < a2; ++i)
            bus.write32(a0 + i * 4, bus.read32(a1 + i * 4));
        v0 = a0;
        break;
    case 41:
        for (uint32_t i = 0; i < a2; ++i)
            bus.write32(a0 + i * 4, a1);
        v0 = a0;
        break;
    default: return false;
    }
    r[reg::v0] = v0;
    return true;
}

bool handleHeaplib(IopSystemLibraries& system, uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    IopHeap& heap = system.bus.heap();
    uint32_t v0 = 0;
    switch (index) {
    case 4: v0 = heap.allocate(kHeapHandleSize, kBlockAlignment); break;
    case 5:
        if (r[reg::a0] != 0)
            heap.free(r[reg::a0]);
        break;
    // The handle in a0 plays no part: the block comes from the one shared heap. Freeing the handle
    // in case 5 therefore leaves such blocks allocated until case 7 frees them.
    case 6: v0 = heap.allocate(r[reg::a1], kBlockAlignment); break;
    case 7: v0 = heap.free(r[reg::a1]) ? 0 : result(-1); break;
    case 8: v0 = heap.freeSpace(); break;
    case 11: break;
    case 15: v0 = blockSize(heap, r[reg::a0]); break;
    default: return false;
    }
    r[reg::v0] = v0;
    return true;
}

bool handleIoman(IopSystemLibraries& system, uint32_t index, IopCpuContext& context)
{
    uint32_t* r = context.gpr;
    IopBus& bus = system.bus;
    std::vector<IopDriverRecord>& drivers = system.drivers.drivers;
    if (index == 20) {
        const uint32_t device = r[reg::a0];
        // Set first so that the early returns below report failure. It becomes 0 once the driver
        // is in the table and its init, if it has one, has not returned a negative value.
        r[reg::v0] = result(-1);
        if (device == 0 || drivers.size() >= IopDriverTable::kMaximumDrivers)
            return true;
        // The device record holds its name's address at offset 0 and that of its operations table
        // at 16. The table has init at 0 and deinit at 4, and either may be 0.
        const uint32_t nameAddress = bus.read32(device);
        const uint32_t operations = bus.read32(device + 16);
        const std::string name = nameAddress == 0 ? std::string() : bus.readString(nameAddress, kDriverNameLimit);
        if (operations == 0 || name.empty())
            return true;
        const uint32_t gp = r[reg::gp];
        // Entered before init runs, so the table already holds the driver during that call. The gp
        // is stored because deinit needs it later, when another caller's gp may be in the
        // register.
        drivers.push_back({device, gp, name});
        if (const uint32_t init = bus.read32(operations); init != 0) {
            if (int32_t(system.executor.callGuest(init, device, 0, 0, 0, gp)) < 0) {
                drivers.pop_back();
                return true;
            }
        }
        r[reg::v0] = 0;
        return true;
    }
    if (index == 21) {
        const std::string name = bus.readString(r[reg::a0], kDriverNameLimit);
        r[reg::v0] = result(-1);
        for (auto it = drivers.begin(); it != drivers.end(); ++it) {
            if (it->name != name)
                continue;
            // A copy, because deinit runs guest code that may add or remove drivers, which can
            // invalidate the iterator and references into the vector.
            const IopDriverRecord driver = *it;
            const uint32_t operations = bus.read32(driver.device + 16);
            if (operations != 0)
                if (const uint32_t deinit = bus.read32(operations + 4); deinit != 0)
                    system.executor.callGuest(deinit, driver.device, 0, 0, 0, driver.gp);
            // The deinit may have changed the table; remove by name again.
            for (auto again = drivers.begin(); again != drivers.end(); ++again)
                if (again->name == driver.name && again->device == driver.device) {
                    // Both name and device had to match, so a different device that took the same
                    // name during deinit is not removed in place of this one.
                    drivers.erase(again);
                    break;
                }
            r[reg::v0] = 0;
            return true;
        }
        return true;
    }
    return false;
}

}  // namespace vaxo::iop
