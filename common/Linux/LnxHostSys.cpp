// Shared memory mapping on memfd_create, mmap with MAP_FIXED and mprotect:
// a reservation is PROT_NONE address space, and mapping into it replaces
// exactly the requested pages, so no placeholder splitting is needed.
#include "HostSys.h"

#include "Assertions.h"
#include "GSLog.h"

#include <cerrno>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

namespace HostSys {

SharedMemoryHandle CreateSharedMemory(const char* name, size_t size)
{
    const int fd = ::memfd_create(name ? name : "lyrport", MFD_CLOEXEC);
    if (fd < 0)
        return kNoSharedMemory;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return kNoSharedMemory;
    }
    return fd;
}

void DestroySharedMemory(SharedMemoryHandle handle)
{
    if (handle != kNoSharedMemory)
        ::close(handle);
}

} // namespace HostSys

namespace {

int ProtectionFor(PageAccess access)
{
    if (!access.read)
        return PROT_NONE;
    int protection = PROT_READ;
    if (access.write)
        protection |= PROT_WRITE;
    if (access.execute)
        protection |= PROT_EXEC;
    return protection;
}

void* Reserve(size_t size, const void* hint)
{
    void* base = ::mmap(const_cast<void*>(hint), size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

} // namespace

SharedMemoryMappingArea::SharedMemoryMappingArea(uint8_t* base, size_t size) : base_(base), size_(size)
{
    freePlaceholders_.emplace(0, size);
}

SharedMemoryMappingArea::~SharedMemoryMappingArea()
{
    ::munmap(base_, size_);
}

std::unique_ptr<SharedMemoryMappingArea> SharedMemoryMappingArea::Create(size_t size)
{
    return CreateNear(size, nullptr);
}

std::unique_ptr<SharedMemoryMappingArea> SharedMemoryMappingArea::CreateNear(size_t size, const void* hint)
{
    if (size % HostSys::kPageSize != 0)
        ReportAssertionFailure("common/Windows/WinHostSys", 148, "static SharedMemoryMappingArea::Create",
                               "Size is page aligned");
    if (size == 0)
        return nullptr;
    void* base = Reserve(size, hint);
    if (!base)
        return nullptr;
    return std::unique_ptr<SharedMemoryMappingArea>(new SharedMemoryMappingArea(static_cast<uint8_t*>(base), size));
}

uint8_t* SharedMemoryMappingArea::Map(SharedMemoryHandle handle, size_t fileOffset, void* address, size_t size,
                                      PageAccess access)
{
    auto* target = static_cast<uint8_t*>(address);
    // A range outside the area, or one that is not wholly unmapped, would
    // replace memory that is not ours to replace.
    if (!InsideArea(target, size)) {
        GSErrorPrintf("(SharedMemoryMappingArea) mapping outside the area or not page aligned: %p + %zu", address,
                      size);
        return nullptr;
    }
    const size_t offset = static_cast<size_t>(target - base_);
    auto placeholder = freePlaceholders_.upper_bound(offset);
    if (placeholder == freePlaceholders_.begin() || std::prev(placeholder)->second < offset + size) {
        GSErrorPrintf("(SharedMemoryMappingArea) range %p + %zu is already mapped", address, size);
        return nullptr;
    }
    --placeholder;
    const size_t start = placeholder->first;
    const size_t end = placeholder->second;
    if (start == offset)
        freePlaceholders_.erase(placeholder);
    else
        placeholder->second = offset;
    if (offset + size != end)
        freePlaceholders_.emplace(offset + size, end);

    // The view gets its final protection at once; MAP_FIXED replaces exactly
    // the reserved pages.
    const int protection = ProtectionFor(access);
    void* mapped = handle != kNoSharedMemory
                       ? ::mmap(address, size, protection, MAP_SHARED | MAP_FIXED, handle, static_cast<off_t>(fileOffset))
                       : ::mmap(address, size, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (mapped == MAP_FAILED) {
        GSErrorPrintf("(SharedMemoryMappingArea) mmap() failed: %d", errno);
        // A failed MAP_FIXED may already have dropped the reservation there.
        ::mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        ReleaseRange(offset, offset + size);
        return nullptr;
    }

    mappingCount_++;
    return target;
}

bool SharedMemoryMappingArea::Unmap(void* address, size_t size)
{
    auto* target = static_cast<uint8_t*>(address);
    if (!InsideArea(target, size))
        return false;
    const size_t offset = static_cast<size_t>(target - base_);
    auto after = freePlaceholders_.lower_bound(offset);
    if (after != freePlaceholders_.end() && after->first < offset + size)
        return false;
    if (after != freePlaceholders_.begin() && std::prev(after)->second > offset)
        return false;
    if (::mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
        return false;

    ReleaseRange(offset, offset + size);
    return true;
}

bool SharedMemoryMappingArea::InsideArea(const uint8_t* address, size_t size) const
{
    // mmap rounds sizes up to whole pages, which would reach past the range.
    if (size == 0 || size % HostSys::kPageSize != 0 || reinterpret_cast<uintptr_t>(address) % HostSys::kPageSize != 0)
        return false;
    return address >= base_ && size <= size_ && static_cast<size_t>(address - base_) <= size_ - size;
}

void SharedMemoryMappingArea::ReleaseRange(size_t start, size_t end)
{
    auto next = freePlaceholders_.lower_bound(start);
    if (next != freePlaceholders_.end() && next->first == end) {
        end = next->second;
        next = freePlaceholders_.erase(next);
    }
    if (next != freePlaceholders_.begin()) {
        auto previous = std::prev(next);
        if (previous->second == start) {
            start = previous->first;
            freePlaceholders_.erase(previous);
        }
    }
    freePlaceholders_[start] = end;
}
