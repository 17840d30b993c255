#include "GraphicsHooks.h"

#include <mutex>

namespace {

std::mutex hookMutex;
Vu1MemoryHook vu1MemoryHook;
// Set during start-up before the threads that call it run, so calls take no
// lock.
Vu1RunHook vu1RunHook;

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
