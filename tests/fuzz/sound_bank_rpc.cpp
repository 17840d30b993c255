// The IOP sound bank: VAG images the game read registered at guest addresses,
// then the sound library's calls with send buffers from the input, as the
// RPC layer hands them over. Whatever the bytes, a call reads nothing past
// its buffer and a sample only comes from a registered image.
// Input: u16 image length n, u32 address, n image bytes, then calls of u16
// function, u8 send length m and m bytes.
#include "iop/LibSdService.h"
#include "stubs/IopSoundBank.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    uint16_t imageBytes;
    uint32_t address;
    std::memcpy(&imageBytes, data, 2);
    std::memcpy(&address, data + 2, 4);
    data += 6;
    size -= 6;
    imageBytes = uint16_t(std::min<size_t>(imageBytes, size));
    IopSoundBank bank;
    // A copy of exactly the image, so that reading past it is caught.
    const std::vector<uint8_t> image(data, data + imageBytes);
    bank.registerSample(image.data(), uint32_t(image.size()), address);
    if (bank.sampleCount() > 1 || (bank.sampleCount() == 1 && !bank.sampleAt(address)))
        std::abort();
    data += imageBytes;
    size -= imageBytes;
    while (size >= 3) {
        uint16_t function;
        std::memcpy(&function, data, 2);
        const size_t sendBytes = std::min<size_t>(data[2], size - 3);
        const std::vector<uint8_t> send(data + 3, data + 3 + sendBytes);
        bank.handleRpc(vaxo::iop::LibSdService::kLibSdServerId, function, send.empty() ? nullptr : send.data(),
                       uint32_t(send.size()), nullptr, 0);
        data += 3 + sendBytes;
        size -= 3 + sendBytes;
    }
    return 0;
}
