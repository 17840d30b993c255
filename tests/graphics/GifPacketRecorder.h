// The GIF packets a guest program's run hands on: on the GIF hook, with their
// path, and on the device side of the batch, which still feeds the runtime's
// GS device. The hooks run on the VIF1 worker when it runs, so what they
// record is kept under `mutex`, which further hooks of the run may share.
#pragma once

#include "PS2Runtime.h"
#include "graphics/GraphicsHooks.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace gif_record {

using Bytes = std::vector<uint8_t>;

struct Packet {
    uint32_t path;
    Bytes data;
    bool operator==(const Packet&) const = default;
};

// Made before the run; when it goes, the batch's packets go to the GS device
// alone again, as the runtime's own consumer sends them.
class GifPacketRecorder {
public:
    explicit GifPacketRecorder(PS2Runtime& runtime) : runtime(runtime)
    {
        runtime.gifPacketBatch.setConsumer([this](const uint8_t* d, uint32_t n) {
            std::lock_guard lock(mutex);
            device.emplace_back(d, d + n);
            this->runtime.gsDevice.processGifPacket(d, n);
        });
        setGifPacketHook([this](uint32_t path, const uint8_t* d, uint32_t n) {
            std::lock_guard lock(mutex);
            hooked.push_back({path, Bytes(d, d + n)});
        });
    }
    ~GifPacketRecorder()
    {
        setGifPacketHook(nullptr);
        runtime.gifPacketBatch.setConsumer(
            [&gs = runtime.gsDevice](const uint8_t* d, uint32_t n) { gs.processGifPacket(d, n); });
    }
    GifPacketRecorder(const GifPacketRecorder&) = delete;
    GifPacketRecorder& operator=(const GifPacketRecorder&) = delete;

    std::mutex mutex;
    std::vector<Packet> hooked;
    std::vector<Bytes> device;

private:
    PS2Runtime& runtime;
};

}  // namespace gif_record
