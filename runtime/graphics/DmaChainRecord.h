// One block of a DMA channel waiting for delivery: either bytes already
// gathered from a chain, or a span of guest memory read when it is delivered.
#pragma once

#include <cstdint>
#include <vector>

// What one transfer moves at most before it stops between tags with its
// channel running and goes on at the next V-blank: more than any frame's
// chain carries, and little enough that a bad guest chain (4,096 refs of 1 MiB
// each, or an MFIFO ring of them) neither fills memory nor holds the program
// for seconds in one store.
inline constexpr uint64_t kDmaSliceBytes = uint64_t(64) << 20;

// A slice that has gathered some data is full when the next tag's bytes would
// pass its bound; that tag then starts the next slice.
inline constexpr bool dmaSliceFull(uint64_t gathered, uint64_t nextBytes)
{
    return gathered && gathered + nextBytes > kDmaSliceBytes;
}

struct DmaChainRecord {
    bool scratchpad = false;  // the address is a scratchpad address
    uint32_t address = 0;
    uint32_t qwordCount = 0;
    std::vector<uint8_t> data;  // when non-empty, the block itself
};
