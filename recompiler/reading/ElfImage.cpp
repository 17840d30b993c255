/*
 * Checks an ELF32 MIPS executable held in memory and copies its loadable segments and named
 * symbols into an ElfImage that no longer needs the file bytes. parseElf tests a range against the
 * file size before it reads there, going from the header to the program headers, the segments and
 * last the optional symbol tables. loadElfFile feeds it from disk and puts the path in front of
 * its messages. The lookups and the identity work on the finished image alone.
 */
#include "ElfImage.h"

#include "ExecutableIdentity.h"
#include "common/Elf32.h"
#include "common/RegularFile.h"

#include <cstring>

namespace recomp {

namespace {

using namespace elf32;

constexpr uint8_t kSymbolFunction = 2;

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // The sum is made in 64 bits, so 32-bit fields from the file cannot wrap it: offset 0xFFFFFFF0
    // with size 0x20 gives 0x100000010, not 0x10.
    bool fits(uint64_t offset, uint64_t size) const { return offset + size <= bytes_.size(); }

    template <typename T>
    T read(uint64_t offset, const char* what) const
    {
        if (!fits(offset, sizeof(T)))
            throw ElfError(std::string("truncated ELF file: ") + what + " lies past the end of the file");
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

private:
    const std::vector<uint8_t>& bytes_;
};

}  // namespace

ElfImage parseElf(const std::vector<uint8_t>& file)
{
    const Reader in(file);
    if (file.size() < 4 || !hasMagic(file.data()))
        throw ElfError("not an ELF file (bad magic)");
    if (file.size() < kHeaderSize)
        throw ElfError("truncated ELF file: the header is incomplete");
    if (file[4] != kClass32)
        throw ElfError("not a 32-bit ELF file");
    if (file[5] != kDataLittle)
        throw ElfError("not a little-endian ELF file");
    const auto [type, machine, entry, phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum] =
        readHeader(file.data());
    if (machine != kMachineMips)
        throw ElfError("not a MIPS executable (machine " + std::to_string(machine) + ")");
    if (type != kTypeExecutable)
        throw ElfError("not an executable ELF file (type " + std::to_string(type) + ")");

    ElfImage image;
    image.entry = entry;

    if (phnum == 0)
        throw ElfError("ELF file has no program headers");
    if (phentsize < kProgramHeaderSize)
        throw ElfError("ELF program header entries are too small");
    // readProgramHeader takes no length, so this test and the entry size test above keep the loop
    // inside the file. Entries may be larger than the known header, and the loop steps by
    // phentsize.
    if (!in.fits(phoff, uint64_t(phentsize) * phnum))
        throw ElfError("truncated ELF file: program headers lie past the end of the file");

    for (uint16_t i = 0; i < phnum; ++i) {
        const ProgramHeader ph = readProgramHeader(file.data() + phoff + uint64_t(i) * phentsize);
        if (ph.type != kPtLoad)
            continue;
        const uint32_t offset = ph.offset;
        ElfSegment segment;
        segment.vaddr = ph.vaddr;
        const uint32_t fileSize = ph.filesz;
        segment.memSize = ph.memsz;
        segment.flags = ph.flags;
        // Keeps bytes no longer than memSize; readWord reads the difference as zeros.
        if (fileSize > segment.memSize)
            throw ElfError("ELF segment " + std::to_string(i) + " is larger in the file than in memory");
        // A segment may end exactly at the top: 0xFFFFF000 plus 0x1000 gives 0x100000000 and
        // passes, one byte more does not.
        if (uint64_t(segment.vaddr) + segment.memSize > 0x100000000ull)
            throw ElfError("ELF segment " + std::to_string(i) + " wraps past the end of the address space");
        if (!in.fits(offset, fileSize))
            throw ElfError("truncated ELF file: segment " + std::to_string(i) + " lies past the end of the file");
        segment.bytes.assign(file.begin() + offset, file.begin() + offset + fileSize);
        image.segments.push_back(std::move(segment));
    }
    if (image.segments.empty())
        throw ElfError("ELF file has no loadable segment");

    // Symbols are optional: a stripped executable is still recompiled.
    if (shoff != 0 && shnum != 0 && shentsize >= kSectionHeaderSize &&
        in.fits(shoff, uint64_t(shentsize) * shnum)) {
        // Copies: clang before 16 cannot capture structured bindings.
        auto section = [&, at = shoff, size = shentsize](uint32_t i) {
            return readSectionHeader(file.data() + at + uint64_t(i) * size);
        };
        // A section table that is absent or does not fit only means no symbols, but once a symbol
        // table is found, a bad range in it or in its string table throws.
        for (uint16_t i = 0; i < shnum; ++i) {
            const SectionHeader sh = section(i);
            if (sh.type != kShtSymtab)
                continue;
            const uint32_t symOffset = sh.offset;
            const uint32_t symSize = sh.size;
            if (sh.link >= shnum || !in.fits(symOffset, symSize))
                throw ElfError("truncated ELF file: the symbol table lies past the end of the file");
            const SectionHeader strings = section(sh.link);
            const uint32_t strOffset = strings.offset;
            const uint32_t strSize = strings.size;
            if (!in.fits(strOffset, strSize))
                throw ElfError("truncated ELF file: the string table lies past the end of the file");
            // Takes whole entries only: with the 16 bytes of an ELF32 symbol, a table of 40 bytes
            // gives two symbols and the last 8 bytes are ignored.
            for (uint64_t s = symOffset; s + kSymbolSize <= uint64_t(symOffset) + symSize; s += kSymbolSize) {
                const uint32_t nameOffset = in.read<uint32_t>(s, "symbol");
                ElfSymbol symbol;
                symbol.value = in.read<uint32_t>(s + 4, "symbol");
                symbol.size = in.read<uint32_t>(s + 8, "symbol");
                // The low four bits of the info byte are the type and the high four the binding,
                // so 0x12, a global function, gives 2.
                symbol.isFunction = (in.read<uint8_t>(s + 12, "symbol") & 0xF) == kSymbolFunction;
                if (nameOffset >= strSize)
                    continue;
                const char* name = reinterpret_cast<const char*>(file.data() + strOffset + nameOffset);
                // The length is bounded by the end of the string table, so a last name without a
                // terminating zero stops there.
                symbol.name.assign(name, strnlen(name, strSize - nameOffset));
                if (!symbol.name.empty())
                    image.symbols.push_back(std::move(symbol));
            }
        }
    }
    return image;
}

uint32_t executableIdentity(const ElfImage& image)
{
    ExecutableIdentityBuilder identity;
    // Only the bytes stored in the file are added, in program header order; the zero tail up to
    // memSize is not.
    for (const ElfSegment& segment : image.segments)
        if (segment.executable() && segment.memSize != 0)
            identity.addCodeSegment(segment.vaddr, segment.bytes);
    return identity.value();
}

ElfImage loadElfFile(const std::string& path)
{
    const std::optional<std::vector<uint8_t>> bytes =
        HostFile::readRegularAt<std::vector<uint8_t>>(HostFile::kCurrentFolder, path.c_str());
    if (!bytes)
        throw ElfError("cannot open " + path);
    try {
        return parseElf(*bytes);
    } catch (const ElfError& error) {
        throw ElfError(path + ": " + error.what());
    }
}

std::optional<uint32_t> ElfImage::readWord(uint32_t address) const
{
    for (const ElfSegment& segment : segments) {
        // The whole word must lie in one segment; a word that straddles two is not put together.
        // The 64-bit sum keeps an address such as 0xFFFFFFFE from wrapping to a low one.
        if (address < segment.vaddr || uint64_t(address) + 4 > uint64_t(segment.vaddr) + segment.memSize)
            continue;
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t offset = address - segment.vaddr + i;
            const uint8_t byte = offset < segment.bytes.size() ? segment.bytes[offset] : 0;
            value |= uint32_t(byte) << (8 * i);
        }
        return value;
    }
    return std::nullopt;
}

// Searches in file order, so the first of several equal names wins. The pointer goes into symbols
// and holds only while that vector is unchanged; nullptr means no such name.
const ElfSymbol* ElfImage::findSymbol(const std::string& name) const
{
    for (const ElfSymbol& symbol : symbols)
        if (symbol.name == name)
            return &symbol;
    return nullptr;
}

}  // namespace recomp
