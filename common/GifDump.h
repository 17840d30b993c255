// The host's GIF packet dump of a frame ("gif_%06llu.bin", written by the
// display trace): records of u32 path, u32 size and the packet's bytes,
// little-endian, read back for replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifDumpPacket {
    uint32_t path;
    std::vector<uint8_t> data;
};

// False with a message (packets then empty) for a record cut short, a path
// other than 1 to 3 or a size that is not whole quadwords.
bool parseGifDump(const uint8_t* data, size_t size, std::vector<GifDumpPacket>& packets, std::string& error);
bool readGifDumpFile(const char* path, std::vector<GifDumpPacket>& packets, std::string& error);
