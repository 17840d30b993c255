/*
 * Keeps the export tables that guest modules register and recognises import stubs in guest RAM.
 * findImport turns a pc into a library name, index and version, and findExport can turn those into
 * a guest address. Registration copies a table's entries into a record keyed by physical address,
 * so lookups by name read the records, while findImport reads the bus afresh each time.
 */
#include "IopLibraryTable.h"

#include "IopBus.h"
#include "IopMemoryMap.h"

namespace vaxo::iop {

namespace {

constexpr uint32_t kHeaderBytes = 20;
constexpr uint32_t kNameOffset = 12;
constexpr uint32_t kNameBytes = 8;
constexpr uint32_t kStubBytes = 8;
// The import header is looked for at most this far below a stub.
constexpr uint32_t kImportScanWindow = 0xFFEC;
constexpr uint32_t kLastRamByte = kIopRamSize - 1;
constexpr size_t kMaximumExports = 1024;
constexpr int32_t kErrorIllegalLibrary = -213;
constexpr int32_t kErrorNoLibrary = -214;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool sameLibraryName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// The field ends where the first stub or export entry begins, so a name of eight letters has no
// room for a terminator and the read needs the length.
std::string IopLibraryTable::readName(uint32_t address) const
{
    return bus.readString(address, kNameBytes);
}

// Tests the two stub words first, then walks back a word at a time to a header and forward again
// to prove that the stub belongs to its list.
std::optional<IopImportCall> IopLibraryTable::findImport(uint32_t pc) const
{
    if (bus.read32(pc) != kIopStubReturn || (bus.read32(pc + 4) >> 16) != kIopStubIndexHigh)
        return std::nullopt;
    const uint32_t p = iopPhysical(pc);
    // Keeps start - kHeaderBytes from going below 0. Both cases meet at p = 0x10000, where 0x10000
    // - 0xFFEC is 0x14, the header size.
    const uint32_t lowest = p < 0x10000 ? kHeaderBytes : p - kImportScanWindow;
    for (int64_t s = p & ~3u; s >= lowest; s -= 4) {
        const uint32_t start = uint32_t(s);
        if (bus.read32(start - kHeaderBytes) != kIopImportTableMagic)
            continue;
        // Stubs are 8 bytes each, so a start 12 bytes below p cannot be the first stub of its
        // list.
        if ((p - start) % kStubBytes != 0 || uint64_t(start) + 7 >= kIopRamSize)
            continue;
        // The stub must come before the list's terminating pair of 0 words.
        bool reached = false;
        for (uint32_t stub = start; uint64_t(stub) + kStubBytes - 1 <= kLastRamByte; stub += kStubBytes) {
            if (stub == p) {
                reached = true;
                break;
            }
            if (bus.read32(stub) == 0 && bus.read32(stub + 4) == 0)
                break;
        }
        if (!reached)
            continue;
        return IopImportCall{readName(start - kNameBytes), uint16_t(bus.read32(pc + 4)),
                             bus.read16(start - kHeaderBytes + 8)};
    }
    return std::nullopt;
}

bool IopLibraryTable::registerLibrary(uint32_t address)
{
    const uint32_t a = iopPhysical(address);
    if (a > kIopRamSize - kHeaderBytes || bus.read32(a) != kIopExportTableMagic)
        return false;
    IopLibraryRecord record;
    record.address = a;
    record.version = bus.read16(a + 8);
    record.name = readName(a + kNameOffset);
    for (uint32_t at = a + kHeaderBytes; at + 3 <= kLastRamByte; at += 4) {
        const uint32_t entry = bus.read32(at);
        if (entry == 0)
            break;
        // A table of exactly 1024 entries passes if a 0 word follows. One more entry refuses it
        // before anything is stored.
        if (record.entries.size() == kMaximumExports)
            return false;
        record.entries.push_back(entry);
    }
    libraries[a] = std::move(record);
    return true;
}

bool IopLibraryTable::releaseLibrary(uint32_t address)
{
    return libraries.erase(iopPhysical(address)) != 0;
}

// The highest version wins, and on a tie the lowest address. With the same-major bit, 0x0102
// against 0x0105 differs by 0x0007 and passes, while 0x0201 differs by 0x0303 and is skipped.
const IopLibraryRecord* IopLibraryTable::findLibrary(std::string_view name, uint32_t versionQuery) const
{
    const IopLibraryRecord* best = nullptr;
    for (const auto& [address, record] : libraries) {
        if (!sameLibraryName(record.name, name))
            continue;
        if ((versionQuery & kIopVersionSameMajor) && (record.version ^ (versionQuery & 0xFFFF)) > 0xFF)
            continue;
        if (!best || record.version > best->version)
            best = &record;
    }
    return best;
}

uint32_t IopLibraryTable::findLibraryAddress(std::string_view name, uint32_t versionQuery) const
{
    const IopLibraryRecord* record = findLibrary(name, versionQuery);
    return record ? record->address : 0;
}

uint32_t IopLibraryTable::findExport(std::string_view name, uint32_t index, uint32_t versionQuery) const
{
    const IopLibraryRecord* record = findLibrary(name, versionQuery);
    return record && index < record->entries.size() ? record->entries[index] : 0;
}

int32_t IopLibraryTable::setLibraryMode(uint32_t address, uint32_t bits)
{
    if (address == 0)
        return kErrorNoLibrary;
    const uint32_t a = iopPhysical(address);
    // The mode halfword takes bytes 10 and 11, so 0x1FFFF4 is the last address that keeps it
    // inside RAM.
    if (a >= 0x1FFFF5)
        return kErrorIllegalLibrary;
    if (!libraries.count(a) && bus.read32(address) != kIopExportTableMagic)
        return kErrorIllegalLibrary;
    const uint16_t mode = bus.read16(address + 10);
    // Only bits 1 and 2 change: mode 5 with bits 2 becomes 3.
    bus.write16(address + 10, uint16_t((mode & ~6u) | (bits & 6u)));
    return 0;
}

}  // namespace vaxo::iop
