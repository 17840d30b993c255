// An index-linked list with 16-bit indices: the device's texture pools and
// the texture caches' lists. Nodes and the free-index stack share one
// 64-byte-aligned block, so inserting and erasing never allocate except when
// the list doubles.
#pragma once

#include "Assertions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// The assertion text when a list would pass 65535 entries (never reached by
// the pools, which trim themselves at 300).
inline constexpr const char* kFastListFullMessage =
    "FastList size maxed out at USHRT_MAX (65535) elements, cannot grow futhermore.";

template <typename T>
class FastList {
    static_assert(std::is_trivially_copyable_v<T>, "nodes are moved with memcpy");

public:
    static constexpr uint32_t kMaxCapacity = 0xFFFF;

    struct Node {
        T value;
        uint16_t next;
        uint16_t prev;
    };

    explicit FastList(uint32_t capacity = 4) { Allocate(capacity); }
    ~FastList() { std::free(nodes); }
    FastList(const FastList&) = delete;
    FastList& operator=(const FastList&) = delete;

    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint32_t capacity() const { return cap; }

    // Node indices: 0 is the head, so First() == 0 means the list is empty.
    uint16_t First() const { return nodes[0].next; }
    uint16_t Last() const { return nodes[0].prev; }
    uint16_t Next(uint16_t i) const { return nodes[i].next; }
    uint16_t Prev(uint16_t i) const { return nodes[i].prev; }
    T& operator[](uint16_t i) { return nodes[i].value; }
    const T& operator[](uint16_t i) const { return nodes[i].value; }

    // Returns the new node's index. Grows first when the free stack would run
    // dry; at 65535 entries the assertion fires and nothing is inserted.
    uint16_t InsertFront(const T& value)
    {
        if (count + 1u >= cap && !Grow())
            return 0;
        const uint16_t i = freeStack[count++];
        nodes[i].value = value;
        Link(i);
        return i;
    }

    void Erase(uint16_t i)
    {
        Unlink(i);
        freeStack[--count] = i;
    }

    void MoveFront(uint16_t i)
    {
        if (nodes[0].next == i)
            return;
        Unlink(i);
        Link(i);
    }

    // Drops every entry and shrinks back to a fresh list of that capacity.
    void Reset(uint32_t capacity = 4)
    {
        std::free(nodes);
        Allocate(capacity);
    }

    // Doubles the capacity (65535 from 32768 on); false with the assertion
    // at the maximum.
    bool Grow()
    {
        if (cap >= kMaxCapacity) {
            ReportAssertionFailure("GS/Renderers/Common/GSFastList", __LINE__, "FastList<class GSTexture *>::Grow",
                                   kFastListFullMessage);
            return false;
        }
        const uint32_t old = cap;
        Node* oldNodes = nodes;
        const uint16_t* oldStack = freeStack;
        const uint16_t oldCount = count;
        Allocate(old >= 0x8000 ? kMaxCapacity : old * 2);
        std::memcpy(static_cast<void*>(nodes), oldNodes, sizeof(Node) * old);
        // Indices in use are the same; the free stack keeps its taken part
        // and gains old .. new - 1 after the old free ones.
        std::memcpy(freeStack, oldStack, sizeof(uint16_t) * (old - 1));
        for (uint32_t i = old; i < cap; i++)
            freeStack[i - 1] = static_cast<uint16_t>(i);
        count = oldCount;
        std::free(oldNodes);
        return true;
    }

private:
    void Allocate(uint32_t capacity)
    {
        cap = std::clamp<uint32_t>(capacity, 2, kMaxCapacity);
        const size_t nodeBytes = sizeof(Node) * cap;
        const size_t bytes = (nodeBytes + sizeof(uint16_t) * (cap - 1) + 63) & ~size_t{63};
        void* block = std::aligned_alloc(64, bytes);
        if (!block)
            throw std::bad_alloc();
        nodes = static_cast<Node*>(block);
        freeStack = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(block) + nodeBytes);
        nodes[0].next = nodes[0].prev = 0;
        for (uint32_t i = 1; i < cap; i++)
            freeStack[i - 1] = static_cast<uint16_t>(i);
        count = 0;
    }

    void Link(uint16_t i)
    {
        const uint16_t first = nodes[0].next;
        nodes[i].prev = 0;
        nodes[i].next = first;
        nodes[first].prev = i;
        nodes[0].next = i;
    }

    void Unlink(uint16_t i)
    {
        nodes[nodes[i].prev].next = nodes[i].next;
        nodes[nodes[i].next].prev = nodes[i].prev;
    }

    Node* nodes = nullptr;
    uint16_t* freeStack = nullptr;
    uint32_t cap = 0;
    uint16_t count = 0;
};
