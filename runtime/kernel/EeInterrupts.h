// Interrupt entries that the runtime core raises on the guest kernel's behalf.
#pragma once

#include <cstdint>

class PS2Runtime;

namespace ps2_syscalls {

// A DMAC interrupt for the channel whose transfer finished.
void raiseDmacInterrupt(uint8_t* rdram, PS2Runtime* runtime, uint32_t channel);

}  // namespace ps2_syscalls
