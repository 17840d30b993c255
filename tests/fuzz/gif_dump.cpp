// A frame's GIF packet dump through parseGifDump: it either fails with a
// message and no packets, or its packets written back as records are the
// input itself.
#include "GifDump.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<GifDumpPacket> packets;
    std::string error;
    if (!parseGifDump(data, size, packets, error)) {
        if (error.empty() || !packets.empty())
            std::abort();
        return 0;
    }
    std::vector<uint8_t> written;
    for (const GifDumpPacket& p : packets) {
        if (p.path < 1 || p.path > 3 || p.data.size() % 16 != 0)
            std::abort();
        const uint32_t header[2] = {p.path, static_cast<uint32_t>(p.data.size())};
        const auto* h = reinterpret_cast<const uint8_t*>(header);
        written.insert(written.end(), h, h + sizeof(header));
        written.insert(written.end(), p.data.begin(), p.data.end());
    }
    if (written.size() != size || (size != 0 && std::memcmp(written.data(), data, size) != 0))
        std::abort();
    return 0;
}
