#include "GSWrappedMemory.h"

#include "Assertions.h"
#include "GSLog.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The process-wide object behind the views; only one wrapped allocation exists.
int g_mappingFd = -1;

}  // namespace

void* GSAllocateWrappedMemory(size_t size, size_t repeat)
{
    if (g_mappingFd >= 0)
        ReportAssertionFailure("GS/GS", 969, "GSAllocateWrappedMemory", "Has no file mapping");

    const int fd = memfd_create("GS local memory", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        GSErrorPrintf("Failed to create file mapping of size %zu. WIN API ERROR:%u", size,
                              static_cast<unsigned>(errno));
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    g_mappingFd = fd;

    const size_t total = size * repeat;
    void* reserved = total ? mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                           : MAP_FAILED;
    if (reserved != MAP_FAILED) {
        uint8_t* base = static_cast<uint8_t*>(reserved);
        size_t i = 0;
        for (; i < repeat; i++) {
            void* view = mmap(base + i * size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
            if (view == MAP_FAILED) {
                GSErrorPrintf("Failed to map repeat %zu of size %zu.", i, size);
                break;
            }
        }
        if (i == repeat)
            return base;
        munmap(base, total);
    }

    GSErrorPrintf("Failed to reserve VA space of size %zu. WIN API ERROR:%u", total,
                          static_cast<unsigned>(errno));
    close(fd);
    g_mappingFd = -1;
    return nullptr;
}

void GSFreeWrappedMemory(void* base, size_t size, size_t repeat)
{
    if (g_mappingFd < 0)
        ReportAssertionFailure("GS/GS", 1018, "GSFreeWrappedMemory", "Has a file mapping");
    if (base && size != 0 && repeat != 0)
        munmap(base, size * repeat);
    if (g_mappingFd >= 0)
        close(g_mappingFd);
    g_mappingFd = -1;
}
