// The identity of the guest executable a module was recompiled from: a CRC-32
// over its executable segments (address, size and file bytes, in program-header
// order). The recompiler writes it into the module descriptor and the boot ELF
// loader computes it again, so a module runs only over the code it was made of.
#pragma once

#include <cstdint>
#include <span>

class ExecutableIdentityBuilder {
public:
    // One executable PT_LOAD segment: its virtual address and file contents.
    void addCodeSegment(uint32_t vaddr, std::span<const uint8_t> fileBytes);
    uint32_t value() const { return crc_; }

private:
    unsigned long crc_ = 0;
};
