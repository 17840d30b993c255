// Fuzz target: IRX images placed and relocated into a fresh IOP bus, twice,
// the second time from wherever the first left the arena cursor.
#include "iop/IopBus.h"
#include "iop/IrxImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vaxo::iop::IopBus bus;
    bus.reset();
    const vaxo::iop::IrxLoadResult first = vaxo::iop::loadIrxElf(data, size, bus, 0x10000);
    // The same image again from wherever the first left the cursor.
    vaxo::iop::loadIrxElf(data, size, bus, first.newCursor);
    return 0;
}
