/*
 * Splits a dump of GIF packets into records, each copied into its own vector, and stops at the
 * first malformed one with a message that gives the record's byte offset. The file reader loads
 * the whole file, runs the same parser and puts the path in front of its message.
 */
#include "GifDump.h"

#include "HostFile.h"
#include "LittleEndian.h"

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr uint32_t kQwordBytes = 16;

} // namespace

bool parseGifDump(const uint8_t* data, size_t size, std::vector<GifDumpPacket>& packets, std::string& error)
{
    packets.clear();
    size_t at = 0;
    while (at < size) {
        const auto fail = [&](const char* what) {
            packets.clear();
            error = std::string(what) + " at byte " + std::to_string(at);
            return false;
        };
        // This test must come first: the header reads and the later subtraction of kHeaderBytes
        // need 8 bytes left, and with fewer the subtraction would wrap.
        if (size - at < kHeaderBytes)
            return fail("a record header cut short");
        const uint32_t path = readLe32(data + at), bytes = readLe32(data + at + 4);
        if (path < 1 || path > 3)
            return fail("a GIF path other than 1 to 3");
        if (bytes % kQwordBytes != 0)
            return fail("a packet that is not whole quadwords");
        if (size - at - kHeaderBytes < bytes)
            return fail("a packet cut short");
        const uint8_t* begin = data + at + kHeaderBytes;
        packets.push_back({path, std::vector<uint8_t>(begin, begin + bytes)});
        // A record with 32 bytes of data moves on by 40. A size of 0 passes the tests and gives an
        // empty packet.
        at += kHeaderBytes + bytes;
    }
    return true;
}

bool readGifDumpFile(const char* path, std::vector<GifDumpPacket>& packets, std::string& error)
{
    const std::optional<std::vector<uint8_t>> bytes = HostFile::readAllBytes(path);
    if (!bytes) {
        packets.clear();
        error = std::string("cannot read ") + path;
        return false;
    }
    if (!parseGifDump(bytes->data(), bytes->size(), packets, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}
