// GIF streams into the GS state: any bytes as 16-byte units on a path chosen
// by the first byte, cut where the second byte's generator says, with
// flushes and readbacks between the chunks.
#include "FuzzGifChunks.h"
#include "Renderers/Common/GSRenderer.h"

#include <cstddef>
#include <cstdint>

namespace {

class NullRenderer final : public GSRenderer {
public:
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override { draws++; }
    uint64_t draws = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullRenderer* gs = new NullRenderer;
    fuzz_support::FeedGifChunks(*gs, data, size, [](std::mt19937&) {});
    return 0;
}
