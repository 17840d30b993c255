// The boot ELF loader's helpers: PS2Runtime::loadELF puts the boot
// executable's PT_LOAD segments into guest memory (RAM or the scratchpad),
// marks its code and sets the entry pc.
#pragma once

#include <cstdint>
#include <string>

// The guest stacks stay clear of the IOP host adapter's scratch blocks at
// [0x3F00000, 0x3F20000) once an executable is loaded.
inline constexpr uint32_t kIopScratchBlocksEnd = 0x3F20000;

struct FileCrc32 {
    bool ok = false;
    uint32_t crc = 0;
};

// The standard CRC-32 (IEEE 802.3) of a whole host file; an empty file gives 0.
FileCrc32 computeFileCrc32(const std::string& path);

// The file-name part of a host path: the text after the last '/' or '\'.
std::string bootFileName(const std::string& path);
