/*
 * Prints the first fault of each kind; the atomic exchange lets just one thread win the report,
 * and an out-of-range kind is ignored.
 */
#include "GraphicsFaults.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> reported[uint32_t(GraphicsFault::Count)];

}  // namespace

void reportGraphicsFault(GraphicsFault kind, const char* text, uint32_t value)
{
    const uint32_t index = uint32_t(kind);
    if (index >= uint32_t(GraphicsFault::Count) || reported[index].exchange(true, std::memory_order_relaxed))
        return;
    std::fprintf(stderr, "[dma] %s (0x%08x); further faults of this kind are not reported\n", text, value);
}
