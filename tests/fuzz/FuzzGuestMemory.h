// Guest memory for the fuzz targets of the graphics data path: made once per
// process, with the GIF packets it hands on read at both ends, so that a
// packet with a wrong length shows under the sanitizers.
#pragma once

#include "PS2Memory.h"
#include "graphics/GraphicsHooks.h"

#include <cstdint>

namespace fuzz_support {

inline constexpr uint32_t kFuzzRamSize = 1u << 20;

inline volatile uint8_t sink;

inline void touch(const uint8_t* data, uint32_t size)
{
    if (size)
        sink = uint8_t(data[0] ^ data[size - 1]);
}

// kFuzzRamSize bytes of RDRAM; the GIF packet batch and hook lead to touch.
inline PS2Memory& guestMemory()
{
    static PS2Memory* memory = [] {
        auto* m = new PS2Memory();
        m->initialize(kFuzzRamSize);
        static GifPacketBatch batch;
        batch.setConsumer(touch);
        m->gifPacketBatch = &batch;
        setGifPacketHook([](uint32_t, const uint8_t* d, uint32_t n) { touch(d, n); });
        return m;
    }();
    return *memory;
}

}  // namespace fuzz_support
