// Process-wide hooks through which the game layer hands the graphics data path
// memory and engines of its choice (the VU recompiler owns VU1 memory when it
// runs VU1).
#pragma once

#include <cstdint>
#include <functional>

namespace vaxo::host {

// One VU1 microprogram start handed to the VU1 run hook.
struct Vu1Run {
    uint8_t* micro;       // VU1 micro memory (16 KiB)
    uint8_t* data;        // VU1 data memory (16 KiB)
    uint64_t generation;  // changes whenever VU1 micro memory was written
    uint32_t pc;          // start byte address; 0 for a continue
    uint32_t mode;        // 0 start (MSCAL, MSCALF), 1 continue (MSCNT)
    uint32_t top;
    uint32_t itop;
    uint32_t status;      // the guest's FBRST word, or 0 on the VIF1 worker
};

}  // namespace vaxo::host

// Runs one VU1 program on the engine of the game layer's choice; the result's
// bits 9 and 10 are VU1's D-bit and T-bit stop flags.
using Vu1RunHook = std::function<uint32_t(const vaxo::host::Vu1Run&)>;

void setVu1RunHook(Vu1RunHook hook);
bool hasVu1RunHook();
uint32_t callVu1RunHook(const vaxo::host::Vu1Run& run);

// Answers the VU1 micro memory (true) or data memory (false); null keeps the
// runtime's own block.
using Vu1MemoryHook = std::function<uint8_t*(bool code)>;

void setVu1MemoryHook(Vu1MemoryHook hook);
uint8_t* callVu1MemoryHook(bool code);

// Called with the new V-blank count at every V-blank start (the host front end
// paces and presents on it); nothing happens while no hook is set.
using FrameEventHook = std::function<void(uint64_t count)>;

void setFrameEventHook(FrameEventHook hook);
void callFrameEventHook(uint64_t count);

// Every GIF packet in arrival order (path 1-3, whole qwords); the host's GS
// renderer is fed from it. callGifPacketHook passes nothing shorter than 16
// bytes, rounds the size down to whole qwords and does nothing while the hook
// is suppressed (around a packet the hook has already seen in another form).
using GifPacketHook = std::function<void(uint32_t path, const uint8_t* data, uint32_t size)>;

void setGifPacketHook(GifPacketHook hook);
bool hasGifPacketHook();
void setGifHookSuppressed(bool suppressed);
void callGifPacketHook(uint32_t path, const uint8_t* data, uint32_t size);

// The GS library's interlace flag: ($a1 & 1) of the last sceGsResetGraph, 0
// before any; the V-sync wait's result depends on it.
void setGsLibraryInterlaceFlag(uint16_t flag);
uint16_t gsLibraryInterlaceFlag();

// The host front end's pad state: fills a 32-byte pad reply for a port and
// slot (bytes 2-3 the button word, 4-7 the stick bytes, in the console's
// layout) and answers true; false leaves the reply to the runtime.
using PadReadHook = std::function<bool(int32_t port, int32_t slot, uint8_t* reply, uint64_t size)>;

void setPadReadHook(PadReadHook hook);
// False when no hook is installed.
bool callPadReadHook(int32_t port, int32_t slot, uint8_t* reply, uint64_t size);
