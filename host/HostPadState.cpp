#include "HostPadState.h"

#include "SdlHost.h"

namespace kelvanegs {

std::atomic<std::uint32_t> hostPadState{0};

namespace {
std::atomic<int> currentScreenKind{kScreenOther};
}

void setScreenKind(int kind) { currentScreenKind.store(kind, std::memory_order_relaxed); }

int screenKind() { return currentScreenKind.load(std::memory_order_relaxed); }

std::uint32_t getHostPadBits()
{
    // Without the SDL host nothing writes the flags: the built-in window's pad
    // is always there and is no guitar.
    if (!currentSdlHost.load(std::memory_order_relaxed))
        return kPadStateReady;
    const std::uint32_t state = hostPadState.load(std::memory_order_relaxed);
    return (state & kPadStateReady) | ((state & kPadStateGuitar) ? 0x100u : 0u);
}

} // namespace kelvanegs
