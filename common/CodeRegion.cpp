#include "CodeRegion.h"

#include "Assertions.h"
#include "HostSys.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

// The program image's bounds, from the linker.
extern "C" char __executable_start;
extern "C" char _end;

namespace CodeRegion {

namespace {

constexpr uint64_t kReach = 0x7FFFFFFFull;
constexpr uint64_t kStep = 0x4000000;  // 64 MiB between candidate addresses

uint64_t ImageStart()
{
    return reinterpret_cast<uintptr_t>(&__executable_start);
}

uint64_t ImageEnd()
{
    return reinterpret_cast<uintptr_t>(&_end);
}

// Candidates walk outwards from the image: below it first (the heap grows
// above it), then above it past the heap's early growth.
std::unique_ptr<SharedMemoryMappingArea> ReserveNearImage()
{
    const uint64_t start = ImageStart() & ~(kStep - 1);
    const uint64_t end = (ImageEnd() + kStep - 1) & ~(kStep - 1);
    for (uint64_t distance = kStep; distance < kReach; distance += kStep) {
        const uint64_t candidates[2] = {start > distance + kSize ? start - distance - kSize : 0,
                                        end + distance + kStep * 8};
        for (uint64_t candidate : candidates) {
            if (candidate == 0)
                continue;
            auto area = SharedMemoryMappingArea::CreateNear(kSize, reinterpret_cast<const void*>(candidate));
            if (area && withinReachOfStaticData(area->base()))
                return area;
        }
    }
    return nullptr;
}

// Never released, but always owned: generated code may still run while
// statics are destroyed.
SharedMemoryMappingArea* g_area = nullptr;

uint8_t* ReserveOnce()
{
    g_area = ReserveNearImage().release();
    uint8_t* mapped = g_area ? g_area->Map(kNoSharedMemory, 0, g_area->base(), kSize, kPageReadWriteExecute) : nullptr;
    if (!mapped) {
        std::fputs("[kelvane] no executable memory for the recompilers\n", stderr);
        return nullptr;
    }
    return mapped;
}

} // namespace

bool withinReachOfStaticData(const uint8_t* regionBase)
{
    const uint64_t first = reinterpret_cast<uintptr_t>(regionBase);
    const uint64_t last = first + kSize;
    const uint64_t low = first < ImageStart() ? first : ImageStart();
    const uint64_t high = last > ImageEnd() ? last : ImageEnd();
    return high - low <= kReach;
}

uint8_t* reserve()
{
    // Thread-safe once: the region is never released.
    static uint8_t* const regionBase = ReserveOnce();
    return regionBase;
}

uint8_t* base()
{
    return reserve();
}

uint8_t* address(uint64_t offset)
{
    if (offset < kFirstAddressableOffset || offset > kEndOffset) {
        std::fprintf(stderr, "[kelvane] code region at %" PRIx64 " was not reserved\n", offset);
        AbortAfterFailedCheck();
    }
    uint8_t* regionBase = base();
    return regionBase ? regionBase + (offset - kFirstOffset) : nullptr;
}

} // namespace CodeRegion
