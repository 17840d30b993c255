// One block of a DMA channel waiting for delivery: either bytes already
// gathered from a chain, or a span of guest memory read when it is delivered.
#pragma once

#include <cstdint>
#include <vector>

struct DmaChainRecord {
    bool scratchpad = false;  // the address is a scratchpad address
    uint32_t address = 0;
    uint32_t qwordCount = 0;
    std::vector<uint8_t> data;  // when non-empty, the block itself
};
