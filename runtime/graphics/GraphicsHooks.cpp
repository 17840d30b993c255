#include "GraphicsHooks.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex hookMutex;
Vu1MemoryHook vu1MemoryHook;
// Set during start-up before the threads that call it run, so calls take no
// lock.
Vu1RunHook vu1RunHook;
// Set by the host front end before the GameThread starts, like the VU1 run hook.
FrameEventHook frameEventHook;
// Set by the host front end before the threads that handle GIF packets run;
// the suppress flag is raised and lowered on the thread that calls the hook.
GifPacketHook gifPacketHook;
bool gifHookSuppressed = false;
std::atomic<uint16_t> interlaceFlag{0};

}  // namespace

void setVu1MemoryHook(Vu1MemoryHook hook)
{
    std::lock_guard lock(hookMutex);
    vu1MemoryHook = std::move(hook);
}

uint8_t* callVu1MemoryHook(bool code)
{
    Vu1MemoryHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = vu1MemoryHook;
    }
    return hook ? hook(code) : nullptr;
}

void setVu1RunHook(Vu1RunHook hook)
{
    vu1RunHook = std::move(hook);
}

bool hasVu1RunHook()
{
    return static_cast<bool>(vu1RunHook);
}

uint32_t callVu1RunHook(const vaxo::host::Vu1Run& run)
{
    return vu1RunHook ? vu1RunHook(run) : 0;
}

void setFrameEventHook(FrameEventHook hook)
{
    frameEventHook = std::move(hook);
}

void callFrameEventHook(uint64_t count)
{
    if (frameEventHook)
        frameEventHook(count);
}

void setGifPacketHook(GifPacketHook hook)
{
    gifPacketHook = std::move(hook);
}

bool hasGifPacketHook()
{
    return static_cast<bool>(gifPacketHook);
}

void setGifHookSuppressed(bool suppressed)
{
    gifHookSuppressed = suppressed;
}

void callGifPacketHook(uint32_t path, const uint8_t* data, uint32_t size)
{
    if (gifPacketHook && !gifHookSuppressed && data && size >= 16)
        gifPacketHook(path, data, size & ~15u);
}

void setGsLibraryInterlaceFlag(uint16_t flag)
{
    interlaceFlag.store(flag, std::memory_order_relaxed);
}

uint16_t gsLibraryInterlaceFlag()
{
    return interlaceFlag.load(std::memory_order_relaxed);
}

namespace {

// Set by the host front end before the GameThread starts, like the frame-event hook.
PadReadHook padReadHook;

}  // namespace

void setPadReadHook(PadReadHook hook)
{
    padReadHook = std::move(hook);
}

bool callPadReadHook(int32_t port, int32_t slot, uint8_t* reply, uint64_t size)
{
    return padReadHook ? padReadHook(port, slot, reply, size) : false;
}
