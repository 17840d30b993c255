/*
 * Carries out the IOP side's host requests with the runtime's own parts: EE and IOP memory, host
 * files, sound, memory cards, SIF commands and the log. EE copies go through eeRange, which turns
 * a guest range into one host pointer or null, in the RDRAM bound by the current BindingScope or
 * else the runtime's. enterGuestCall makes such a scope, which holds bindingMutex and puts the
 * former binding back when it ends, so nested scopes must end in reverse order. Open files live in
 * openFiles under number handles, guarded by fileMutex.
 */
#include "PS2IopHostAdapter.h"

#include "BeneathRoot.h"
#include "HostPaths.h"
#include "IopMemoryMap.h"
#include "PS2Runtime.h"
#include "disc/MemoryCards.h"
#include "stubs/GuestMemory.h"
#include "stubs/GuestPaths.h"
#include "stubs/IopSoundBank.h"
#include "stubs/Sif.h"
#include "stubs/SifRpc.h"

#include <fcntl.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace vaxo::iop {

namespace {

constexpr uint32_t kEeUncachedAccelBit = 0x40000000;

// From kRamMirrorBase up, bit 0x40000000 decides: set, as in 0xC0001000, it gives offset 0; clear,
// as in 0x80001000, it leaves the address to be masked like a low one.
uint32_t eeRamOffset(uint32_t address)
{
    if (address < guest_memory::kRamMirrorBase)
        return address & kRamWindowMask;
    return ((address & kEeUncachedAccelBit) ? 0 : address) & kRamWindowMask;
}

// Files the guest names (modules, the virtual disc's files) lie below one of
// the guest's folders: opened below it without following a link.
HostFd openBelowGuestFolders(const std::filesystem::path& path)
{
    const HostPaths& paths = getHostPaths();
    // The first folder that contains the path decides, even when the open fails there; an unset
    // folder is skipped.
    for (const std::filesystem::path* folder : {&paths.hostRoot, &paths.cdRoot, &paths.memcardRoot}) {
        std::filesystem::path relative;
        if (!folder->empty() && beneath::relativeBelow(*folder, path, relative))
            return beneath::openFile(*folder, path, O_RDONLY);
    }
    return beneath::openRegularFile(path);
}

}  // namespace

// The lock is taken before the old binding is read and kept as long as the scope lives, so another
// thread can't swap the context or RDRAM in the middle of a guest call.
PS2IopHostAdapter::BindingScope::BindingScope(PS2IopHostAdapter& adapter, R5900Context* context, uint8_t* rdram)
    : adapter(&adapter), lock(adapter.bindingMutex)
{
    savedContext = adapter.boundContext;
    savedRdram = adapter.boundRdram;
    savedSerial = adapter.currentSerial;
    scopeSerial = takeNumber(adapter.nextSerial);
    adapter.boundContext = context;
    adapter.boundRdram = rdram;
    adapter.currentSerial = scopeSerial;
}

// The lock moves along and the source loses its adapter, so only the new scope restores the
// binding.
PS2IopHostAdapter::BindingScope::BindingScope(BindingScope&& other) noexcept
    : adapter(std::exchange(other.adapter, nullptr)), lock(std::move(other.lock)), savedContext(other.savedContext),
      savedRdram(other.savedRdram), savedSerial(other.savedSerial), scopeSerial(other.scopeSerial)
{
}

PS2IopHostAdapter::BindingScope::~BindingScope()
{
    if (!adapter)
        return;
    // Runs before the lock member is destroyed, so the old binding is back before another thread
    // can enter.
    adapter->boundContext = savedContext;
    adapter->boundRdram = savedRdram;
    adapter->currentSerial = savedSerial;
}

PS2IopHostAdapter::BindingScope PS2IopHostAdapter::enterGuestCall(R5900Context* context, uint8_t* rdram)
{
    return BindingScope(*this, context, rdram);
}

PS2IopHostAdapter::~PS2IopHostAdapter()
{
    std::lock_guard lock(fileMutex);
    for (auto& [handle, file] : openFiles)
        std::fclose(file.stream);
    openFiles.clear();
}

// Neither serials nor handles are ever 0, also after the counter wraps.
uint64_t PS2IopHostAdapter::takeNumber(uint64_t& counter)
{
    // After the largest value the counter wraps to 0: that call gets 1 and the next 2. The
    // increment isn't atomic, so callers hold the mutex that guards their counter.
    uint64_t value = counter++;
    if (value == 0) {
        value = 1;
        counter = 2;
    }
    return value;
}

uint8_t* PS2IopHostAdapter::eeRange(uint32_t address, uint64_t size)
{
    uint8_t* base = boundRdram ? boundRdram : runtime.memory.rdram;
    // An empty range is tested as if it were one byte, so its address still has to map. 0xFFFFFFF0
    // with size 0x20 ends past 32 bits and gives null.
    const uint64_t last = uint64_t(address) + (size ? size - 1 : 0);
    if (last > std::numeric_limits<uint32_t>::max())
        return nullptr;
    auto map = [&](uint32_t a) -> uint8_t* {
        if (isScratchpadAddress(a)) {
            uint8_t* scratch = runtime.memory.scratchpad;
            return scratch ? scratch + scratchpadOffset(a) : nullptr;
        }
        // RAM under the console library's rule: addresses outside the RAM
        // windows reach offset 0, as eeRamOffset says.
        return resolveGuestSpan(base, a).data;
    };
    uint8_t* first = map(address);
    uint8_t* end = map(uint32_t(last));
    // Both ends must lie as far apart in host memory as in guest memory: a range of 16 bytes needs
    // end - first = 15. This refuses a range that starts in one memory and ends in another, or
    // that wraps around inside RAM.
    if (!first || !end || uint64_t(end - first) != last - address)
        return nullptr;
    return first;
}

// A null host buffer is only right for an empty copy.
bool PS2IopHostAdapter::readEeMemory(uint32_t address, void* destination, uint64_t size)
{
    // An empty copy still succeeds only if its address maps.
    const uint8_t* source = destination || !size ? eeRange(address, size) : nullptr;
    if (source && size)
        std::memcpy(destination, source, size);
    return source != nullptr;
}

bool PS2IopHostAdapter::writeEeMemory(uint32_t address, const void* source, uint64_t size)
{
    uint8_t* destination = source || !size ? eeRange(address, size) : nullptr;
    if (destination && size)
        std::memcpy(destination, source, size);
    return destination != nullptr;
}

bool PS2IopHostAdapter::clearEeMemory(uint32_t address, uint64_t size)
{
    uint8_t* destination = eeRange(address, size);
    if (!destination)
        return false;
    if (size)
        std::memset(destination, 0, size);
    return true;
}

bool PS2IopHostAdapter::translateEeAddress(uint32_t address, uint32_t& ramOffset)
{
    if (isScratchpadAddress(address)) {
        // Scratchpad memory has no RAM offset; every other address gets one.
        ramOffset = 0;
        return false;
    }
    ramOffset = eeRamOffset(address);
    return true;
}

bool PS2IopHostAdapter::readIopMemory(uint32_t address, void* destination, uint64_t size)
{
    // Tested before narrowing: a size of 0x100000004 would otherwise turn into a 4-byte copy.
    return size <= std::numeric_limits<uint32_t>::max() && runtime.readIopMemory(address, destination, uint32_t(size));
}

bool PS2IopHostAdapter::writeIopMemory(uint32_t address, const void* source, uint64_t size)
{
    return size <= std::numeric_limits<uint32_t>::max() && runtime.writeIopMemory(address, source, uint32_t(size));
}

bool PS2IopHostAdapter::clearIopMemory(uint32_t address, uint64_t size)
{
    return size <= std::numeric_limits<uint32_t>::max() && runtime.clearIopMemory(address, uint32_t(size));
}

bool PS2IopHostAdapter::translateIopAddress(uint32_t address, uint32_t& physical)
{
    const bool valid = runtime.isIopRangeValid(address, 0);
    physical = valid ? iopPhysical(address) : 0;
    return valid;
}

// The blocks come from the same two counters as the EE side's RPC records,
// so no block is handed out twice while both sides use them.
uint32_t PS2IopHostAdapter::allocateScratchBlock(int32_t kind)
{
    uint8_t* rdram = boundRdram ? boundRdram : runtime.memory.rdram;
    if (!rdram)
        return 0;
    // Kind 1 takes a small block, any other value kind 0. Without RDRAM the answer is 0.
    return takeRpcScratchBlock(rdram, kind == 1 ? kRpcSmallBlockKind : 0);
}

uint32_t PS2IopHostAdapter::allocateEeMemory(uint32_t size, uint32_t alignment)
{
    return runtime.allocateGuestRegion(size, alignment);
}

void PS2IopHostAdapter::freeEeMemory(uint32_t address) { runtime.freeGuestRegion(address); }

// Both ranges become host pointers, null when absent or not in EE memory.
void PS2IopHostAdapter::soundRequest(uint32_t serverId, uint32_t function, uint32_t sendAddress, uint32_t sendSize,
                                     uint32_t receiveAddress, uint32_t receiveSize)
{
    const uint8_t* send = sendAddress ? eeRange(sendAddress, sendSize) : nullptr;
    uint8_t* receive = receiveAddress ? eeRange(receiveAddress, receiveSize) : nullptr;
    // A range that didn't map goes on as null with size 0, so a length never comes without its
    // buffer.
    runtime.soundBank.handleRpc(serverId, function, send, send ? sendSize : 0, receive, receive ? receiveSize : 0);
}

std::string PS2IopHostAdapter::runtimePath(uint32_t kind)
{
    return hostPathForKind(int(kind)).string();
}

std::string PS2IopHostAdapter::hostPathFor(std::string_view guestPath)
{
    std::filesystem::path hostPath;
    // An empty string means no host path, which openHostFile answers with handle 0.
    return resolveHostFilePath(guestPath, currentHostPathRecord(), hostPath) ? hostPath.string() : std::string();
}

uint64_t PS2IopHostAdapter::openHostFile(std::string_view hostPath)
{
    // Only regular files: a folder opens as a stream on Linux, and a device
    // or pipe has no size to read by (nor may it block the IOP).
    if (hostPath.empty())
        return 0;
    HostFd file = openBelowGuestFolders(std::filesystem::path(hostPath));
    std::FILE* stream = file ? ::fdopen(file.get(), "rb") : nullptr;
    if (!stream)
        return 0;
    // From here the stream owns the descriptor, so HostFd has to let go or it would be closed
    // twice. Releasing before fdopen has succeeded would leave it open on failure.
    file.release();
    off_t size = -1;
    // Measured once at opening: hostFileSize answers this number even if the file grows later.
    if (fseeko(stream, 0, SEEK_END) == 0)
        size = ftello(stream);
    if (size < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        return 0;
    }
    std::lock_guard lock(fileMutex);
    const uint64_t handle = takeNumber(nextHandle);
    openFiles[handle] = {stream, uint64_t(size)};
    return handle;
}

bool PS2IopHostAdapter::hostFileSize(uint64_t handle, uint64_t& size)
{
    std::lock_guard lock(fileMutex);
    auto found = openFiles.find(handle);
    if (found == openFiles.end())
        return false;
    size = found->second.size;
    return true;
}

bool PS2IopHostAdapter::readHostFile(uint64_t handle, uint64_t offset, void* destination, uint64_t length,
                                     uint64_t& bytesRead)
{
    bytesRead = 0;
    if (!destination && length)
        return false;
    // Held through the seek and the read: the stream has one position, and closeHostFile can't
    // close it meanwhile.
    std::lock_guard lock(fileMutex);
    auto found = openFiles.find(handle);
    if (found == openFiles.end() || offset > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    std::FILE* stream = found->second.stream;
    if (fseeko(stream, off_t(offset), SEEK_SET) != 0)
        return false;
    bytesRead = length ? std::fread(destination, 1, length, stream) : 0;
    // A short read at the end of the file is no failure: 20 bytes asked for at offset 90 of 100
    // give 10 and true. After a real error the flag is cleared, or later short reads would count
    // as failed too.
    if (bytesRead < length && std::ferror(stream)) {
        std::clearerr(stream);
        return false;
    }
    return true;
}

void PS2IopHostAdapter::closeHostFile(uint64_t handle)
{
    std::FILE* stream = nullptr;
    {
        std::lock_guard lock(fileMutex);
        auto found = openFiles.find(handle);
        if (found == openFiles.end())
            return;
        stream = found->second.stream;
        // Once erased under the lock, the stream can't be found by another call, so it can be
        // closed outside the lock.
        openFiles.erase(found);
    }
    std::fclose(stream);
}

// Runs the card operation on a fresh context through the caller's RDRAM and
// answers the result it recorded, not the context's v0.
int32_t PS2IopHostAdapter::memoryCardRequest(const IopMcRequest& request)
{
    if (request.operation >= kMcRequestCount)
        return -1;
    // Word 0 is the operation; the five arguments follow in order.
    const std::array<int32_t, 6> words = {int32_t(request.operation), request.arguments[0], request.arguments[1],
                                          request.arguments[2], request.arguments[3], request.arguments[4]};
    return runMemoryCardRequest(words, boundRdram ? boundRdram : runtime.memory.rdram, &runtime);
}

bool PS2IopHostAdapter::isGuestFunction(uint32_t address) { return runtime.hasFunction(address); }

bool PS2IopHostAdapter::unsupportedRequest(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                           int32_t* result)
{
    if (result)
        *result = 0;
    return false;
}

// No IOP module sends SIF commands before the IOP's SIF library exists.
bool PS2IopHostAdapter::sendSifCommand(uint32_t commandId, const void* packet, uint32_t packetSize)
{
    if (!packet)
        return false;
    uint8_t* rdram = boundRdram ? boundRdram : runtime.memory.rdram;
    return ps2_stubs::dispatchSifCommand(rdram, &runtime, commandId, static_cast<const uint8_t*>(packet), packetSize);
}

void PS2IopHostAdapter::log(int level, std::string_view text)
{
    if (level == log_level::quiet)
        return;
    const char* tag = level == log_level::warning ? "[vaxoIOP:warning]"
                      : level == log_level::error ? "[vaxoIOP:error]"
                                                  : "[vaxoIOP]";
    // A string_view needn't end in a null byte, so its length is passed with it.
    std::fprintf(stderr, "%s %.*s\n", tag, int(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace vaxo::iop
