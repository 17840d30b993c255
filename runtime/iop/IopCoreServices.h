// The EE side's single door into the I/O processor: owns the host adapter,
// the IOP emulator and the high-level services, and routes module loads, SIF
// RPC calls and SIF DMA notices to them. Installed in the runtime as its
// IopSide.
#pragma once

#include "IopEmulator.h"
#include "IopModuleRegistry.h"
#include "IopService.h"
#include "core/IopSide.h"
#include "PS2IopHostAdapter.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class PS2Runtime;

namespace vaxo::iop {

inline constexpr size_t kMaximumOutcomeMessages = 32;

class IopCoreServices : public IopSide {
public:
    explicit IopCoreServices(PS2Runtime& runtime);
    ~IopCoreServices() override;

    // A null service is ignored; the core services own it from here on.
    void registerService(std::unique_ptr<IopService> service);

    uint32_t preDispatchRpc(const RpcArgumentCandidates& request);

    // IopSide.
    void reset() override;
    void advanceEeCycles(uint64_t eeCycles) override { emulator->advanceEeCycles(eeCycles); }
    uint64_t eeCycleRemainder() const override { return emulator->eeCycleRemainder(); }
    uint64_t quietCycles() const override { return emulator->quietCycles(); }
    uint32_t allocHeap(uint32_t size, uint32_t alignment) override { return emulator->allocateHeap(size, alignment); }
    bool freeHeap(uint32_t address) override { return emulator->freeHeap(address); }
    bool readMemory(uint32_t address, void* destination, uint32_t length) override
    {
        return emulator->readMemory(address, destination, length);
    }
    bool writeMemory(uint32_t address, const void* source, uint32_t length) override
    {
        return emulator->writeMemory(address, source, length);
    }
    bool clearMemory(uint32_t address, uint32_t length) override { return emulator->clearMemory(address, length); }
    bool isRangeValid(uint32_t address, uint32_t length) override { return emulator->isValidRange(address, length); }
    IopModuleLoadResult loadModule(std::string_view path, const uint8_t* arguments, uint32_t argumentLength) override;
    uint32_t queryServices(const RpcArgumentCandidates& candidates) override { return preDispatchRpc(candidates); }
    bool hasRpcServer(uint32_t sid) override;
    IopRpcReply callRpc(uint8_t* rdram, R5900Context& caller, IopRpcRequest& request) override;
    void notifySifDma(uint8_t* rdram, const SifDmaNotice& notice) override;

    PS2IopHostAdapter& host() { return *adapter; }
    detail::IopEmulator& iopEmulator() { return *emulator; }
    const IopModuleRegistry& moduleRegistry() const { return registry; }
    const std::vector<std::string>& loadOutcomes() const { return outcomeMessages; }
    const std::string& serverIdConflict() const { return errorText; }

private:
    // The routing itself, inside the adapter binding the IopSide entries make.
    IopModuleLoadResult routeModuleLoad(std::string_view path, const uint8_t* arguments, int32_t argumentLength);
    IopRpcReply routeRpc(IopRpcRequest& request);
    void routeSifDma(const SifDmaNotice& notice);

    bool isActive(const IopService& service) const;
    void collectProviderNames();
    void rebuildSidMap();
    void recordLoadOutcome(std::string_view path, bool fallback);

    PS2Runtime& runtime;
    std::unique_ptr<PS2IopHostAdapter> adapter;
    std::vector<std::unique_ptr<IopService>> services;
    std::unordered_map<uint32_t, IopService*> sidMap;
    std::vector<std::string> outcomeMessages;
    std::set<std::string> reportedModules;
    std::string errorText;
    std::string reportedConflict;  // the conflict last logged, so each is logged once
    IopModuleRegistry registry;
    std::unique_ptr<detail::IopEmulator> emulator;
};

}  // namespace vaxo::iop
