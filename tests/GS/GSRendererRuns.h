// A GIF stream through each renderer from zeroed GS memory, the memory after
// it: the software renderer, the hardware renderer on the current device at
// the configured scale (every target written back), the runtime's CPU back
// end on its own 4 MiB.
#pragma once

#include "GSRendererSWSupport.h"
#include "Renderers/HW/GSRendererHW.h"
#include "graphics/PS2GsDevice.h"

#include <cstring>
#include <memory>
#include <vector>

namespace gsruns {

using gsstate::GifStream;
using Memory = std::vector<uint8_t>;

inline Memory RunSoftware(const GifStream& s)
{
    InitSoftwareVertexConverters();
    auto r = std::make_unique<swtest::GSRendererSW>(0);
    std::memset(r->mem.memoryBase, 0, kGSMemorySize);
    r->TransferGIFPath3(s.Data(), s.Units());
    r->FlushForReason(GSFlushIdle);
    r->SyncWorkers();
    return Memory(r->mem.memoryBase, r->mem.memoryBase + kGSMemorySize);
}

inline Memory RunHardware(const GifStream& s)
{
    auto r = std::make_unique<GSRendererHW>();
    // As the front end makes it: the CLUT asks the renderer in use for
    // palettes held by targets.
    GSRenderer::SetInUse(r.get());
    r->InitAfterCreate();
    std::memset(r->mem.memoryBase, 0, kGSMemorySize);
    r->TransferGIFPath3(s.Data(), s.Units());
    r->FlushForReason(GSFlushIdle);
    r->WriteBackCachedTargets();
    Memory out(r->mem.memoryBase, r->mem.memoryBase + kGSMemorySize);
    r.reset();
    GSRenderer::SetInUse(nullptr);
    return out;
}

inline Memory RunCpuBackEnd(const GifStream& s)
{
    Memory vram(kGSMemorySize, 0);
    uint64_t privileged[64] = {};
    PS2GsDevice cpu{true};
    cpu.attachMemory(vram.data(), vram.size(), privileged);
    cpu.processGifPacket(s.Data(), s.Units() * 16);
    cpu.backend()->flush();
    return vram;
}

}  // namespace gsruns
