// The IOP heap: the blocks that modules, threads and the EE side take from IOP
// RAM between the module arena and the call stacks. It marks the bus's written
// map for the blocks it hands out and clears it for the ones it takes back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vaxo::iop {

class IopBus;

class IopHeap {
public:
    struct Block {
        uint32_t start = 0;
        uint32_t size = 0;
    };

    explicit IopHeap(IopBus& bus) : bus(bus) {}

    // 0 on failure. A fixed address takes exactly that range or nothing.
    uint32_t allocate(uint32_t size, uint32_t alignment, std::optional<uint32_t> fixedAddress = std::nullopt);
    bool free(uint32_t start);
    uint32_t freeSpace() const;
    std::optional<uint32_t> findBlock(uint32_t address) const;
    // The block holding an address (blocks never overlap), or null.
    const Block* blockHolding(uint32_t address) const;
    void reset();

    uint32_t cursor() const { return heapCursor; }
    const std::vector<Block>& blocks() const { return heapBlocks; }

private:
    std::optional<uint64_t> placeFrom(uint64_t candidate, uint64_t size, uint64_t alignment) const;
    bool overlapsAny(uint64_t start, uint64_t end) const;
    uint32_t take(uint32_t start, uint32_t size);

    IopBus& bus;
    std::vector<Block> heapBlocks;  // in the order they were made
    // End of the highest normal block ever made; frees never lower it.
    uint32_t heapCursor = 0;
};

}  // namespace vaxo::iop
