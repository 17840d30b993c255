#include "GSWrappedMemory.h"

#include "Assertions.h"
#include "GSLog.h"
#include "HostSys.h"

#include <cerrno>
#include <map>
#include <memory>

namespace {

// A wrapped allocation: its shared-memory object and the reserved area that
// holds the views.
struct WrappedAllocation {
    SharedMemoryHandle handle = kNoSharedMemory;
    std::unique_ptr<SharedMemoryMappingArea> area;
};

// Only one allocation is meant to live at a time. Each is still kept on its
// own, so that one made after the assertion was ignored cannot unmap the
// memory of the one before it. Built on first use: a GSLocalMemory may be
// constructed during static initialisation.
std::map<void*, WrappedAllocation>& Allocations()
{
    static std::map<void*, WrappedAllocation> allocations;
    return allocations;
}

}  // namespace

void* GSAllocateWrappedMemory(size_t size, size_t repeat)
{
    if (!Allocations().empty())
        ReportAssertionFailure("GS/GS", 969, "GSAllocateWrappedMemory", "Has no file mapping");

    WrappedAllocation allocation;
    allocation.handle = HostSys::CreateSharedMemory("GS local memory", size);
    if (allocation.handle == kNoSharedMemory) {
        GSErrorPrintf("Failed to create file mapping of size %zu. WIN API ERROR:%u", size,
                      static_cast<unsigned>(errno));
        return nullptr;
    }

    // Repeat 0 still reserves one size's worth, so the bare reservation exists.
    allocation.area = SharedMemoryMappingArea::Create(size * (repeat ? repeat : 1));
    if (allocation.area) {
        uint8_t* base = allocation.area->base();
        size_t i = 0;
        for (; i < repeat; i++) {
            if (!allocation.area->Map(allocation.handle, 0, base + i * size, size, kPageReadWrite)) {
                GSErrorPrintf("Failed to map repeat %zu of size %zu.", i, size);
                break;
            }
        }
        if (i == repeat) {
            Allocations().emplace(base, std::move(allocation));
            return base;
        }
        for (size_t j = 0; j < i; j++)
            allocation.area->Unmap(base + j * size, size);
        allocation.area.reset();
    }

    GSErrorPrintf("Failed to reserve VA space of size %zu. WIN API ERROR:%u", size, static_cast<unsigned>(errno));
    HostSys::DestroySharedMemory(allocation.handle);
    return nullptr;
}

void GSFreeWrappedMemory(void* base, size_t size, size_t repeat)
{
    std::map<void*, WrappedAllocation>& allocations = Allocations();
    const auto it = allocations.find(base);
    if (it == allocations.end()) {
        ReportAssertionFailure("GS/GS", 1018, "GSFreeWrappedMemory", "Has a file mapping");
        return;
    }
    for (size_t i = 0; i < repeat; i++)
        it->second.area->Unmap(static_cast<uint8_t*>(base) + i * size, size);
    it->second.area.reset();
    HostSys::DestroySharedMemory(it->second.handle);
    allocations.erase(it);
}
