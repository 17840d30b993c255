// Places an IRX module (an ELF32 little-endian MIPS image) into IOP RAM:
// in the module arena, or at its own addresses for a plain executable, and
// applies its relocations. The file is outside input: every range is checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vaxo::iop {

class IopBus;

enum class IrxLoadStatus : uint8_t { Loaded = 0, NotMipsElf = 1, ArenaExhausted = 2, OutOfBounds = 3 };

struct IrxLoadResult {
    IrxLoadStatus status = IrxLoadStatus::OutOfBounds;
    uint32_t base = 0;
    uint32_t size = 0;  // a multiple of 256
    uint32_t entry = 0;
    uint32_t gp = 0;
    uint32_t newCursor = 0;
    bool allRelocationsApplied = true;
};

IrxLoadResult loadIrxElf(const uint8_t* image, size_t length, IopBus& bus, uint32_t arenaCursor);

}  // namespace vaxo::iop
