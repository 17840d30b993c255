#include "EeInterrupts.h"

#include "PS2Runtime.h"

namespace ps2_syscalls {

void raiseDmacInterrupt(uint8_t* rdram, PS2Runtime* runtime, uint32_t channel)
{
    (void)rdram;
    if (runtime && runtime->kernel)
        runtime->kernel->raiseInterrupt(1, channel);
}

}  // namespace ps2_syscalls
