// The 32-bit little-endian ELF layout that the boot executable, the IOP
// modules and the recompiler's input share. Header-only, like RegularFile.h,
// because the runtime links no common library. Callers check that the bytes
// they hand in are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace elf32 {

inline constexpr size_t kHeaderSize = 52;
inline constexpr size_t kProgramHeaderSize = 32;
inline constexpr size_t kSectionHeaderSize = 40;
inline constexpr size_t kSymbolSize = 16;
inline constexpr uint8_t kClass32 = 1;
inline constexpr uint8_t kDataLittle = 1;
inline constexpr uint16_t kTypeExecutable = 2;
inline constexpr uint16_t kMachineMips = 8;
inline constexpr uint32_t kPtLoad = 1;
inline constexpr uint32_t kShtSymtab = 2;
inline constexpr uint32_t kSegmentExecutable = 1;

template <typename T>
T readLe(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

inline constexpr uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};

inline bool hasMagic(const uint8_t* header)
{
    return std::memcmp(header, kMagic, sizeof(kMagic)) == 0;
}

struct Header {
    uint16_t type;
    uint16_t machine;
    uint32_t entry;
    uint32_t phoff;
    uint32_t shoff;
    uint16_t ehsize;
    uint16_t phentsize;
    uint16_t phnum;
    uint16_t shentsize;
    uint16_t shnum;
};

// The fields of the kHeaderSize bytes at header.
inline Header readHeader(const uint8_t* header)
{
    return {readLe<uint16_t>(header + 16), readLe<uint16_t>(header + 18), readLe<uint32_t>(header + 24),
            readLe<uint32_t>(header + 28), readLe<uint32_t>(header + 32), readLe<uint16_t>(header + 40),
            readLe<uint16_t>(header + 42), readLe<uint16_t>(header + 44), readLe<uint16_t>(header + 46),
            readLe<uint16_t>(header + 48)};
}

struct ProgramHeader {
    uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

static_assert(sizeof(ProgramHeader) == kProgramHeaderSize);

// The fields of the kProgramHeaderSize bytes at entry.
inline ProgramHeader readProgramHeader(const uint8_t* entry)
{
    ProgramHeader ph;
    std::memcpy(&ph, entry, sizeof(ph));
    return ph;
}

struct SectionHeader {
    uint32_t name, type, flags, addr, offset, size, link, info, addralign, entsize;
};

static_assert(sizeof(SectionHeader) == kSectionHeaderSize);

// The fields of the kSectionHeaderSize bytes at entry.
inline SectionHeader readSectionHeader(const uint8_t* entry)
{
    SectionHeader sh;
    std::memcpy(&sh, entry, sizeof(sh));
    return sh;
}

}  // namespace elf32
