// The boot ELF loader. Every field read from the file is checked against the
// file's size with 64-bit sums before it is used, so a malformed executable
// gets its message and never makes the loader read or write past a buffer.
#include "ElfLoader.h"

#include "HostPaths.h"
#include "LogHistory.h"
#include "PS2Runtime.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

constexpr uint32_t kElfMagic = 0x464C457F;
constexpr uint8_t kElfClass32 = 1;
constexpr uint8_t kElfDataLittle = 1;
constexpr uint16_t kElfTypeExecutable = 2;
constexpr uint16_t kElfMachineMips = 8;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kSegmentExecutable = 1;
constexpr uint64_t kElfHeaderSize = 52;
constexpr uint64_t kProgramHeaderSize = 32;
constexpr uint32_t kScratchpadSegmentMask = 0xFFFFC000;
constexpr uint32_t kScratchpadSegmentBase = 0x70000000;
constexpr uint64_t kScratchpadLimit = 0x4000;
constexpr uint64_t kRdramLimit = 0x4000000;
constexpr uint32_t kFirstImageAddress = 0x100000;
// resetForImage keeps stacks (imageEnd + 0x100F) & ~0xF and up; this bound
// makes that the end of the IOP scratch blocks.
constexpr uint32_t kScratchBlocksAsImageEnd = kIopScratchBlocksEnd - 0x100F;

template <typename T>
T readLe(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

std::string hex(uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

bool fail(const std::string& message)
{
    std::cerr << message << std::endl;
    return false;
}

bool readAt(std::ifstream& file, uint64_t offset, void* destination, uint64_t size)
{
    file.clear();
    file.seekg(std::streamoff(offset));
    if (!file)
        return false;
    file.read(static_cast<char*>(destination), std::streamsize(size));
    return uint64_t(file.gcount()) == size;
}

}  // namespace

std::string bootFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileCrc32 computeFileCrc32(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return {};
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<char> buffer(16384);
    while (file) {
        file.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = file.gcount();
        if (got > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(got));
    }
    return {!file.bad(), uint32_t(crc)};
}

bool PS2Runtime::loadELF(const std::string& path)
{
    deriveHostPathsFromElfPath(path);

    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return fail("Failed to open ELF file: " + path);
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end < 0 || uint64_t(end) < kElfHeaderSize)
        return fail("ELF file is too small: " + path);
    const uint64_t fileSize = uint64_t(end);

    uint8_t header[kElfHeaderSize];
    if (!readAt(file, 0, header, sizeof(header)))
        return fail("Failed to read ELF header from: " + path);
    const uint32_t magic = readLe<uint32_t>(header);
    const uint16_t type = readLe<uint16_t>(header + 16);
    const uint16_t machine = readLe<uint16_t>(header + 18);
    const uint32_t entry = readLe<uint32_t>(header + 24);
    const uint32_t phoff = readLe<uint32_t>(header + 28);
    const uint16_t phentsize = readLe<uint16_t>(header + 42);
    const uint16_t phnum = readLe<uint16_t>(header + 44);
    if (magic != kElfMagic)
        return fail("Invalid ELF magic number");
    if (header[4] != kElfClass32 || header[5] != kElfDataLittle)
        return fail("Unsupported ELF format (expected 32-bit little-endian).");
    if (machine != kElfMachineMips || type != kElfTypeExecutable)
        return fail("Not a MIPS executable ELF file");
    if (phnum != 0 && phentsize < kProgramHeaderSize)
        return fail("Unsupported ELF program-header entry size: " + std::to_string(phentsize));
    if (uint64_t(phoff) + uint64_t(phentsize) * phnum > fileSize)
        return fail("ELF program-header table is out of range.");

    context.pc = entry;
    mainEntry.pc = entry;

    uint64_t highestRamEnd = kFirstImageAddress;
    bool loadedAnything = false;
    for (uint32_t i = 0; i < phnum; ++i) {
        const std::string index = std::to_string(i);
        const uint64_t at = uint64_t(phoff) + uint64_t(i) * phentsize;
        if (at + kProgramHeaderSize > fileSize)
            return fail("ELF program header " + index + " is out of range.");
        uint8_t ph[kProgramHeaderSize];
        if (!readAt(file, at, ph, sizeof(ph)))
            return fail("Failed to read ELF program header " + index);
        const uint32_t pType = readLe<uint32_t>(ph);
        const uint32_t pOffset = readLe<uint32_t>(ph + 4);
        const uint32_t pVaddr = readLe<uint32_t>(ph + 8);
        const uint32_t pFilesz = readLe<uint32_t>(ph + 16);
        const uint32_t pMemsz = readLe<uint32_t>(ph + 20);
        const uint32_t pFlags = readLe<uint32_t>(ph + 24);
        if (pType != kPtLoad || pMemsz == 0)
            continue;
        if (pFilesz > pMemsz)
            return fail("ELF segment " + index + " has filesz > memsz.");
        if (uint64_t(pOffset) + pFilesz > fileSize)
            return fail("ELF segment " + index + " exceeds file bounds.");

        uint32_t offset = 0;
        try {
            offset = memory.translateAddress(pVaddr);
        } catch (const std::exception& e) {
            return fail("Failed to translate ELF segment " + index + " virtual address 0x" + hex(pVaddr) + ": " +
                        e.what());
        }
        const bool scratchpad = (pVaddr & kScratchpadSegmentMask) == kScratchpadSegmentBase;
        const uint64_t limit = scratchpad ? kScratchpadLimit : kRdramLimit;
        const std::string outOfBounds = "ELF segment " + index + " exceeds " + (scratchpad ? "scratchpad" : "RDRAM") +
                                        " bounds (vaddr=0x" + hex(pVaddr) + " memsz=0x" + hex(pMemsz) + ").";
        if (uint64_t(offset) + pMemsz > limit)
            return fail(outOfBounds);
        uint8_t* destination = scratchpad ? memory.scratchpad : memory.rdram;
        if (!destination)
            return fail("ELF segment " + index + " has no destination memory backing.");
        // A RAM window set up smaller than 64 MiB bounds the segment too.
        if (!scratchpad && uint64_t(offset) + pMemsz > memory.ramSize())
            return fail(outOfBounds);
        if (pFilesz != 0 && !readAt(file, pOffset, destination + offset, pFilesz))
            return fail("Failed to read ELF segment " + index + " payload.");
        std::memset(destination + offset + pFilesz, 0, pMemsz - pFilesz);

        std::ostringstream line;
        line << std::hex << "Loading segment: 0x" << pVaddr << " - 0x" << (uint64_t(pVaddr) + pMemsz)
             << " (filesz: 0x" << pFilesz << ", memsz: 0x" << pMemsz << ")\n";
        logRuntimeLine(line);

        if ((pFlags & kSegmentExecutable) && uint64_t(pVaddr) + pFilesz <= 0xFFFFFFFFull)
            memory.registerCodeRegion(pVaddr, pVaddr + pFilesz);
        if (!scratchpad) {
            highestRamEnd = std::max<uint64_t>(highestRamEnd, uint64_t(offset) + pMemsz);
            loadedAnything = true;
        }
    }
    if (!loadedAnything)
        return fail("ELF contains no loadable PT_LOAD segments.");

    regionAllocator.restoreConstructionValuesIfUnused();
    const uint32_t imageEnd = uint32_t(std::min<uint64_t>(highestRamEnd, 0x3FFF000));
    stackAllocator.resetForImage(std::max(imageEnd, kScratchBlocksAsImageEnd));

    const FileCrc32 crc = computeFileCrc32(path);
    if (!crc.ok)
        std::cerr << "[vaxoIOP] failed to compute ELF CRC32 for '" << path << "'" << std::endl;
    bootElfCrc32 = crc.ok ? crc.crc : 0;
    // The console ROM profile and the per-game overrides are chosen by name,
    // entry and CRC once the IOP side and the game layer provide them.
    resetIop();

    std::ostringstream loaded;
    loaded << "ELF file loaded successfully. Entry point: 0x" << std::hex << entry;
    logRuntimeLine(loaded);
    return true;
}
