// A command buffer as the game's RPC sends it: any bytes must be walked within
// the buffer, each payload lying wholly inside it, and run by the engine.
#include "SynthEngine.h"
#include "SynthService.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so reading past it is caught by the sanitizers.
    std::vector<std::uint8_t> buffer(data, data + size);
    static lyr::SynthEngine engine;
    std::uint64_t previousEnd = 0;
    lyr::walkSynthCommandBuffer(buffer.data(), buffer.size(),
                                [&](std::uint32_t code, std::int32_t length, const std::uint8_t* payload) {
                                    const std::uint64_t offset = std::uint64_t(payload - buffer.data());
                                    if (length < 0 || offset < previousEnd + 8 || offset + std::uint64_t(length) > size)
                                        std::abort();
                                    previousEnd = offset + std::uint64_t(length);
                                    engine.runCommands(code, payload, std::size_t(length));
                                });
    std::vector<float> out(2 * lyr::SynthEngine::kFramesPerControlStep);
    engine.tick(out.data(), lyr::SynthEngine::kFramesPerControlStep);
    return 0;
}
