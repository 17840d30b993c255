/*
 * Forwards each free function to one process-wide bridge object, so that callers hold no pointer
 * of their own. The bridge is looked up afresh on each call, which lets a swap through
 * installGsBridge take effect from the next one. With an empty slot, open reports an error, the
 * two memory reads fill the caller's buffer with zeros, and the statistics calls hand back empty
 * structures.
 */
#include "KelvaneGs.h"

#include <cstring>
#include <utility>

namespace kelvanegs {

namespace {
// A function-local static is built at first use, so installing a bridge does not depend on the
// order in which files initialise their globals.
std::unique_ptr<GsBridge>& slot()
{
    static std::unique_ptr<GsBridge> bridge;
    return bridge;
}
} // namespace

// Ownership moves both ways. If the caller drops the result, the old bridge is destroyed there,
// when the slot already holds the new one.
std::unique_ptr<GsBridge> installGsBridge(std::unique_ptr<GsBridge> bridge)
{
    return std::exchange(slot(), std::move(bridge));
}

// The pointer is borrowed: it lasts only as long as the installed bridge does, so fetch it again
// rather than keep it.
GsBridge* installedGsBridge() { return slot().get(); }

bool open(const NativeWindow& window, const Settings& settings, std::string& error)
{
    if (GsBridge* b = installedGsBridge())
        return b->open(window, settings, error);
    error = "no GS renderer is built in";
    return false;
}

void close()
{
    if (GsBridge* b = installedGsBridge())
        b->close();
}

std::string rendererName()
{
    GsBridge* b = installedGsBridge();
    return b ? b->rendererName() : std::string("none");
}

void transferGif(int path, const std::uint8_t* data, std::uint32_t quadwords)
{
    // An empty transfer ends here, so no bridge is handed a count of zero through this call.
    if (quadwords == 0)
        return;
    if (GsBridge* b = installedGsBridge())
        b->transferGif(path, data, quadwords);
}

void vsync(const std::uint8_t* privileged)
{
    if (GsBridge* b = installedGsBridge())
        b->vsync(privileged);
}

void readLocalMemory(std::uint8_t* buffer, std::uint32_t quadwords)
{
    // A quadword is 16 bytes. The count is widened before the multiplication, since 0x10000000
    // quadwords times 16 would wrap to 0 in 32 bits.
    if (GsBridge* b = installedGsBridge())
        b->readLocalMemory(buffer, quadwords);
    else if (buffer)
        std::memset(buffer, 0, std::size_t(quadwords) * 16);
}

bool copyDepth()
{
    GsBridge* b = installedGsBridge();
    return b && b->copyDepth();
}

void noteDepthBuffer()
{
    if (GsBridge* b = installedGsBridge())
        b->noteDepthBuffer();
}

void collectDepthCopies()
{
    if (GsBridge* b = installedGsBridge())
        b->collectDepthCopies();
}

void readDepth(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
               std::uint64_t trxreg)
{
    if (GsBridge* b = installedGsBridge())
        b->readDepth(destination, bytes, bitbltbuf, trxpos, trxreg);
    else if (destination)
        std::memset(destination, 0, bytes);
}

void resizeWindow(int width, int height, double scale)
{
    if (GsBridge* b = installedGsBridge())
        b->resizeWindow(width, height, scale);
}

bool readFramebuffer(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height)
{
    GsBridge* b = installedGsBridge();
    return b && b->readFramebuffer(rgba, width, height);
}

void takeStatistics(Statistics& statistics)
{
    // Cleared first, so a caller that reuses its structure does not see old figures when no bridge
    // is installed.
    statistics = {};
    if (GsBridge* b = installedGsBridge())
        b->takeStatistics(statistics);
}

void textureMemoryStatistics(TextureMemory& memory)
{
    memory = {};
    if (GsBridge* b = installedGsBridge())
        b->textureMemoryStatistics(memory);
}

bool readDisplayPicture(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height)
{
    GsBridge* b = installedGsBridge();
    return b && b->readDisplayPicture(rgba, width, height);
}

std::int64_t lastVsyncDrawNs()
{
    GsBridge* b = installedGsBridge();
    return b ? b->lastVsyncDrawNs() : 0;
}

void idle()
{
    if (GsBridge* b = installedGsBridge())
        b->idle();
}

} // namespace kelvanegs
