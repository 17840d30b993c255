// Stands in for the game's IOP sound driver "synth_s": the RPC calls to its
// server run their command buffers in the synthesizer engine at once, on the
// calling game thread, and a hook on the game's poll function hands the
// engine's replies to the reply handler the game registered.
#pragma once

#include "GameAddresses.h"
#include "iop/IopService.h"

#include <cstdint>
#include <functional>
#include <string_view>

class PS2Runtime;
struct R5900Context;

namespace lyr {

inline constexpr std::uint32_t kSynthServerId = 0x75433178;

class Synth : public vaxo::iop::IopService {
public:
    std::string_view name() const override;
    std::span<const std::uint32_t> rpcServerIds() const override;
    std::span<const std::string_view> moduleNames() const override;
    void reset() override;
    std::uint32_t preDispatch(const RpcArgumentCandidates& request) override;
    IopRpcReply handleRpc(IopRpcRequest& request) override;
};

// The framing of a command buffer: code, signed length, payload, each command
// starting on the next word. A negative length or a payload running past
// `size` ends the walk, as does a partial header.
using SynthCommandVisitor = std::function<void(std::uint32_t code, std::int32_t length, const std::uint8_t* payload)>;
void walkSynthCommandBuffer(const std::uint8_t* data, std::uint64_t size, const SynthCommandVisitor& visit);

// Registers the service with the runtime's IOP core services, hooks the poll
// function named in the record and opens the audio output.
void installSynth(PS2Runtime& runtime, const GameAddresses& addresses, std::int32_t audioOffsetMs);

void synthPollHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// The poll work: takes the engine's replies, traces them and delivers them.
void synthPollTrace(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

namespace detail {
// Tests only: forget the trace decisions, the poll count and the pending
// replies (the seen command codes stay, as they do for the process).
void resetSynthServiceState();
std::size_t pendingSynthReplyCount();
}  // namespace detail

}  // namespace lyr
