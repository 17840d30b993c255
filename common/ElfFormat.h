// The ELF facts the loaders and the recompiler share: a 32-bit little-endian
// MIPS file, the sizes of its records and the types they look for.
#pragma once

#include <cstdint>

namespace elf {

inline constexpr uint32_t kMagic = 0x464C457F;  // "\x7F" "ELF", read as a little-endian word
inline constexpr uint8_t kClass32 = 1;
inline constexpr uint8_t kDataLittle = 1;
inline constexpr uint16_t kTypeExecutable = 2;
inline constexpr uint16_t kMachineMips = 8;

inline constexpr uint32_t kFileHeaderBytes = 52;
inline constexpr uint32_t kProgramHeaderBytes = 32;
inline constexpr uint32_t kSectionHeaderBytes = 40;
inline constexpr uint32_t kSymbolBytes = 16;

inline constexpr uint32_t kSegmentLoad = 1;
inline constexpr uint32_t kSectionSymbolTable = 2;

}  // namespace elf
