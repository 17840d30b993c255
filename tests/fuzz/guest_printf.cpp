// The guest printf formatter: a format string and a guest va_list whose words
// (numbers and pointers alike) come from the input.
#include "PS2Runtime.h"
#include "stubs/GuestFormat.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kVaListAddress = 0x100000;
constexpr size_t kMaxArgumentBytes = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PS2Runtime* runtime = [] {
        auto* r = new PS2Runtime();
        r->memory.initialize(kDefaultRamSize);
        return r;
    }();
    // Input: the format up to the first NUL, then the va_list's bytes.
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t formatSize = nul ? size_t(nul - data) : size;
    const std::string format(reinterpret_cast<const char*>(data), formatSize);
    const size_t rest = nul ? size - formatSize - 1 : 0;
    uint8_t* rdram = runtime->memory.rdram;
    std::memset(rdram + kVaListAddress, 0, kMaxArgumentBytes);
    if (rest != 0)
        std::memcpy(rdram + kVaListAddress, nul + 1, rest < kMaxArgumentBytes ? rest : kMaxArgumentBytes);
    (void)formatGuestVarargs(rdram, runtime, format, kVaListAddress);
    return 0;
}
