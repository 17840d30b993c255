// SIF on the IOP side: DMA descriptors into EE memory, command packets to the
// EE, and IRX RPC servers answering the EE's calls.
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

// A host with 64 KiB of EE memory that records the commands sent to it.
struct EeHost : iop_test::FakeIopHost {
    // The fill byte 0xEE marks memory that no transfer has touched, which tells a refused transfer
    // from one that copied something.
    std::vector<uint8_t> ee = std::vector<uint8_t>(0x10000, 0xEE);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> commands;

    // The 64-bit size widens the sum, so an address near 4 GiB cannot wrap back into range. A
    // range ending exactly at 0x10000 passes; 0xFFFF0 + 8 does not.
    bool inRange(uint32_t address, uint64_t size) const { return address + size <= ee.size(); }
    bool readEeMemory(uint32_t address, void* destination, uint64_t size) override
    {
        if (!inRange(address, size))
            return false;
        std::memcpy(destination, ee.data() + address, size);
        return true;
    }
    bool writeEeMemory(uint32_t address, const void* source, uint64_t size) override
    {
        if (!inRange(address, size))
            return false;
        std::memcpy(ee.data() + address, source, size);
        return true;
    }
    bool clearEeMemory(uint32_t address, uint64_t size) override
    {
        if (!inRange(address, size))
            return false;
        std::memset(ee.data() + address, 0, size);
        return true;
    }
    bool sendSifCommand(uint32_t id, const void* packet, uint32_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(packet);
        commands.emplace_back(id, std::vector<uint8_t>(bytes, bytes + size));
        return true;
    }
};

struct Sif : ::testing::Test {
    EeHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
    IopBus& bus = impl.bus;
    IopCpuContext context;

    // Puts the arguments in consecutive registers from a0 on and answers v0. The handler's bool
    // says only whether it took the index; a refused request still counts as taken and shows in
    // v0.
    uint32_t call(bool sifman, uint32_t index, std::initializer_list<uint32_t> args)
    {
        int n = reg::a0;
        for (uint32_t a : args)
            context.gpr[n++] = a;
        EXPECT_TRUE(sifman ? impl.sif.handleSifman(index, context) : impl.sif.handleSifcmd(index, context));
        return context.gpr[reg::v0];
    }
    uint32_t setDma(uint32_t descriptors, uint32_t count) { return call(true, 7, {descriptors, count}); }
    uint32_t sendCmd(uint32_t id, uint32_t packet, uint32_t size)
    {
        // By the MIPS calling convention the fifth and sixth arguments lie on the stack from sp +
        // 16, here 0x8010, so both are zeroed.
        context.gpr[reg::sp] = 0x8000;
        place(bus, 0x8010, {0, 0});
        return call(false, 12, {id, packet, size, 0});
    }
};

}  // namespace

TEST_F(Sif, SetDmaRefusalsAndTransferIdsAroundASendCmd)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bus.writeBlock(0x4000, data, 8);
    // A descriptor is four words: source, destination, size and a last word left 0 here. Only the
    // second one is bad, so the pair must be refused before the first is copied.
    place(bus, 0x3000, {0x4000, 0x100, 8, 0, 0x5000, 0x200, 8, 0});  // 0x5000 never written
    EXPECT_EQ(setDma(0x3000, 2), 0u);
    EXPECT_EQ(host.ee[0x100], 0xEE);  // the first destination is untouched
    EXPECT_EQ(setDma(0x3000, 33), 0u);
    EXPECT_EQ(setDma(0, 1), 0u);
    // Now the second source has been written and just its destination is wrong: 0xFFFF0 lies past
    // the 0x10000 bytes of EE memory.
    place(bus, 0x3010, {0x4000, 0xFFFF0, 8, 0});  // destination outside EE memory
    EXPECT_EQ(setDma(0x3000, 2), 0u);
    EXPECT_EQ(host.ee[0x100], 0xEE);

    // The first accepted transfer gets 1, so the refusals above used up no number, and 0 stays
    // free to mean failure.
    const uint32_t first = setDma(0x3000, 1);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(std::memcmp(host.ee.data() + 0x100, data, 8), 0);
    place(bus, 0x3100, {0, 0, 0, 0x11223344});
    // Commands draw on the same counter as transfers: 2 here, then 3 for the next DMA.
    EXPECT_EQ(sendCmd(0x80000010, 0x3100, 16), 2u);
    EXPECT_EQ(setDma(0x3000, 1), 3u);
    EXPECT_EQ(call(true, 8, {1}), 0xFFFFFFFFu);
}

TEST_F(Sif, SendCmdFillsTheHeaderAndRefusesBadSizes)
{
    place(bus, 0x3100, std::initializer_list<uint32_t>(
                           {0, 0, 0, 0x11223344, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0}));
    EXPECT_EQ(sendCmd(5, 0x3100, 15), 0u);
    EXPECT_EQ(sendCmd(5, 0x3100, 113), 0u);
    EXPECT_EQ(sendCmd(5, 0, 16), 0u);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(sendCmd(0x80000012, 0x3100, 16), 1u);
    ASSERT_EQ(host.commands.size(), 1u);
    const auto& [id, packet] = host.commands[0];
    EXPECT_EQ(id, 0x80000012u);
    ASSERT_EQ(packet.size(), 16u);
    uint32_t words[4];
    std::memcpy(words, packet.data(), 16);
    // The sender left words 0 to 2 zero. The size in word 0 and the command id in word 2 are
    // filled in on the way, while word 3 passes through as written.
    EXPECT_EQ(words[0], 16u);
    EXPECT_EQ(words[2], 0x80000012u);
    EXPECT_EQ(words[3], 0x11223344u);
}

TEST_F(Sif, RpcServersAnswerAndZeroTheReceiveTail)
{
    // Server: doubles the first word of its buffer, answers 0 (its own buffer).
    place(bus, 0x2000, {lw(8, 5, 0), addiu(0, 0, 0), addu(8, 8, 8), sw(8, 5, 0), jr(31), addiu(2, 0, 0)});
    context.gpr[reg::sp] = 0x8000;
    context.gpr[reg::gp] = 0x1234;
    place(bus, 0x8010, {0, 0, 0});
    // The answer is the server record itself, which keeps the sid at offset 32 and the function at
    // 40; index 24 below removes the server by this address.
    EXPECT_EQ(call(false, 17, {0x6000, 0x77, 0x1000, 0x6100}), 0x6000u);
    EXPECT_EQ(bus.read32(0x6000 + 32), 0x77u);
    EXPECT_EQ(bus.read32(0x6000 + 40), 0x1000u);
    EXPECT_TRUE(front->hasRpcServer(0x77));
    // Registering again replaces the entry.
    call(false, 17, {0x6000, 0x77, 0x2000, 0x6100});
    EXPECT_FALSE(front->hasRpcServer(0x78));

    const uint32_t value = 21;
    std::memcpy(host.ee.data() + 0x300, &value, 4);
    IopRpcRequest request;
    request.sid = 0x77;
    request.sendAddress = 0x300;
    request.sendSize = 4;
    request.receiveAddress = 0x400;
    request.receiveSize = 8;
    const IopRpcReply reply = front->callRpc(request);
    EXPECT_TRUE(reply.handled);
    EXPECT_EQ(reply.dataAddress, 0x400u);
    EXPECT_EQ(reply.serverOverride, 1u);
    uint32_t answer[2];
    std::memcpy(answer, host.ee.data() + 0x400, 8);
    // The 21 goes from EE 0x300 to the server's buffer at 0x6100, is doubled there and comes back
    // to EE 0x400. It also proves that the second registration, with the function at 0x2000, took
    // effect.
    EXPECT_EQ(answer[0], 42u);

    // A reply near the top of IOP RAM: the part past it arrives zeroed.
    place(bus, 0x2100, {lui(2, 0x20), jr(31), addiu(2, 2, -4)});
    // This server answers 0x200000 - 4 = 0x1FFFFC, so only the first 4 of the 8 bytes requested
    // lie in RAM.
    call(false, 17, {0, 0x79, 0x2100, 0});
    bus.write32(0x1FFFFC, 0xCAFEF00D);
    request.sid = 0x79;
    request.sendSize = 0;
    EXPECT_TRUE(front->callRpc(request).handled);
    std::memcpy(answer, host.ee.data() + 0x400, 8);
    EXPECT_EQ(answer[0], 0xCAFEF00Du);
    EXPECT_EQ(answer[1], 0u);

    request.sid = 0x99;
    EXPECT_FALSE(front->callRpc(request).handled);
    call(false, 24, {0x6000, 0});
    EXPECT_FALSE(front->hasRpcServer(0x77));
}

TEST_F(Sif, RpcLoopSleepsTheServerThread)
{
    place(bus, 0x3000, {0, 0, 0x2000, 0x400, 10});
    IopCpuContext creator;
    creator.gpr[reg::a0] = 0x3000;
    impl.threads.handleThbase(4, creator, 0);
    creator.gpr[reg::a0] = 1;
    impl.threads.handleThbase(6, creator, 0);
    // Index 22 is given the context of the thread picked here, and it is that thread's status that
    // must change.
    IopThread* thread = impl.threads.pickNextThread(0);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(impl.sif.handleSifcmd(22, *thread->context));
    EXPECT_EQ(thread->status, IopThreadStatus::sleeping);
    EXPECT_FALSE(impl.sif.handleSifcmd(30, *thread->context));
}
