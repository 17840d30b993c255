/*
 * Loads one ELF image in passes: it reads the program and section headers into vectors, measures
 * the address span they claim, picks a base, copies the contents through IopBus, patches
 * relocations and last finds entry and gp. Load segments decide the span and the copy if there are
 * any, else allocated sections do. The passes share lo, base and their difference bias, which
 * turns a file address into a RAM address. Relocation must follow the copy, as it reads the words
 * it patches back from RAM. A plain early return reports the default status, OutOfBounds.
 */
#include "IrxImage.h"

#include "IopBus.h"
#include "IopMemoryMap.h"

#include "common/Elf32.h"

#include <algorithm>
#include <vector>

namespace vaxo::iop {

namespace {

using namespace elf32;

constexpr uint16_t kTypeIrx = 0xFF80;  // 0xFF81 counts as well
constexpr uint32_t kPtIrxInfo = 0x70000080;
constexpr uint32_t kPtMipsReginfo = 0x70000000;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShtMipsReginfo = 0x70000006;
constexpr uint32_t kShfAlloc = 2;
constexpr uint32_t kImageGranule = 0x100;
constexpr uint32_t kEmptyImageSize = 0x1000;
constexpr uint64_t kLastRelocationPlace = 0x1FFFFC;

enum RelocationType : uint32_t {
    kRelNone = 0,
    kRel16 = 1,
    kRel32 = 2,
    kRelRel32 = 3,
    kRel26 = 4,
    kRelHi16 = 5,
    kRelLo16 = 6,
};

struct Symbol {
    uint32_t value;
    uint16_t shndx;
};

// A HI16 patch waits here until a LO16 for the same symbol comes, because its carry depends on the
// low half that the LO16 word holds.
struct PendingHi16 {
    uint32_t place;
    uint32_t symbolValue;
    uint32_t symbolIndex;
};

// The reads are unchecked: a caller has to ask contains() first.
class ImageReader {
public:
    ImageReader(const uint8_t* data, size_t length) : data(data), length(length) {}

    // Subtracts instead of adding, so a huge offset or count can't wrap: with length 100, offset
    // 90 leaves room for 10 bytes, and offset 100 still holds a count of 0.
    bool contains(uint64_t offset, uint64_t count) const { return offset <= length && length - offset >= count; }
    uint32_t u32(uint64_t offset) const { return readLe<uint32_t>(data + offset); }
    uint16_t u16(uint64_t offset) const { return readLe<uint16_t>(data + offset); }
    const uint8_t* at(uint64_t offset) const { return data + offset; }

private:
    const uint8_t* data;
    size_t length;
};

bool ramRangeFits(uint32_t destination, uint32_t count)
{
    return destination < kIopRamSize && kIopRamSize - destination >= count;
}

// Works for alignments that aren't powers of two, but not for 0: 0x12345 by 0x100 gives 0x12400.
uint64_t roundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

IrxLoadResult loadIrxElf(const uint8_t* image, size_t length, IopBus& bus, uint32_t arenaCursor)
{
    IrxLoadResult result;
    result.newCursor = arenaCursor;
    const ImageReader file(image, length);
    // readHeader needs a full header, so this test has to come before it.
    if (!image || length < kHeaderSize)
        return result;
    const auto [type, machine, entry, phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum] = readHeader(image);
    if (!hasMagic(image) || image[4] != kClass32 || image[5] != kDataLittle || machine != kMachineMips ||
        ehsize < kHeaderSize) {
        result.status = IrxLoadStatus::NotMipsElf;
        return result;
    }
    const bool isIrx = (type & 0xFFFE) == kTypeIrx;

    std::vector<ProgramHeader> segments;
    // A table that doesn't fit in the file is treated as absent. phentsize may exceed the known
    // header size, so it is the step between entries.
    if (phentsize >= kProgramHeaderSize && phnum != 0 && file.contains(phoff, uint64_t(phnum) * phentsize)) {
        for (uint32_t i = 0; i < phnum; ++i)
            segments.push_back(readProgramHeader(file.at(phoff + uint64_t(i) * phentsize)));
    }
    std::vector<SectionHeader> sections;
    if (shentsize >= kSectionHeaderSize && shnum != 0 && file.contains(shoff, uint64_t(shnum) * shentsize)) {
        for (uint32_t i = 0; i < shnum; ++i)
            sections.push_back(readSectionHeader(file.at(shoff + uint64_t(i) * shentsize)));
    }

    // The extent the image claims.
    uint64_t lo = 0xFFFFFFFF;
    uint64_t hi = 0;
    bool hasLoadSegments = false;
    for (const ProgramHeader& ph : segments) {
        if (ph.type == kPtLoad && ph.memsz != 0) {
            lo = std::min<uint64_t>(lo, ph.vaddr);
            hi = std::max<uint64_t>(hi, uint64_t(ph.vaddr) + ph.memsz);
            hasLoadSegments = true;
        }
    }
    auto allocated = [](const SectionHeader& sh) { return (sh.flags & kShfAlloc) && sh.size != 0; };
    if (!hasLoadSegments) {
        for (const SectionHeader& sh : sections) {
            if (allocated(sh)) {
                lo = std::min<uint64_t>(lo, sh.addr);
                hi = std::max<uint64_t>(hi, uint64_t(sh.addr) + sh.size);
            }
        }
    }
    // Nothing claimed an address, so lo still holds its start value; 0 makes the size fall back to
    // kEmptyImageSize.
    if (lo == 0xFFFFFFFF && hi == 0)
        lo = 0;
    uint64_t size = lo < hi ? roundUp(hi - lo, kImageGranule) : kEmptyImageSize;

    // Only a plain executable may keep its own addresses, and only if it ends within RAM and
    // starts at 0 or not below the module arena. The cursor then stays as it was.
    const bool inPlace = type == kTypeExecutable && hi <= kIopRamSize && (lo == 0 || lo >= kIopModuleArenaBase);
    uint64_t base = lo;
    if (!inPlace) {
        base = roundUp(arenaCursor, kImageGranule);
        // Sections at address 0 are laid one after another from the base, which
        // can pass the extent their addresses claim: reserve what they take.
        if (!hasLoadSegments) {
            uint64_t running = base;
            for (const SectionHeader& sh : sections) {
                if (allocated(sh) && sh.addr == 0) {
                    running = roundUp(running, sh.addralign < 5 ? 4 : sh.addralign) + sh.size;
                    size = std::max(size, roundUp(running - base, kImageGranule));
                }
            }
        }
        if (base + size > kIopModuleArenaLast) {
            result.status = IrxLoadStatus::ArenaExhausted;
            return result;
        }
        result.newCursor = uint32_t(base + size);
    }
    // May wrap when base is below lo; adding it wraps back. With lo 0x1000 and base 0x20000 it is
    // 0x1F000, so address 0x1234 lands at 0x20234.
    const uint32_t bias = uint32_t(base - lo);

    if (hasLoadSegments) {
        for (const ProgramHeader& ph : segments) {
            if (ph.type != kPtLoad || ph.memsz == 0)
                continue;
            const uint32_t destination = ph.vaddr + bias;
            if (!file.contains(ph.offset, 0) || ph.filesz > ph.memsz || !file.contains(ph.offset, ph.filesz) ||
                !ramRangeFits(destination, ph.memsz))
                return result;
            // Memory beyond filesz is zeroed: filesz 0x300 and memsz 0x500 write 0x300 bytes and
            // clear 0x200. The test above keeps that subtraction from going below 0.
            bus.writeBlock(destination, file.at(ph.offset), ph.filesz);
            bus.clearBlock(destination + ph.filesz, ph.memsz - ph.filesz);
        }
    } else {
        uint64_t running = base;
        for (SectionHeader& sh : sections) {
            if (!allocated(sh))
                continue;
            uint64_t destination;
            if (sh.addr == 0) {
                destination = roundUp(running, sh.addralign < 5 ? 4 : sh.addralign);
                // Stored back into the header so that the relocation pass, which adds bias to a
                // section's addr, gets the place chosen here.
                sh.addr = uint32_t(destination - bias);
                running = destination + sh.size;
            } else {
                destination = uint32_t(sh.addr + bias);
            }
            if (destination >= kIopRamSize || !ramRangeFits(uint32_t(destination), sh.size))
                return result;
            if (sh.type == kShtNobits) {
                bus.clearBlock(uint32_t(destination), sh.size);
            } else {
                if (!file.contains(sh.offset, sh.size))
                    return result;
                bus.writeBlock(uint32_t(destination), file.at(sh.offset), sh.size);
            }
        }
    }

    const uint32_t irxDefault = isIrx ? uint32_t(base) : 0;
    std::vector<PendingHi16> pendingHi;
    for (const SectionHeader& rel : sections) {
        if ((rel.type != kShtRel && rel.type != kShtRela) || rel.info >= sections.size())
            continue;
        const bool withAddend = rel.type == kShtRela;
        // Relocation offsets count from the image base in an IRX, otherwise from the start of the
        // section that rel.info names.
        const uint64_t targetBase = isIrx ? base : uint64_t(uint32_t(sections[rel.info].addr + bias));

        std::vector<Symbol> symbols;
        if (rel.link < sections.size()) {
            const SectionHeader& symtab = sections[rel.link];
            if (symtab.type == kShtSymtab && symtab.entsize >= kSymbolSize &&
                file.contains(symtab.offset, symtab.size)) {
                const uint32_t count = symtab.size / symtab.entsize;
                symbols.reserve(count);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint64_t at = uint64_t(symtab.offset) + uint64_t(i) * symtab.entsize;
                    if (!file.contains(at, kSymbolSize))
                        break;
                    symbols.push_back({file.u32(at + 4), file.u16(at + 14)});
                }
            }
        }

        // An entsize of 0, or one too small, gives way to the entry's minimum size, so the loop
        // moves on each time.
        const uint32_t stride = std::max<uint32_t>(withAddend ? 12 : 8, rel.entsize);
        if (!file.contains(rel.offset, rel.size))
            continue;
        for (uint64_t offset = 0; offset + stride <= rel.size; offset += stride) {
            const uint64_t at = rel.offset + offset;
            const uint32_t rOffset = file.u32(at);
            const uint32_t rInfo = file.u32(at + 4);
            const uint32_t addend = withAddend ? file.u32(at + 8) : 0;
            const uint32_t relocationType = rInfo & 0xFF;
            const uint32_t symbolIndex = rInfo >> 8;
            uint32_t s = irxDefault;
            // An IRX entry with symbol index 0 is relative to the image base. A symbol with
            // section index 0 is undefined, so its value isn't moved by bias.
            if ((!isIrx || rInfo > 0xFF) && symbolIndex < symbols.size())
                s = symbols[symbolIndex].value + (symbols[symbolIndex].shndx != 0 ? bias : 0);
            // Kept in 64 bits so that a large offset fails the test below rather than wrapping
            // into RAM. A skipped entry clears allRelocationsApplied but doesn't stop the load.
            const uint64_t place64 = targetBase + rOffset;
            if (place64 > kLastRelocationPlace) {
                result.allRelocationsApplied = false;
                continue;
            }
            const uint32_t place = uint32_t(place64);
            const uint32_t w = bus.read32(place);
            const uint32_t a = withAddend ? addend : w;
            switch (relocationType) {
            case kRelNone: break;
            case kRel16: bus.write32(place, ((a + s) & 0xFFFF) | (w & 0xFFFF0000)); break;
            case kRel32:
            case kRelRel32: bus.write32(place, a + s); break;
            // The field counts words and the top six bits are the opcode: 0x0C000010 with s =
            // 0x10000 becomes 0x0C004010.
            case kRel26: bus.write32(place, ((w + (s >> 2)) & 0x3FFFFFF) | (w & 0xFC000000)); break;
            case kRelHi16: pendingHi.push_back({place, s, symbolIndex}); break;
            case kRelLo16: {
                const uint32_t low = uint32_t(int32_t(int16_t(w & 0xFFFF)));
                // One LO16 settles each waiting HI16 of its symbol; erasing them keeps a later
                // LO16 from patching them twice.
                for (auto it = pendingHi.begin(); it != pendingHi.end();) {
                    if (it->symbolIndex != symbolIndex) {
                        ++it;
                        continue;
                    }
                    const uint32_t h = bus.read32(it->place);
                    // The low half is added as a signed number, so 0x8000 rounds the upper half up
                    // when the low one is negative. An upper half of 1 with low 0x9000 and symbol
                    // 0x10000 gives 0x21000 >> 16 = 2, and 0x20000 - 0x7000 is the wanted 0x19000.
                    bus.write32(it->place, (h & 0xFFFF0000) | (((h << 16) + low + 0x8000 + it->symbolValue) >> 16));
                    it = pendingHi.erase(it);
                }
                bus.write32(place, ((s + w) & 0xFFFF) | (w & 0xFFFF0000));
                break;
            }
            default: result.allRelocationsApplied = false; break;
            }
        }
    }

    result.base = uint32_t(base);
    result.size = uint32_t(size);
    result.entry = entry + bias;
    // The gp: the IRX information's, else that of the first MIPS register
    // information segment, else section. A gp of 0 gives none.
    const auto relocatedGp = [&](uint64_t at) {
        // Tested before bias is added, since a moved 0 would look like a real gp.
        const uint32_t gp = file.u32(at);
        return gp ? gp + bias : 0;
    };
    // The first header of the type that holds `minimum` bytes, all in the file.
    const auto firstWhole = [&](const auto& headers, uint32_t type, uint32_t minimum, auto size) {
        const auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) {
            return h.type == type && h.*size >= minimum && file.contains(h.offset, h.*size);
        });
        return it == headers.end() ? nullptr : &*it;
    };
    result.gp = 0;
    if (const ProgramHeader* info = firstWhole(segments, kPtIrxInfo, 12, &ProgramHeader::filesz)) {
        // The information's own entry replaces the one from the ELF header.
        result.entry = file.u32(uint64_t(info->offset) + 4) + bias;
        result.gp = relocatedGp(uint64_t(info->offset) + 8);
    }
    const ProgramHeader* segmentReginfo = firstWhole(segments, kPtMipsReginfo, 24, &ProgramHeader::filesz);
    const SectionHeader* sectionReginfo = firstWhole(sections, kShtMipsReginfo, 24, &SectionHeader::size);
    if (result.gp == 0 && segmentReginfo)
        result.gp = relocatedGp(uint64_t(segmentReginfo->offset) + 20);
    if (result.gp == 0 && sectionReginfo)
        result.gp = relocatedGp(uint64_t(sectionReginfo->offset) + 20);
    result.status = IrxLoadStatus::Loaded;
    return result;
}

}  // namespace vaxo::iop
