// The runtime's IOP host: the IOP side's way to EE memory, host files and the
// rest of the runtime. It also carries the binding: while the EE side runs an
// IOP operation for a guest call, that caller's context and RDRAM are bound
// here under a recursive mutex, so IOP-side EE accesses go through the
// caller's RDRAM and no second EE thread enters the IOP meanwhile.
#pragma once

#include "IopHost.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

class PS2Runtime;
struct R5900Context;

namespace vaxo::iop {

class PS2IopHostAdapter : public IopHost {
public:
    // Ends its binding when it goes out of scope; scopes nest, each restoring
    // exactly what it found.
    class BindingScope {
    public:
        BindingScope(BindingScope&& other) noexcept;
        BindingScope(const BindingScope&) = delete;
        BindingScope& operator=(const BindingScope&) = delete;
        BindingScope& operator=(BindingScope&&) = delete;
        ~BindingScope();
        uint64_t serial() const { return scopeSerial; }

    private:
        friend class PS2IopHostAdapter;
        BindingScope(PS2IopHostAdapter& adapter, R5900Context* context, uint8_t* rdram);

        PS2IopHostAdapter* adapter;
        std::unique_lock<std::recursive_mutex> lock;
        R5900Context* savedContext = nullptr;
        uint8_t* savedRdram = nullptr;
        uint64_t savedSerial = 0;
        uint64_t scopeSerial = 0;
    };

    explicit PS2IopHostAdapter(PS2Runtime& runtime) : runtime(runtime) {}
    ~PS2IopHostAdapter() override;

    BindingScope enterGuestCall(R5900Context* context, uint8_t* rdram);

    R5900Context* boundGuestContext() const { return boundContext; }
    uint8_t* boundGuestRdram() const { return boundRdram; }
    uint64_t boundSerial() const { return currentSerial; }

    bool readEeMemory(uint32_t address, void* destination, uint64_t size) override;
    bool writeEeMemory(uint32_t address, const void* source, uint64_t size) override;
    bool clearEeMemory(uint32_t address, uint64_t size) override;
    bool translateEeAddress(uint32_t address, uint32_t& ramOffset) override;
    bool readIopMemory(uint32_t address, void* destination, uint64_t size) override;
    bool writeIopMemory(uint32_t address, const void* source, uint64_t size) override;
    bool clearIopMemory(uint32_t address, uint64_t size) override;
    bool translateIopAddress(uint32_t address, uint32_t& physical) override;
    uint32_t allocateScratchBlock(int32_t kind) override;
    uint32_t allocateEeMemory(uint32_t size, uint32_t alignment) override;
    void freeEeMemory(uint32_t address) override;
    void soundRequest(uint32_t serverId, uint32_t function, uint32_t sendAddress, uint32_t sendSize,
                      uint32_t receiveAddress, uint32_t receiveSize) override;
    std::string runtimePath(uint32_t kind) override;
    std::string hostPathFor(std::string_view guestPath) override;
    uint64_t openHostFile(std::string_view hostPath) override;
    bool hostFileSize(uint64_t handle, uint64_t& size) override;
    bool readHostFile(uint64_t handle, uint64_t offset, void* destination, uint64_t length,
                      uint64_t& bytesRead) override;
    void closeHostFile(uint64_t handle) override;
    int32_t memoryCardRequest(const IopMcRequest& request) override;
    bool isGuestFunction(uint32_t address) override;
    bool unsupportedRequest(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                            int32_t* result) override;
    bool sendSifCommand(uint32_t commandId, const void* packet, uint32_t packetSize) override;
    void log(int level, std::string_view text) override;

private:
    struct OpenFile {
        std::FILE* stream = nullptr;
        uint64_t size = 0;
    };

    // The host bytes of an EE range, or null when it leaves RAM or the scratchpad.
    uint8_t* eeRange(uint32_t address, uint64_t size);
    static uint64_t takeNumber(uint64_t& counter);

    PS2Runtime& runtime;
    std::recursive_mutex bindingMutex;
    R5900Context* boundContext = nullptr;
    uint8_t* boundRdram = nullptr;
    uint64_t currentSerial = 0;
    uint64_t nextSerial = 1;
    std::mutex fileMutex;
    std::unordered_map<uint64_t, OpenFile> openFiles;
    uint64_t nextHandle = 1;
};

}  // namespace vaxo::iop
