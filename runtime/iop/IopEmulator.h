// The IOP emulator's front: the EE side's view of the emulated I/O processor.
// It loads IRX modules, advances IOP time, and gives bounds-checked access to
// IOP memory and the IOP heap. Everything runs on the calling thread.
#pragma once

#include "IopSifRecords.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vaxo::iop {

class IopHost;

namespace detail {

// How library handlers run IOP guest functions as nested calls.
class IopGuestExecutor {
public:
    static constexpr uint32_t kDefaultBudget = 2000000;
    static constexpr uint32_t kHandlerBudget = 100000;

    virtual ~IopGuestExecutor() = default;
    virtual uint32_t callGuest(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t gp) = 0;
    virtual uint32_t callGuestWithBudget(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                         uint32_t gp, uint32_t budget) = 0;
};

class IopEmulator {
public:
    class Impl;

    static std::unique_ptr<IopEmulator> create(IopHost& host);
    ~IopEmulator();

    void reset();
    IopModuleLoadResult loadModule(std::string_view path, const uint8_t* arguments, uint32_t argumentLength);
    void runCycles(uint64_t cycles);
    // IOP cycles that pass with nothing running, waking or firing.
    uint64_t quietCycles() const;
    // The runtime's device feed: EE cycles become IOP cycles, eight to one,
    // and the EE cycles short of a whole one wait here for the next feed.
    void advanceEeCycles(uint64_t eeCycles);
    uint64_t eeCycleRemainder() const;
    IopRpcReply callRpc(IopRpcRequest& request);
    bool hasRpcServer(uint32_t sid);
    void onSifDma(const SifDmaNotice& notice);

    bool readMemory(uint32_t address, void* destination, uint32_t length);
    bool writeMemory(uint32_t address, const void* source, uint32_t length);
    bool clearMemory(uint32_t address, uint32_t length);
    bool isValidRange(uint32_t address, uint32_t length);
    uint32_t allocateHeap(uint32_t size, uint32_t alignment);
    bool freeHeap(uint32_t start);

    Impl& internals() { return *impl; }

private:
    explicit IopEmulator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

}  // namespace detail
}  // namespace vaxo::iop
