// sceIpuInit: leaves the IPU registers as the console library's own
// initialisation would. Movies are decoded on the host, so nothing decodes
// what reaches the IPU's input FIFO.
#pragma once

#include "kernel/EeKernel.h"

#include <cstdint>

class PS2Runtime;

// Where the initialisation sequence goes: the runtime's EE registers, or a
// recorder in tests.
class IpuRegisterWriter {
public:
    virtual ~IpuRegisterWriter() = default;
    virtual void write32(uint32_t address, uint32_t value) = 0;
    virtual void write128(uint32_t address, const __m128i& value) = 0;
};

// Writes the eleven-step sequence (the quadwords read from the game's tables
// in guest memory) and sets the caller's $v0 to 0.
void finishIpuInit(uint8_t* rdram, R5900Context& caller, PS2Runtime& runtime, IpuRegisterWriter& writer);
void finishIpuInit(uint8_t* rdram, R5900Context& caller, PS2Runtime& runtime);

// Runs finishIpuInit with the caller's context after the game's set-up routine.
GuestContinuation makeIpuInitContinuation(uint8_t* rdram, PS2Runtime* runtime);
