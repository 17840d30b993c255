// Fuzz target: the bridge's parse of "ly1_shaders_d3d11.bin". Input: the file
// image. A valid image gives no more selectors than it holds, each naming a
// configuration, and the rebuilt file parses to the same lists.
#include "GsCacheFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto list = kelvanegs::parseShaderListD3D11(data, size);
    if (!list)
        return 0;
    if (size < 20 || list->vertex.size() > (size - 20) / 4 ||
        list->pixel.size() > (size - 20) / kelvanegs::kPixelSelectorBytes)
        std::abort();
    for (const kelvanegs::PixelSelector& p : list->pixel)
        if (!kelvanegs::pixelSelectorInUse(p.data()))
            std::abort();
    const std::vector<uint32_t> vertex(list->vertex.begin(), list->vertex.end());
    const std::vector<uint8_t> rebuilt = kelvanegs::buildShaderListD3D11(vertex, list->pixel);
    const auto again = kelvanegs::parseShaderListD3D11(rebuilt.data(), rebuilt.size());
    if (!again || again->vertex != list->vertex || again->pixel != list->pixel)
        std::abort();
    return 0;
}
