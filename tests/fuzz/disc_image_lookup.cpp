// Fuzz target: a disc image file (any of the frame layouts) opened, its ISO
// 9660 directories walked by path and the files found read.
#include "disc/DiscImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kReadLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("disc-image", 0);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    std::string error;
    if (auto image = DiscImage::open("/proc/self/fd/" + std::to_string(fd), error)) {
        for (const char* path : {"", "cdrom0:\\DATA\\B.BIN;1", "A.BIN", "DATA", "data/b.bin/x", "/DATA//B.BIN"}) {
            DiscExtent extent;
            if (!image->lookupPath(path, extent))
                continue;
            std::vector<uint8_t> bytes(std::min<uint64_t>(extent.sizeBytes, kReadLimit));
            image->readFileBytes(extent, 0, bytes.data(), bytes.size());
        }
        std::vector<uint8_t> sectors(4 * kCdSectorBytes);
        image->readSectors(16, 4, sectors.data());
    }
    close(fd);
    return 0;
}
