// Module loads: the IRX file through the host, placed and relocated by
// loadIrxElf, its start routine run as a nested guest call, and the record.
#include "IopEmulatorImpl.h"
#include "IopHost.h"
#include "IopLogText.h"
#include "IrxImage.h"

#include <optional>

namespace vaxo::iop::detail {

namespace {

// 64 MiB, tested before the buffer is allocated, so a huge reported size never reaches the vector.
constexpr uint64_t kMaximumIrxBytes = 0x4000000;
constexpr uint32_t kArgumentAlignment = 16;

// Cuts after the last slash, backslash or colon: "host0:drivers/pad.irx" gives "pad.irx". A path
// with no separator comes back whole, and one that ends in a separator gives an empty name.
std::string lastComponent(std::string_view path)
{
    const size_t cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

// A path the host refuses to map (one that climbs out of its folder) is not
// opened at all: taken as given it would name a file of the working folder.
std::optional<std::vector<uint8_t>> readIrxFile(IopHost& host, std::string_view path)
{
    const std::string hostPath = host.hostPathFor(path);
    if (hostPath.empty())
        return std::nullopt;
    const uint64_t handle = host.openHostFile(hostPath);
    if (handle == 0)
        return std::nullopt;
    uint64_t size = 0;
    if (!host.hostFileSize(handle, size) || size == 0 || size > kMaximumIrxBytes) {
        host.closeHostFile(handle);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size);
    uint64_t got = 0;
    const bool ok = host.readHostFile(handle, 0, bytes.data(), size, got);
    // Closed before the result is judged, so a failed or short read leaves no handle open.
    host.closeHostFile(handle);
    if (!ok || got != size)
        return std::nullopt;
    return bytes;
}

// A file that cannot be read gives -1 for both the id and the start result, and uses up neither a
// module id nor arena space.
IopModuleLoadResult IopEmulator::Impl::loadModule(std::string_view path, const uint8_t* arguments,
                                                  uint32_t argumentLength)
{
    std::optional<std::vector<uint8_t>> image = readIrxFile(host, path);
    if (!image) {
        host.log(log_level::quiet, "[IOP] failed to open IRX '" + std::string(path) + "'");
        return {true, -1, -1};
    }
    return loadModuleImage(path, *image, arguments, argumentLength);
}

IopModuleLoadResult IopEmulator::Impl::loadModuleImage(std::string_view path, const std::vector<uint8_t>& image,
                                                       const uint8_t* arguments, uint32_t argumentLength)
{
    IopModuleLoadResult result{true, -1, -1};
    const IrxLoadResult placed = loadIrxElf(image.data(), image.size(), bus, arenaCursor);
    // Taken over before the status is looked at, so the cursor follows what the loader reports on
    // failure too.
    arenaCursor = placed.newCursor;
    switch (placed.status) {
    case IrxLoadStatus::ArenaExhausted: host.log(log_level::error, "[IOP] module arena exhausted"); return result;
    case IrxLoadStatus::NotMipsElf: host.log(log_level::error, "[IOP] rejected invalid/non-MIPS IRX ELF"); return result;
    case IrxLoadStatus::OutOfBounds: return result;
    case IrxLoadStatus::Loaded: break;
    }
    // Not fatal: the start routine still runs and the module is still recorded.
    if (!placed.allRelocationsApplied)
        host.log(log_level::warning, "[IOP] one or more IRX relocations were unsupported");

    // Taken before the start routine runs, while the record is entered only after it returns.
    // During the start the module is therefore not yet in modules, and a load nested inside it
    // would get a higher id.
    const int32_t id = nextModuleId++;
    uint32_t argumentAddress = 0;
    if (arguments && argumentLength != 0) {
        // The extra byte holds a 0 after the arguments, which argumentLength does not count.
        argumentAddress = bus.heap().allocate(argumentLength + 1, kArgumentAlignment);
        if (argumentAddress) {
            const uint8_t terminator = 0;
            bus.writeBlock(argumentAddress, arguments, argumentLength);
            bus.writeBlock(argumentAddress + argumentLength, &terminator, 1);
            // Moves a DMA completion pending on the bus into the interrupt queue, where the run
            // loop looks for due work.
            scheduleDmaInterrupt();
        }
    }
    // The start routine gets the argument length in a0 and the address in a1, and its $v0 is the
    // start result.
    const int32_t started =
        int32_t(execute(placed.entry, argumentLength, argumentAddress, 0, 0, placed.gp, kDefaultBudget));
    // The block lives only as long as the start routine's call, so a module that needs its
    // arguments later must have copied them.
    if (argumentAddress)
        bus.heap().free(argumentAddress);

    IopModuleRecord record;
    record.id = id;
    record.path = std::string(path);
    record.name = lastComponent(path);
    record.base = placed.base;
    record.size = placed.size;
    record.entry = placed.entry;
    record.gp = placed.gp;
    // Clearing bit 1 maps both 0 and 2 to 0, while 1 stays 1 and -1 stays nonzero. A module that
    // is not resident keeps its record and its id all the same.
    record.resident = (uint32_t(started) & ~2u) == 0;
    modules[id] = std::move(record);

    host.log(log_level::info, "[IOP] loaded IRX id=" + std::to_string(id) + " entry=0x" + lowerHex(placed.entry) +
                                  " base=0x" + lowerHex(placed.base) + " start=" + std::to_string(started));
    return {true, id, started};
}

}  // namespace vaxo::iop::detail
