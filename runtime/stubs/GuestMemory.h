// The one rule by which stubs turn guest addresses into host memory and back,
// read guest strings and words, and show guest text in log lines. Every stub
// that touches guest memory goes through resolveGuestSpan, which also tells
// how many bytes are left in the region, so nothing runs past RAM's end (the
// RAM buffer has no guard bytes).
#pragma once

#include "GuestMemoryMap.h"

#include <cstddef>
#include <cstdint>
#include <string>

class PS2Runtime;
class PS2Memory;

inline constexpr uint32_t kGuestRamBytes = guest_memory::kRamSize;
inline constexpr uint32_t kGuestScratchpadBytes = guest_memory::kScratchpadSize;

// A resolved guest address: the host byte and the bytes from it to the end of
// its region. `unmapped` marks addresses outside the RAM and scratchpad windows,
// which the console library's convention sends to RAM offset 0.
struct GuestSpan {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    bool unmapped = false;

    explicit operator bool() const { return data != nullptr; }
    // Bytes that the next guest addresses reach in order. An unmapped address
    // resolves every following address to the same byte again.
    uint32_t contiguous() const { return unmapped ? 1u : size; }
};

GuestSpan resolveGuestSpan(uint8_t* rdram, uint32_t address);
uint8_t* guestToHostPointer(uint8_t* rdram, uint32_t address);
// The host bytes of size guest bytes from an address, or null when they do not
// all lie in the one region the address starts in (or it is unmapped).
uint8_t* resolveGuestBytes(uint8_t* rdram, uint32_t address, uint64_t size);
// The word at an address when its four bytes lie in that one region: 0 is
// read, and nothing written, otherwise.
uint32_t loadGuestWord(uint8_t* rdram, uint32_t address);
void storeGuestWord(uint8_t* rdram, uint32_t address, uint32_t value);
// The guest C string at an address, at most maxBytes long, ended by its
// terminator or by the end of its region; empty for address 0 or an address
// that resolves to nothing.
std::string readGuestStringInRegion(uint8_t* rdram, uint32_t address, size_t maxBytes);
// RAM offset of a host pointer; 0 with a warning line when it lies outside RAM.
uint32_t hostPtrToPs2Addr(uint8_t* rdram, const void* host);

// The guest C string at an address, at most maxBytes long, without its
// terminator; empty for address 0. Bytes that do not resolve directly are read
// through the runtime's PS2Memory; an unreadable byte ends the string.
std::string readGuestStringArg(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, size_t maxBytes);
std::string readGuestCString(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, size_t maxBytes);
// The little-endian word at an address; out is left unchanged when unreadable.
void readGuestWord(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t& out);

// Sizes above the RAM size are cut to it; each operation name is reported at
// most 16 times.
uint32_t clampGuestMemoryOp(uint32_t size, const char* name);

// Guest text for a log line: non-printable bytes become ".".
std::string sanitizeForLog(const std::string& text);

// The runtime's guest memory, or null without a runtime.
PS2Memory* guestMemoryOf(PS2Runtime* runtime);
