// The software renderer's per-draw memory: a bump allocator over rings of four
// quarters. The GS thread allocates; any thread frees, and the last block of a
// replaced ring releases it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

class GSRingHeap {
public:
    struct Ring {
        std::atomic<uint64_t> useCount;    // live bytes, + 1 while current
        std::atomic<uint64_t> quarterUse;  // four 16-bit live-block counters
        uint64_t size;
        uint64_t nextOffset;
        uint32_t quarterShift;
    };
    static constexpr uint64_t kHeaderSize = 64;
    static constexpr uint32_t kFirstShift = 14;
    static constexpr uint32_t kLargestShift = 24;

    GSRingHeap();
    ~GSRingHeap();
    GSRingHeap(const GSRingHeap&) = delete;
    GSRingHeap& operator=(const GSRingHeap&) = delete;

    // The prefix area of a new block; its payload at result + prefix is aligned
    // to alignMask + 1. Null only when the system had no memory for a new ring
    // and the assertion handler let the program go on.
    void* Allocate(uint64_t size, uint64_t alignMask, uint64_t prefix);
    // size: payload + prefix, as the block conventions store it.
    static void Free(void* block, uint64_t size);

    const Ring* CurrentRing() const { return m_ring; }

    // Arrays: an 8-byte prefix holding their size + 8.
    template <class T>
    T* AllocateArray(size_t count, uint64_t alignMask = 31)
    {
        const uint64_t bytes = count * sizeof(T);
        auto* prefix = static_cast<uint64_t*>(Allocate(bytes, alignMask, 8));
        if (!prefix)
            return nullptr;
        *prefix = bytes + 8;
        return reinterpret_cast<T*>(prefix + 1);
    }
    template <class T>
    static void FreeArray(T* array)
    {
        if (!array)
            return;
        uint64_t* prefix = reinterpret_cast<uint64_t*>(array) - 1;
        Free(prefix, *prefix);
    }

    struct SharedHeader {
        uint32_t total;  // object size + 8
        std::atomic<uint32_t> refs;
    };

    // A counted reference to an object in a ring; the last one runs the
    // object's destructor and frees its block, on whichever thread drops it.
    template <class T>
    class SharedPtr {
    public:
        SharedPtr() = default;
        SharedPtr(const SharedPtr& other) : m_object(other.m_object) { AddRef(m_object); }
        SharedPtr(SharedPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
        template <class U>
        SharedPtr(SharedPtr<U>&& other) noexcept : m_object(other.Detach())
        {
        }
        ~SharedPtr() { Release(m_object); }
        SharedPtr& operator=(SharedPtr other) noexcept
        {
            std::swap(m_object, other.m_object);
            return *this;
        }

        T* get() const { return m_object; }
        T* operator->() const { return m_object; }
        T& operator*() const { return *m_object; }
        explicit operator bool() const { return m_object != nullptr; }
        void reset() { Release(std::exchange(m_object, nullptr)); }
        T* Detach() { return std::exchange(m_object, nullptr); }
        uint32_t UseCount() const { return m_object ? Header(m_object)->refs.load() : 0; }

        // Raw references, as the worker queues hold them.
        static void AddRef(T* object)
        {
            if (object)
                Header(object)->refs.fetch_add(1, std::memory_order_relaxed);
        }
        static void Release(T* object)
        {
            if (!object)
                return;
            SharedHeader* header = Header(object);
            if (header->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
                return;
            const uint32_t total = header->total;
            object->~T();
            GSRingHeap::Free(header, total);
        }
        static SharedPtr Adopt(T* object)
        {
            SharedPtr p;
            p.m_object = object;
            return p;
        }

    private:
        static SharedHeader* Header(T* object)
        {
            return reinterpret_cast<SharedHeader*>(reinterpret_cast<uint8_t*>(object) - sizeof(SharedHeader));
        }
        T* m_object = nullptr;
    };

    // T must keep its object at the start of the block (no offset base classes)
    // and have a virtual destructor when it travels as a base type.
    template <class T, class... Args>
    SharedPtr<T> MakeShared(Args&&... args)
    {
        static_assert(alignof(T) <= 32);
        void* block = Allocate(sizeof(T), 31, sizeof(SharedHeader));
        if (!block)
            return {};
        auto* header = new (block) SharedHeader{static_cast<uint32_t>(sizeof(T) + sizeof(SharedHeader)), {1}};
        T* object = new (header + 1) T(std::forward<Args>(args)...);
        return SharedPtr<T>::Adopt(object);
    }

private:
    static Ring* NewRing(uint32_t shift);
    static void ReleaseRing(Ring* ring);
    static void DropRingUse(Ring* ring, uint64_t amount);
    // Places a block in ring; null when a quarter it needs is taken.
    static void* Place(Ring* ring, uint64_t size, uint64_t alignMask, uint64_t prefix);

    Ring* m_ring;
};
