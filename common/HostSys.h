// Reserved address ranges filled later, one range at a time, with views of shared
// memory or fresh memory: the executable code region and the wrapped GS
// memory are built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

// A shared-memory object (a memfd on Linux); -1 is "none".
using SharedMemoryHandle = int;
inline constexpr SharedMemoryHandle kNoSharedMemory = -1;

namespace HostSys {

inline constexpr size_t kPageSize = 4096;

// A sized shared-memory object, or kNoSharedMemory. The name is for
// diagnostics only.
SharedMemoryHandle CreateSharedMemory(const char* name, size_t size);
void DestroySharedMemory(SharedMemoryHandle handle);

} // namespace HostSys

struct PageAccess {
    bool read = false;
    bool write = false;
    bool execute = false;
};

inline constexpr PageAccess kPageReadOnly{true, false, false};
inline constexpr PageAccess kPageReadWrite{true, true, false};
inline constexpr PageAccess kPageReadWriteExecute{true, true, true};

class SharedMemoryMappingArea {
public:
    // Null when the range cannot be reserved.
    static std::unique_ptr<SharedMemoryMappingArea> Create(size_t size);
    // Near a preferred address (best effort, as a hint to the kernel).
    static std::unique_ptr<SharedMemoryMappingArea> CreateNear(size_t size, const void* hint);
    ~SharedMemoryMappingArea();

    SharedMemoryMappingArea(const SharedMemoryMappingArea&) = delete;
    SharedMemoryMappingArea& operator=(const SharedMemoryMappingArea&) = delete;

    // Fills [address, address + size), which must be page aligned and lie
    // inside one unmapped part of the area, with a view of the shared memory at fileOffset, or with
    // fresh zeroed memory when handle is kNoSharedMemory. Returns the address,
    // or null on failure.
    uint8_t* Map(SharedMemoryHandle handle, size_t fileOffset, void* address, size_t size, PageAccess access);
    // Returns a mapped range to the reserved, inaccessible state.
    bool Unmap(void* address, size_t size);

    uint8_t* base() const { return base_; }
    size_t size() const { return size_; }
    size_t pageCount() const { return size_ / HostSys::kPageSize; }
    size_t mappingCount() const { return mappingCount_; }
    // Start offset to end offset of every unmapped part.
    const std::map<size_t, size_t>& freePlaceholders() const { return freePlaceholders_; }

private:
    SharedMemoryMappingArea(uint8_t* base, size_t size);
    bool InsideArea(const uint8_t* address, size_t size) const;
    // Lists [start, end) as unmapped again, merged with its neighbours.
    void ReleaseRange(size_t start, size_t end);

    uint8_t* base_;
    size_t size_;
    size_t mappingCount_ = 0;
    std::map<size_t, size_t> freePlaceholders_;
};
