// The memory-card library's functions. Each does all of its host file work at
// once, leaves 0 in $v0 and records its command and result for sceMcSync. The
// IOP side reaches the same operations through the table by McRequestIndex.
#pragma once

#include "R5900Context.h"

#include <array>
#include <cstdint>

namespace ps2_stubs {

// Reached only through the IOP road; the others are stubs of StubList.inc.
void sceMcSeek(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceMcFlush(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceMcChdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceMcSetFileInfo(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceMcUnformat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

}  // namespace ps2_stubs

// The IOP memory-card server's request numbers: index N runs row N.
enum class McRequestIndex : uint32_t {
    Init = 0,
    GetInfo = 1,
    Open = 2,
    Close = 3,
    Seek = 4,
    Read = 5,
    Write = 6,
    Flush = 7,
    Chdir = 8,
    GetDir = 9,
    SetFileInfo = 10,
    Delete = 11,
    Format = 12,
    Unformat = 13,
    Mkdir = 14,
};

inline constexpr size_t kMcRequestCount = 15;

const std::array<GuestFunction, kMcRequestCount>& memoryCardRequestTable();

// One request of the IOP's memory-card server, {index, five arguments}: runs
// the operation on a fresh context and answers the result it recorded, or -1
// for an index above 14. The record stays pending for the game's sceMcSync.
int32_t runMemoryCardRequest(const std::array<int32_t, 6>& request, uint8_t* rdram, PS2Runtime* runtime);
