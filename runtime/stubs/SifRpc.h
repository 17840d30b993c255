// SIF remote procedure calls on the EE side: who answers each call (the IOP
// side, a guest server of the game's own, or nobody), and the shared guest
// records. The stubs are declared in Stubs.h and kernel/Syscalls.h.
#pragma once

#include <cstdint>

class PS2Runtime;

// Guest RAM blocks that the IOP side and SifBindRpc hand out: 64-byte blocks
// (kind 1) at 0x3F00000 + 64 x (n mod 1024), 128-byte blocks (any other
// kind) at 0x3F10000 + 128 x (n mod 512). Each call takes the next block of
// its kind, zeroes it when rdram is given, and answers its address. The first
// SifInitRpc resets both counts.
inline constexpr uint32_t kRpcSmallBlockKind = 1;
uint32_t takeRpcScratchBlock(uint8_t* rdram, uint32_t kind);

// Forgets every RPC server, client, queue, report and message count, and the
// initialised flag (tests).
void resetRpcStateForTests();
