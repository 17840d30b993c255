// Executes one MIPS R3000 instruction of IOP code on a context: load and
// branch delay slots and a small coprocessor 0 model (Status, Cause, EPC,
// BadVAddr, exceptions, RFE). Knows nothing of threads, time or libraries.
#pragma once

#include "IopCpuContext.h"

#include <cstdint>
#include <optional>

namespace vaxo::iop {

class IopBus;

namespace exception_code {
inline constexpr uint32_t interrupt = 0, loadAddress = 4, storeAddress = 5, syscall = 8, breakpoint = 9,
                          reservedInstruction = 10, overflow = 12;
}

class IopInterpreter {
public:
    explicit IopInterpreter(IopBus& bus) : bus(bus) {}

    // Answers true unless the context is finished.
    bool step(IopCpuContext& context);
    void raiseException(IopCpuContext& context, uint32_t code, uint32_t pc, bool inDelaySlot,
                        std::optional<uint32_t> badAddress = std::nullopt);

private:
    IopBus& bus;
};

}  // namespace vaxo::iop
