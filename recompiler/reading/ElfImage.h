// The recompiler's view of a guest executable: an ELF32 little-endian MIPS
// file reduced to its loadable segments and its symbols.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace recomp {

// A malformed or foreign input file.
class ElfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ElfSegment {
    uint32_t vaddr = 0;
    uint32_t memSize = 0;
    uint32_t flags = 0;           // PF_X 1, PF_W 2, PF_R 4
    std::vector<uint8_t> bytes;   // file contents; the rest up to memSize is zero
    bool executable() const { return (flags & 1u) != 0; }
};

struct ElfSymbol {
    std::string name;
    uint32_t value = 0;
    uint32_t size = 0;
    bool isFunction = false;
};

struct ElfImage {
    uint32_t entry = 0;
    std::vector<ElfSegment> segments;
    std::vector<ElfSymbol> symbols;

    // The 32-bit little-endian word at a guest address inside a loaded segment.
    std::optional<uint32_t> readWord(uint32_t address) const;
    const ElfSymbol* findSymbol(const std::string& name) const;
};

// The ExecutableIdentityBuilder value of the image's executable segments (the
// loader skips segments of memory size 0, and so does this).
uint32_t executableIdentity(const ElfImage& image);

// Parses an ELF image in memory; throws ElfError naming what is wrong.
ElfImage parseElf(const std::vector<uint8_t>& file);
ElfImage loadElfFile(const std::string& path);

}  // namespace recomp
