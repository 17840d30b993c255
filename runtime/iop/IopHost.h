// Everything the IOP side may ask of the EE runtime: EE and IOP memory,
// scratch blocks and EE heap memory, host paths and read-only host files,
// the sound bank, the memory cards, SIF commands towards the EE, and logging.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaxo::iop {

// A memory-card call: the operation index and the words that become
// $a0-$a3 and $t0 of the handler.
struct IopMcRequest {
    uint32_t operation = 0;
    int32_t arguments[5] = {};
};

// Log levels: 0 dropped, 1 plain, 2 warning, 3 error.
namespace log_level {
inline constexpr int quiet = 0, info = 1, warning = 2, error = 3;
}

class IopHost {
public:
    virtual ~IopHost() = default;
    virtual bool readEeMemory(uint32_t address, void* destination, uint64_t size) = 0;
    virtual bool writeEeMemory(uint32_t address, const void* source, uint64_t size) = 0;
    virtual bool clearEeMemory(uint32_t address, uint64_t size) = 0;
    virtual bool translateEeAddress(uint32_t address, uint32_t& ramOffset) = 0;
    virtual bool readIopMemory(uint32_t address, void* destination, uint64_t size) = 0;
    virtual bool writeIopMemory(uint32_t address, const void* source, uint64_t size) = 0;
    virtual bool clearIopMemory(uint32_t address, uint64_t size) = 0;
    virtual bool translateIopAddress(uint32_t address, uint32_t& physical) = 0;
    virtual uint32_t allocateScratchBlock(int32_t kind) = 0;
    virtual uint32_t allocateEeMemory(uint32_t size, uint32_t alignment) = 0;
    virtual void freeEeMemory(uint32_t address) = 0;
    virtual void soundRequest(uint32_t serverId, uint32_t function, uint32_t sendAddress, uint32_t sendSize,
                              uint32_t receiveAddress, uint32_t receiveSize) = 0;
    virtual std::string runtimePath(uint32_t kind) = 0;
    virtual std::string hostPathFor(std::string_view guestPath) = 0;
    virtual uint64_t openHostFile(std::string_view hostPath) = 0;
    virtual bool hostFileSize(uint64_t handle, uint64_t& size) = 0;
    virtual bool readHostFile(uint64_t handle, uint64_t offset, void* destination, uint64_t length,
                              uint64_t& bytesRead) = 0;
    virtual void closeHostFile(uint64_t handle) = 0;
    virtual int32_t memoryCardRequest(const IopMcRequest& request) = 0;
    virtual bool isGuestFunction(uint32_t address) = 0;
    virtual bool unsupportedRequest(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                                    int32_t* result) = 0;
    virtual bool sendSifCommand(uint32_t commandId, const void* packet, uint32_t packetSize) = 0;
    virtual void log(int level, std::string_view text) = 0;
};

}  // namespace vaxo::iop
