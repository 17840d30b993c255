// The records that cross between the EE side's SIF stubs and the IOP side:
// what a SIF DMA copy announces, what an RPC call offers and asks, what the
// IOP answers, and what a module load reports. Both sides include this header.
#pragma once

#include <cstdint>

// Handed to the IOP services before (phase 0) and after (phase 1) each copy
// of a SIF DMA record into IOP memory.
struct SifDmaNotice {
    uint32_t reserved = 0;
    uint32_t phase = 0;
    uint32_t source = 0;
    uint32_t destination = 0;
    uint32_t size = 0;
};

// One of the two places SifCallRpc may find its fifth to ninth arguments.
struct RpcArgumentLayout {
    uint32_t sendSize = 0;
    uint32_t receiveAddress = 0;
    uint32_t receiveSize = 0;
    uint32_t endFunction = 0;
    uint32_t endParameter = 0;
    bool plausible = false;
};

// Offered to the IOP services before a call, so a service that knows its
// caller's convention can pick the layout.
struct RpcArgumentCandidates {
    uint32_t sid = 0;
    uint32_t functionNumber = 0;
    RpcArgumentLayout registers;
    RpcArgumentLayout stack;
};

// What queryIopServices answers to pick the stack layout.
inline constexpr uint32_t kRpcChooseStackLayout = 2;

// One RPC call handed to the IOP side.
struct IopRpcRequest {
    uint64_t serial = 0;  // filled by the IOP side's binding
    uint32_t clientAddress = 0;
    uint32_t serverAddress = 0;  // 0 when the client has no server record
    uint32_t serverFunction = 0;
    uint32_t serverBuffer = 0;
    uint32_t sid = 0;
    uint32_t functionNumber = 0;
    uint32_t mode = 0;
    uint32_t sendAddress = 0;
    uint32_t sendSize = 0;
    uint32_t receiveAddress = 0;
    uint32_t receiveSize = 0;
    uint32_t endFunction = 0;
    uint32_t endParameter = 0;
};

// The IOP side's answer. All zero: not handled, nothing asked of the EE.
struct IopRpcReply {
    bool handled = false;
    uint32_t dataAddress = 0;  // where the reply data lies; the receive address when already in place
    bool signalIfNoWait = false;
    bool signal = false;
    uint32_t endFunctionOverride = 0;  // 1: do not run the end function
    uint32_t serverOverride = 0;       // 1: do not run the EE-side guest server
    uint32_t callAddress = 0;          // a guest function the EE must run, 0 for none
    uint32_t callArguments[4] = {};
    uint32_t callBuffer = 0;  // the reply data when that function answers 0
};

// The result of asking the IOP side to load a module.
struct IopModuleLoadResult {
    bool loaded = false;  // a load was attempted
    int32_t moduleId = -1;
    int32_t startResult = -1;  // the start routine's v0; 0 for a high-level module
};
