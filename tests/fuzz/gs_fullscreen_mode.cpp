// Fuzz target: the "FullscreenMode" setting's text. Whatever the bytes, the
// parser reads nothing past them and answers a mode or zeros.
#include "Renderers/Common/GSDevice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past the text is a
    // heap overflow the sanitizer sees.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size)
        std::memcpy(text.get(), data, size);
    uint32_t width = 1, height = 1;
    float rate = 1.0f;
    const bool ok = GSDevice::ParseFullscreenModeText(std::string_view(text.get(), size), &width, &height, &rate);
    if (!ok && (width != 0 || height != 0 || rate != 0.0f))
        std::abort();
    if (ok && std::string_view(text.get(), size).find('@') == std::string_view::npos)
        std::abort();
    return 0;
}
