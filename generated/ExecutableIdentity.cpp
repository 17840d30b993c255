#include "ExecutableIdentity.h"

#include <zlib.h>

void ExecutableIdentityBuilder::addCodeSegment(uint32_t vaddr, std::span<const uint8_t> fileBytes)
{
    // Address and size are part of the identity: the same bytes loaded
    // elsewhere are other code.
    const uint32_t size = uint32_t(fileBytes.size());
    const uint8_t header[8] = {uint8_t(vaddr),        uint8_t(vaddr >> 8), uint8_t(vaddr >> 16),
                               uint8_t(vaddr >> 24),  uint8_t(size),       uint8_t(size >> 8),
                               uint8_t(size >> 16),   uint8_t(size >> 24)};
    crc_ = crc32(crc_, header, sizeof header);
    if (!fileBytes.empty())
        crc_ = crc32(crc_, fileBytes.data(), uInt(fileBytes.size()));
}
