// The seam between the runtime and the I/O processor side. The runtime holds
// at most one IopSide and forwards its IOP operations to it; without one every
// operation gives the "no IOP services" answer (0, false, an all-zero reply, a
// failed load). The IOP subsystem installs its core services here; tests
// install fakes. Every member runs on the GameThread.
#pragma once

#include "IopSifRecords.h"
#include "R5900Context.h"

#include <cstdint>
#include <string_view>

class IopSide {
public:
    virtual ~IopSide() = default;

    // Core services and memory; the defaults are the no-services answers.
    virtual void reset() {}
    // EE cycles pass: the side runs the IOP for each whole IOP cycle and keeps
    // the rest, which eeCycleRemainder reports, for the next call.
    virtual void advanceEeCycles(uint64_t /*eeCycles*/) {}
    virtual uint64_t eeCycleRemainder() const { return 0; }
    // IOP cycles that can be advanced at once with the outcome of advancing
    // them piecewise, because nothing runs, wakes or fires before their end;
    // 0 when the side cannot tell.
    virtual uint64_t quietCycles() const { return 0; }
    virtual uint32_t allocHeap(uint32_t /*size*/, uint32_t /*alignment*/) { return 0; }
    virtual bool freeHeap(uint32_t /*address*/) { return false; }
    virtual bool readMemory(uint32_t /*address*/, void* /*destination*/, uint32_t /*length*/) { return false; }
    virtual bool writeMemory(uint32_t /*address*/, const void* /*source*/, uint32_t /*length*/) { return false; }
    virtual bool clearMemory(uint32_t /*address*/, uint32_t /*length*/) { return false; }
    virtual bool isRangeValid(uint32_t /*address*/, uint32_t /*length*/) { return false; }

    // SIF traffic from the EE side.
    virtual IopModuleLoadResult loadModule(std::string_view /*path*/, const uint8_t* /*arguments*/,
                                           uint32_t /*argumentLength*/)
    {
        return {};
    }
    // The first non-zero answer of a service, 0 when none claims the call.
    virtual uint32_t queryServices(const RpcArgumentCandidates& /*candidates*/) { return 0; }
    virtual bool hasRpcServer(uint32_t /*sid*/) { return false; }
    virtual IopRpcReply callRpc(uint8_t* /*rdram*/, R5900Context& /*caller*/, IopRpcRequest& /*request*/)
    {
        return {};
    }
    virtual void notifySifDma(uint8_t* /*rdram*/, const SifDmaNotice& /*notice*/) {}
};
