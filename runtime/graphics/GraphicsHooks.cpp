#include "GraphicsHooks.h"

#include <mutex>

namespace {

std::mutex hookMutex;
Vu1MemoryHook vu1MemoryHook;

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
