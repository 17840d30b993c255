// The GIF path identifiers and the batching stage in front of the runtime GS
// device: packets of the three paths that arrive together are delivered with
// PATH1 and PATH2 ahead of pending PATH3 packets.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

enum class GifPathId : uint32_t {
    PATH1 = 1,  // VU1 XGKICK
    PATH2 = 2,  // VIF1 DIRECT and DIRECTHL
    PATH3 = 3,  // GIF DMA
};

class GifPacketBatch {
public:
    using Consumer = std::function<void(const uint8_t* data, uint32_t size)>;

    void setConsumer(Consumer consumer) { consumer_ = std::move(consumer); }

    void append(uint32_t path, const uint8_t* data, uint32_t size, bool directHl);
    // Delivers the pending packets in batch order (below) and empties the batch.
    void flush();

private:
    struct Record {
        uint8_t path;
        uint8_t directHl;  // a PATH2 packet of DIRECTHL
        uint8_t image;     // a PATH3 packet whose first tag is IMAGE
        std::vector<uint8_t> data;
    };

    Consumer consumer_;
    std::vector<Record> pending_;
    std::vector<uint32_t> order_;
};
