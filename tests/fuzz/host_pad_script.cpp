// The pad script of LY1_SCRIPT: any text gives entries, never a crash.
#include "HostScript.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto entries = kelvanegs::parsePadScript(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const kelvanegs::ScriptEntry& e : entries) {
        if (kelvanegs::scriptCovers(e, e.firstFrame) && e.endFrame <= e.firstFrame)
            __builtin_trap();
    }
    return 0;
}
