// The boot ELF loader. Every field read from the file is checked against the
// file's size with 64-bit sums before it is used, so a malformed executable
// gets its message and never makes the loader read or write past a buffer.
#include "ElfLoader.h"

#include "HostPaths.h"
#include "LogHistory.h"
#include "PS2Runtime.h"

#include "ExecutableIdentity.h"
#include "stubs/RomFileSet.h"
#include "stubs/StubAbi.h"

#include "common/Elf32.h"
#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

using namespace elf32;
using stub_abi::hex;

constexpr uint64_t kRdramLimit = kDefaultRamSize;
constexpr uint32_t kFirstImageAddress = 0x100000;
constexpr uint64_t kLargestElfFile = 512ull << 20;
// resetForImage keeps stacks (imageEnd + 0x100F) & ~0xF and up; this bound
// makes that the end of the IOP scratch blocks.
constexpr uint32_t kScratchBlocksAsImageEnd = kIopScratchBlocksEnd - 0x100F;

uint32_t crc32OfBytes(const std::vector<uint8_t>& bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB per call.
    for (size_t done = 0; done < bytes.size();) {
        const size_t chunk = std::min<size_t>(bytes.size() - done, 1u << 30);
        crc = crc32(crc, bytes.data() + done, uInt(chunk));
        done += chunk;
    }
    return uint32_t(crc);
}

bool fail(const std::string& message)
{
    std::cerr << message << std::endl;
    return false;
}

constexpr char kNoLoadableSegments[] = "ELF contains no loadable PT_LOAD segments.";

// Whether the loader counts the segment as loaded: a PT_LOAD segment that
// takes memory in RAM. The scratchpad alone holds no program.
bool loadsIntoRam(const ProgramHeader& ph)
{
    return ph.type == kPtLoad && ph.memsz != 0 && !isScratchpadAddress(ph.vaddr);
}

// Whether any segment loadsIntoRam, in a file whose header elfHeaderAccepted
// took.
bool hasLoadableSegment(const std::vector<uint8_t>& file)
{
    const Header header = readHeader(file.data());
    for (uint32_t i = 0; i < header.phnum; ++i) {
        if (loadsIntoRam(readProgramHeader(file.data() + header.phoff + uint64_t(i) * header.phentsize)))
            return true;
    }
    return false;
}

bool readAt(const std::vector<uint8_t>& file, uint64_t offset, void* destination, uint64_t size)
{
    if (offset > file.size() || size > file.size() - offset)
        return false;
    if (size != 0)
        std::memcpy(destination, file.data() + offset, size);
    return true;
}

}  // namespace

std::string bootFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileCrc32 computeFileCrc32(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readRegularFile(path, bytes, error))
        return {};
    return {true, crc32OfBytes(bytes)};
}

bool readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    // Guest RAM is 64 MiB at most; a file larger than kLargestElfFile is no
    // boot executable, and reading it whole would only exhaust host memory.
    HostFile::ReadRefusal why;
    std::string quiet;
    std::optional<std::vector<uint8_t>> read =
        HostFile::readRegularAt<std::vector<uint8_t>>(AT_FDCWD, path.c_str(), kLargestElfFile, &why, &quiet);
    if (!read) {
        const int openError = errno;
        error = why == HostFile::ReadRefusal::NotRegular ? "ELF file is not a regular file: " + path
                : why == HostFile::ReadRefusal::TooLarge ? "ELF file is too large: " + path
                                                         : "Failed to open ELF file: " + path + " (" +
                                                               std::strerror(openError) + ")";
        return false;
    }
    bytes = std::move(*read);
    return true;
}

std::optional<uint32_t> elfCodeIdentity(const std::vector<uint8_t>& file)
{
    if (file.size() < kHeaderSize)
        return std::nullopt;
    const Header header = readHeader(file.data());
    if (header.phnum != 0 && header.phentsize < kProgramHeaderSize)
        return std::nullopt;
    ExecutableIdentityBuilder identity;
    for (uint32_t i = 0; i < header.phnum; ++i) {
        const uint64_t at = uint64_t(header.phoff) + uint64_t(i) * header.phentsize;
        if (at + kProgramHeaderSize > file.size())
            return std::nullopt;
        const ProgramHeader ph = readProgramHeader(file.data() + at);
        if (ph.type != kPtLoad || ph.memsz == 0 || !(ph.flags & kSegmentExecutable))
            continue;
        if (uint64_t(ph.offset) + ph.filesz > file.size())
            return std::nullopt;
        identity.addCodeSegment(ph.vaddr, std::span<const uint8_t>(file.data() + ph.offset, ph.filesz));
    }
    return identity.value();
}

bool elfHeaderAccepted(const std::vector<uint8_t>& file, const std::string& path, std::string& error)
{
    if (file.size() < kHeaderSize || !hasMagic(file.data())) {
        error = path + " is not an ELF executable (" +
                (file.size() < kHeaderSize ? std::to_string(file.size()) + " bytes, shorter than an ELF header"
                                           : std::string("no ELF magic number")) +
                ")";
        return false;
    }
    const Header header = readHeader(file.data());
    if (file[4] != kClass32 || file[5] != kDataLittle)
        error = "Unsupported ELF format (expected 32-bit little-endian).";
    else if (header.machine != kMachineMips || header.type != kTypeExecutable)
        error = "Not a MIPS executable ELF file";
    else if (header.phnum != 0 && header.phentsize < kProgramHeaderSize)
        error = "Unsupported ELF program-header entry size: " + std::to_string(header.phentsize);
    else if (uint64_t(header.phoff) + uint64_t(header.phentsize) * header.phnum > file.size())
        error = "ELF program-header table is out of range.";
    else
        return true;
    return false;
}

bool moduleMatchesElf(const GuestModuleDescriptor& module, const std::vector<uint8_t>& file, const std::string& path,
                      std::string& error)
{
    if (!module.builtFromFile)
        return true;
    const std::optional<uint32_t> identity = elfCodeIdentity(file);
    if (identity && *identity == module.builtFromIdentity)
        return true;
    if (!identity) {
        error = path + " is a broken ELF executable: its program headers or code lie past its end";
        return false;
    }
    // A file the loader would find nothing to load in is said as it says it,
    // not as other code.
    if (!hasLoadableSegment(file)) {
        error = kNoLoadableSegments;
        return false;
    }
    error = "This build runs only the executable it was recompiled from: " + std::string(module.builtFromFile) +
            " (code identity 0x" + hex(module.builtFromIdentity) + "); " + path +
            " holds other code. To run another guest program, recompile it into a build.";
    return false;
}

std::optional<BootElfFile> readBootElf(const std::string& path, const GuestModuleDescriptor& module)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // The loader's own checks first: a file it would refuse is said for what
    // it is, not as a broken file or other code.
    if (readRegularFile(path, bytes, error) && elfHeaderAccepted(bytes, path, error) &&
        moduleMatchesElf(module, bytes, path, error))
        return BootElfFile(path, std::move(bytes),
                           module.builtFromFile ? std::optional<uint32_t>(module.builtFromIdentity) : std::nullopt);
    fail(error);
    return std::nullopt;
}

bool PS2Runtime::loadELF(const std::string& path)
{
    // The folders follow the path even when the file cannot be read.
    deriveHostPathsFromElfPath(path);
    const std::optional<BootElfFile> file = readBootElf(path, module_);
    return file && placeBootElf(*file, {});
}

bool PS2Runtime::loadELF(const BootElfFile& file,
                         const std::function<void(PS2Runtime&, const BootElfInfo&)>& loaded)
{
    // A module without identity takes any executable; one with identity only
    // a file checked for that same identity.
    if (module_.builtFromFile && file.checkedIdentity() != module_.builtFromIdentity)
        return fail(file.path() + " was checked for another build; this build runs only the executable it was "
                                  "recompiled from: " + std::string(module_.builtFromFile) + " (code identity 0x" +
                    hex(module_.builtFromIdentity) + ")");
    deriveHostPathsFromElfPath(file.path());
    return placeBootElf(file, loaded);
}

bool PS2Runtime::placeBootElf(const BootElfFile& elf,
                              const std::function<void(PS2Runtime&, const BootElfInfo&)>& loaded)
{
    const std::string& path = elf.path();
    const std::vector<uint8_t>& file = elf.bytes();
    const uint64_t fileSize = file.size();
    const Header header = readHeader(file.data());
    const uint32_t entry = header.entry;

    context.pc = entry;
    mainEntry.pc = entry;

    uint64_t highestRamEnd = kFirstImageAddress;
    bool loadedAnything = false;
    bool entryInCode = false;
    for (uint32_t i = 0; i < header.phnum; ++i) {
        const std::string index = std::to_string(i);
        const uint64_t at = uint64_t(header.phoff) + uint64_t(i) * header.phentsize;
        if (at + kProgramHeaderSize > fileSize)
            return fail("ELF program header " + index + " is out of range.");
        const ProgramHeader ph = readProgramHeader(file.data() + at);
        if (ph.type != kPtLoad || ph.memsz == 0)
            continue;
        if (ph.filesz > ph.memsz)
            return fail("ELF segment " + index + " has filesz > memsz.");
        if (uint64_t(ph.offset) + ph.filesz > fileSize)
            return fail("ELF segment " + index + " exceeds file bounds.");

        uint32_t offset = 0;
        try {
            offset = memory.translateAddress(ph.vaddr);
        } catch (const std::exception& e) {
            return fail("Failed to translate ELF segment " + index + " virtual address 0x" + hex(ph.vaddr) + ": " +
                        e.what());
        }
        const bool scratchpad = isScratchpadAddress(ph.vaddr);
        const uint64_t limit = scratchpad ? kScratchpadSize : kRdramLimit;
        const std::string outOfBounds = "ELF segment " + index + " exceeds " + (scratchpad ? "scratchpad" : "RDRAM") +
                                        " bounds (vaddr=0x" + hex(ph.vaddr) + " memsz=0x" + hex(ph.memsz) + ").";
        if (uint64_t(offset) + ph.memsz > limit)
            return fail(outOfBounds);
        uint8_t* destination = scratchpad ? memory.scratchpad : memory.rdram;
        if (!destination)
            return fail("ELF segment " + index + " has no destination memory backing.");
        // A RAM window set up smaller than 64 MiB bounds the segment too.
        if (!scratchpad && uint64_t(offset) + ph.memsz > memory.ramSize())
            return fail(outOfBounds);
        if (ph.filesz != 0 && !readAt(file, ph.offset, destination + offset, ph.filesz))
            return fail("Failed to read ELF segment " + index + " payload.");
        std::memset(destination + offset + ph.filesz, 0, ph.memsz - ph.filesz);

        std::ostringstream line;
        line << std::hex << "Loading segment: 0x" << ph.vaddr << " - 0x" << (uint64_t(ph.vaddr) + ph.memsz)
             << " (filesz: 0x" << ph.filesz << ", memsz: 0x" << ph.memsz << ")\n";
        logRuntimeLine(line);

        if ((ph.flags & kSegmentExecutable) && uint64_t(ph.vaddr) + ph.filesz <= 0xFFFFFFFFull)
            memory.registerCodeRegion(ph.vaddr, ph.vaddr + ph.filesz);
        if ((ph.flags & kSegmentExecutable) && entry >= ph.vaddr && uint64_t(entry) < uint64_t(ph.vaddr) + ph.filesz)
            entryInCode = true;
        if (loadsIntoRam(ph)) {
            highestRamEnd = std::max<uint64_t>(highestRamEnd, uint64_t(offset) + ph.memsz);
            loadedAnything = true;
        }
    }
    if (!loadedAnything)
        return fail(kNoLoadableSegments);
    // An entry outside the loaded code would start the guest nowhere (at 0 it
    // ended the run as if it had finished).
    if (!entryInCode)
        return fail("ELF entry point 0x" + hex(entry) + " is not in a loaded executable segment.");

    regionAllocator.restoreConstructionValuesIfUnused();
    const uint32_t imageEnd = uint32_t(std::min<uint64_t>(highestRamEnd, 0x3FFF000));
    stackAllocator.resetForImage(std::max(imageEnd, kScratchBlocksAsImageEnd));

    // The CRC of the bytes loaded above: the file is not opened a second time.
    bootElfCrc32 = crc32OfBytes(file);
    RomProfileQuery romQuery;
    romQuery.elfName = bootFileName(path);
    romQuery.entryPoint = entry;
    romQuery.elfCrc32 = bootElfCrc32;
    std::string romError;
    if (!romFiles.selectProfile(romQuery, &romError))
        return fail("[ROM0] failed to configure profile: " + romError);
    resetIop();
    if (loaded)
        loaded(*this, BootElfInfo{path, entry, bootElfCrc32, true});

    std::ostringstream report;
    report << "ELF file loaded successfully. Entry point: 0x" << std::hex << entry << "\n";
    logRuntimeLine(report);
    return true;
}
