#include "GSWrappedMemory.h"

#include "Assertions.h"
#include "GSLog.h"
#include "HostSys.h"

#include <cerrno>
#include <memory>

namespace {

// The one wrapped allocation of the process: its shared-memory object and the
// reserved area that holds the views.
SharedMemoryHandle g_mappingHandle = kNoSharedMemory;
std::unique_ptr<SharedMemoryMappingArea> g_mappingArea;

}  // namespace

void* GSAllocateWrappedMemory(size_t size, size_t repeat)
{
    if (g_mappingHandle != kNoSharedMemory)
        ReportAssertionFailure("GS/GS", 969, "GSAllocateWrappedMemory", "Has no file mapping");

    g_mappingHandle = HostSys::CreateSharedMemory("GS local memory", size);
    if (g_mappingHandle == kNoSharedMemory) {
        GSErrorPrintf("Failed to create file mapping of size %zu. WIN API ERROR:%u", size,
                      static_cast<unsigned>(errno));
        return nullptr;
    }

    // Repeat 0 still reserves one size's worth, so the bare reservation exists.
    std::unique_ptr<SharedMemoryMappingArea> area = SharedMemoryMappingArea::Create(size * (repeat ? repeat : 1));
    if (area) {
        uint8_t* base = area->base();
        size_t i = 0;
        for (; i < repeat; i++) {
            if (!area->Map(g_mappingHandle, 0, base + i * size, size, kPageReadWrite)) {
                GSErrorPrintf("Failed to map repeat %zu of size %zu.", i, size);
                break;
            }
        }
        if (i == repeat) {
            g_mappingArea = std::move(area);
            return base;
        }
        for (size_t j = 0; j < i; j++)
            area->Unmap(base + j * size, size);
        area.reset();
    }

    GSErrorPrintf("Failed to reserve VA space of size %zu. WIN API ERROR:%u", size * repeat,
                  static_cast<unsigned>(errno));
    HostSys::DestroySharedMemory(g_mappingHandle);
    g_mappingHandle = kNoSharedMemory;
    return nullptr;
}

void GSFreeWrappedMemory(void* base, size_t size, size_t repeat)
{
    if (g_mappingHandle == kNoSharedMemory)
        ReportAssertionFailure("GS/GS", 1018, "GSFreeWrappedMemory", "Has a file mapping");
    if (g_mappingArea && g_mappingArea->base() == base) {
        for (size_t i = 0; i < repeat; i++)
            g_mappingArea->Unmap(static_cast<uint8_t*>(base) + i * size, size);
        g_mappingArea.reset();
    }
    HostSys::DestroySharedMemory(g_mappingHandle);
    g_mappingHandle = kNoSharedMemory;
}
