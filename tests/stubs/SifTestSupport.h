// A fake IOP side for the SIF tests (2 MiB of IOP RAM that DMA fills, the
// notices it was handed, RPC servers answered by a callback, a module loader)
// and a kernel fixture that installs it and clears the process-wide SIF state.
#pragma once

#include "KernelFixture.h"
#include "stubs/Sif.h"
#include "stubs/SifModules.h"
#include "stubs/SifRpc.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace sif_test {

// The size must stay a power of two, because writeMemory uses kIopRamBytes - 1 as an address mask.
inline constexpr uint32_t kIopRamBytes = 0x200000;

class FakeIopSide : public IopSide {
public:
    bool writeMemory(uint32_t address, const void* source, uint32_t length) override
    {
        if (!isRangeValid(address, length))
            return false;
        // The mask gives the same offset that isRangeValid has just accepted: 0x80001000 becomes
        // 0x1000 in both. A refused range returns before this copy, so ram is never partly
        // written.
        std::memcpy(ram.data() + (address & (kIopRamBytes - 1)), source, length);
        return true;
    }
    bool isRangeValid(uint32_t address, uint32_t length) override
    {
        // Dropping the top three address bits makes segment aliases equal, so 0x80001000 and
        // 0xA0001000 both mean offset 0x1000.
        const uint32_t offset = address & 0x1FFFFFFF;
        // Subtracting instead of adding offset and length keeps the check from overflowing. Offset
        // 0x1FFFF0 takes a length of 0x10 but not 0x11, and offset 0x200000 is refused even with
        // length 0.
        return offset < kIopRamBytes && length <= kIopRamBytes - offset;
    }
    void notifySifDma(uint8_t*, const SifDmaNotice& notice) override { notices.push_back(notice); }

    IopModuleLoadResult loadModule(std::string_view path, const uint8_t* arguments, uint32_t length) override
    {
        loadedPaths.emplace_back(path);
        // With null arguments the range is empty whatever length says, so the previous load's
        // bytes are cleared and null is not read.
        loadedArguments.assign(arguments, arguments + (arguments ? length : 0));
        return moduleLoader ? moduleLoader(path) : IopModuleLoadResult{};
    }
    uint32_t queryServices(const RpcArgumentCandidates& candidates) override
    {
        lastCandidates = candidates;
        return queryAnswer;
    }
    // Only servedSids decides this answer; callRpc does not consult it, so a test that sets server
    // must also list the sid here if the code under test asks first.
    bool hasRpcServer(uint32_t sid) override { return servedSids.count(sid) != 0; }
    IopRpcReply callRpc(uint8_t* rdram, R5900Context& caller, IopRpcRequest& request) override
    {
        // The copy is stored before server runs, since the callback gets a mutable reference and
        // could change the request.
        requests.push_back(request);
        return server ? server(rdram, caller, request) : IopRpcReply{};
    }

    std::vector<uint8_t> ram = std::vector<uint8_t>(kIopRamBytes, 0);
    std::vector<SifDmaNotice> notices;
    std::vector<std::string> loadedPaths;
    std::vector<uint8_t> loadedArguments;
    std::function<IopModuleLoadResult(std::string_view)> moduleLoader;
    std::set<uint32_t> servedSids;
    uint32_t queryAnswer = 0;
    RpcArgumentCandidates lastCandidates;
    std::vector<IopRpcRequest> requests;
    std::function<IopRpcReply(uint8_t*, R5900Context&, IopRpcRequest&)> server;
};

class SifTest : public kernel_test::KernelTest {
protected:
    void SetUp() override
    {
        kernel_test::KernelTest::SetUp();
        resetSifState();
        resetRpcStateForTests();
        clearSifModuleList();
        auto side = std::make_unique<FakeIopSide>();
        // The plain pointer has to be taken before the move empties side. It does not own the
        // object, so it is good only while the new owner keeps it.
        iop = side.get();
        runtime->setIopSide(std::move(side));
        resetR5900Context(call);
        call.gpr[guest_reg::sp].u64[0] = kStack;
    }

    // Argument slots 0-7 of the call context, sign-extended as the guest has them.
    void setArgs(std::initializer_list<uint32_t> values)
    {
        static constexpr int kRegisters[8] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                              guest_reg::t0, guest_reg::t1, guest_reg::t2, guest_reg::t3};
        // At most eight values fit the table. Slots that are not given keep what they held before.
        int slot = 0;
        for (uint32_t v : values) {
            call.gpr[kRegisters[slot]].s64[0] = int32_t(v);
            call.gpr[kRegisters[slot]].u64[1] = 0;
            ++slot;
        }
    }
    // Only the start address is folded to 64 MiB, so 0x80100000 lands at 0x100000; the four bytes
    // themselves must not run past the end of RAM.
    void putWord(uint32_t address, uint32_t value) { std::memcpy(rdram + (address & 0x3FFFFFF), &value, 4); }
    uint32_t word(uint32_t address) const
    {
        uint32_t value;
        std::memcpy(&value, rdram + (address & 0x3FFFFFF), 4);
        return value;
    }
    void putBytes(uint32_t address, const std::vector<uint8_t>& bytes)
    {
        std::memcpy(rdram + (address & 0x3FFFFFF), bytes.data(), bytes.size());
    }
    std::vector<uint8_t> bytes(uint32_t address, uint32_t count) const
    {
        const uint8_t* at = rdram + (address & 0x3FFFFFF);
        return {at, at + count};
    }
    int64_t v0() const { return call.gpr[guest_reg::v0].s64[0]; }

    static constexpr uint32_t kStack = 0x1F00000;
    FakeIopSide* iop = nullptr;
    R5900Context call{};
};

}  // namespace sif_test
