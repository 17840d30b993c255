// The IOP core services with fake high-level services: module loads with
// their fallbacks and outcome messages, the server-id map and its conflicts,
// RPC routing, DMA notices and reset.
#include "iop/IopCoreServices.h"
#include "iop/IopEmulatorImpl.h"

#include "PS2Runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace vaxo::iop;

namespace {

// Tests how the core ties module names to services and server ids to calls. A service is
// registered first, but its ids enter the map when a load names one of its modules; calls are then
// routed by id, while queries and DMA notices are passed on as well. The fake counts what reaches
// it, and the fixture keeps a pointer to it after the core takes ownership. The last tests use the
// built-in services and the runtime's own clock feed.
class FakeService : public IopService {
public:
    FakeService(std::vector<std::string_view> modules, std::vector<uint32_t> sids)
        : modules(std::move(modules)), sids(std::move(sids))
    {
    }
    std::string_view name() const override { return "fake"; }
    // The span points into the member vector, so the list must not change while the core may read
    // it.
    std::span<const uint32_t> rpcServerIds() const override { return sids; }
    std::span<const std::string_view> moduleNames() const override { return modules; }
    void reset() override { ++resets; }
    // Answers for id 7, which is not among its server ids, so a query can be told apart from a
    // routed call.
    uint32_t preDispatch(const RpcArgumentCandidates& request) override { return request.sid == 7 ? answer : 0; }
    IopRpcReply handleRpc(IopRpcRequest& request) override
    {
        ++calls;
        lastSerial = request.serial;
        IopRpcReply reply;
        reply.handled = true;
        reply.dataAddress = request.receiveAddress;
        return reply;
    }
    void onSifDma(const SifDmaNotice&) override { ++notices; }

    std::vector<std::string_view> modules;
    std::vector<uint32_t> sids;
    uint32_t answer = 2;
    int resets = 0, calls = 0, notices = 0;
    uint64_t lastSerial = 0;
};

class CoreServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.memory.initialize());
        // These ids differ from those of the built-in services, such as 0x80000400, which the core
        // brings itself.
        auto owned = std::make_unique<FakeService>(std::vector<std::string_view>{"testmc", "xtestmc"},
                                                   std::vector<uint32_t>{0x7E000400, 0x7E000480});
        // Taken before the move empties owned; the core keeps the object alive.
        mcserv = owned.get();
        core.registerService(std::move(owned));
    }

    IopModuleLoadResult load(std::string_view path) { return core.loadModule(path, nullptr, 0u); }

    // Declared before core, which is built on it and must be destroyed first.
    PS2Runtime runtime;
    IopCoreServices core{runtime};
    FakeService* mcserv = nullptr;
};

}  // namespace

TEST_F(CoreServices, AServiceAnswersOnlyOnceItsModuleWasLoaded)
{
    EXPECT_FALSE(core.hasRpcServer(0x7E000400));
    ::testing::internal::CaptureStderr();
    const IopModuleLoadResult result = load("cdrom0:\\MODULES\\TESTMC.IRX;1");
    // A fallback to a service is not a warning: its message goes to the outcomes and not to
    // stderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.moduleId, 0x40000000);
    EXPECT_EQ(result.startResult, 0);
    EXPECT_TRUE(core.hasRpcServer(0x7E000400));
    EXPECT_TRUE(core.hasRpcServer(0x7E000480));
    ASSERT_EQ(core.loadOutcomes().size(), 1u);
    EXPECT_EQ(core.loadOutcomes()[0], "[IOP:HLE] fallback module='cdrom0:\\MODULES\\TESTMC.IRX;1' physical IRX "
                                      "unavailable; using registered HLE provider");

    EXPECT_EQ(load("cdrom0:\\MODULES\\TESTMC.IRX;1").moduleId, 0x40000000);
    // Device, letter case, extension and version suffix do not matter to the match, so this is a
    // third reference to the same module.
    EXPECT_EQ(load("host0:testmc.IRX").moduleId, 0x40000000);
    EXPECT_EQ(core.moduleRegistry().modules().at(0x40000000).references, 3u);
    EXPECT_EQ(core.loadOutcomes().size(), 2u);  // one per path
}

TEST_F(CoreServices, KnownModulesAndRomModules)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load("rom0:SIO2MAN").moduleId, 0x40000000);
    EXPECT_EQ(load("cdrom0:\\MODULES\\PADMAN.IRX;1").moduleId, 0x40000001);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(core.loadOutcomes().size(), 1u);  // the rom0: module leaves no message
    // High-level modules take ids from 0x40000000 and leave the emulator's own counter alone.
    EXPECT_EQ(core.iopEmulator().internals().nextModuleId, 1);
}

TEST_F(CoreServices, FailedLoadsWarnOncePerPathAndAtMost32Times)
{
    const IopModuleLoadResult empty = load("");
    // An empty path counts as loaded yet has no module, so the id must be checked too.
    EXPECT_TRUE(empty.loaded);
    EXPECT_EQ(empty.moduleId, -1);
    // This path fails without leaving a message, unlike the host0: one below.
    EXPECT_EQ(load("pfs0:foo.irx").moduleId, -1);
    EXPECT_TRUE(core.loadOutcomes().empty());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load("host0:foo.irx").moduleId, -1);
    // The same path fails again but adds no second warning to the captured text.
    EXPECT_EQ(load("host0:foo.irx").moduleId, -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vaxoIOP:warning] [IOP:load-failed] module='host0:foo.irx' no HLE provider accepted the module; "
              "physical IRX was not loaded\n");
    ::testing::internal::CaptureStderr();
    // Forty different paths follow the one above, so the list reaches its limit and must stop
    // growing; reset empties it.
    for (int i = 0; i < 40; ++i)
        load("host0:missing" + std::to_string(i) + ".irx");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(core.loadOutcomes().size(), kMaximumOutcomeMessages);
    core.reset();
    EXPECT_TRUE(core.loadOutcomes().empty());
}

TEST_F(CoreServices, ConflictingServerIdsEmptyTheMapAndAreLoggedOnce)
{
    // Both services claim 0x7E000701. Registering them is no conflict yet, because the map takes
    // ids from loaded modules.
    core.registerService(std::make_unique<FakeService>(std::vector<std::string_view>{"testsd"},
                                                       std::vector<uint32_t>{0x7E000701}));
    core.registerService(std::make_unique<FakeService>(std::vector<std::string_view>{"synth"},
                                                       std::vector<uint32_t>{0x7E000701, 0x7E000702}));
    load("rom0:TESTSD");
    EXPECT_TRUE(core.hasRpcServer(0x7E000701));
    ::testing::internal::CaptureStderr();
    load("host0:synth.irx");
    load("host0:synth.irx");
    // Loading an unrelated module must not report the same conflict again.
    load("rom0:SIO2MAN");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vaxoIOP:error] duplicate IOP SID 0x7e000701 in core services\n");
    EXPECT_EQ(core.serverIdConflict(), "duplicate IOP SID 0x7e000701 in core services");
    EXPECT_FALSE(core.hasRpcServer(0x7E000701));
    // This id has a single owner but goes too, since a conflict empties the whole map and not just
    // the shared entry.
    EXPECT_FALSE(core.hasRpcServer(0x7E000702));
    core.reset();
    // Reset forgets the loads and keeps the registrations, so one of the two modules can now be
    // loaded without a conflict.
    load("rom0:TESTSD");
    EXPECT_TRUE(core.serverIdConflict().empty());
    EXPECT_TRUE(core.hasRpcServer(0x7E000701));
}

TEST_F(CoreServices, RpcCallsReachTheOwningServiceWithTheBindingsSerial)
{
    R5900Context caller{};
    IopRpcRequest request;
    request.sid = 0x7E000400;
    request.receiveAddress = 0x1000;
    // With its module not yet loaded, the service is not asked and the request comes back
    // unhandled.
    EXPECT_FALSE(core.callRpc(runtime.memory.rdram, caller, request).handled);
    load("rom0:TESTMC");
    const IopRpcReply reply = core.callRpc(runtime.memory.rdram, caller, request);
    EXPECT_TRUE(reply.handled);
    EXPECT_EQ(reply.dataAddress, 0x1000u);
    EXPECT_EQ(mcserv->calls, 1);
    // The test sets no serial on the request; the core supplies it from the binding.
    EXPECT_NE(mcserv->lastSerial, 0u);
    // The guest context is bound for the length of the call and released afterwards.
    EXPECT_EQ(core.host().boundGuestContext(), nullptr);

    RpcArgumentCandidates candidates;
    candidates.sid = 7;
    EXPECT_EQ(core.queryServices(candidates), 2u);
    core.notifySifDma(runtime.memory.rdram, SifDmaNotice{});
    EXPECT_EQ(mcserv->notices, 1);
}

TEST_F(CoreServices, ResetForgetsModulesAndRestartsHighLevelIds)
{
    load("rom0:TESTMC");
    // TESTMC took 0x40000000, so PADMAN is second here and first again after the reset.
    EXPECT_EQ(load("rom0:PADMAN").moduleId, 0x40000001);
    core.reset();
    EXPECT_EQ(mcserv->resets, 1);
    EXPECT_FALSE(core.hasRpcServer(0x7E000400));
    EXPECT_EQ(load("rom0:PADMAN").moduleId, 0x40000000);
}

TEST(CoreServicesInRuntime, AMissingDiscModuleGetsAHighLevelId)
{
    PS2Runtime runtime;
    ASSERT_TRUE(runtime.memory.initialize());
    const IopModuleLoadResult result = runtime.loadIopModule("cdrom0:\\MODULES\\SIO2MAN.IRX;1", nullptr, 0);
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.moduleId, 0x40000000);
    runtime.resetIop();
    EXPECT_EQ(runtime.loadIopModule("cdrom0:\\MODULES\\SIO2MAN.IRX;1", nullptr, 0).moduleId, 0x40000000);
}

TEST(CoreServicesBuiltIn, TheThreeServicesAnswerOnceTheirModulesAreLoaded)
{
    PS2Runtime runtime;
    ASSERT_TRUE(runtime.memory.initialize());
    // Nothing is registered here, so the answers below come from services the core creates itself.
    IopCoreServices core{runtime};
    for (uint32_t sid : {0x80000400u, 0x80000480u, 0x80001300u, 0x80000701u})
        EXPECT_FALSE(core.hasRpcServer(sid));
    ::testing::internal::CaptureStderr();
    core.loadModule("cdrom0:\\MODULES\\MCSERV.IRX;1", nullptr, 0u);
    core.loadModule("cdrom0:\\MODULES\\DBCMAN.IRX;1", nullptr, 0u);
    core.loadModule("rom0:LIBSD", nullptr, 0u);
    ::testing::internal::GetCapturedStderr();
    for (uint32_t sid : {0x80000400u, 0x80000480u, 0x80001300u, 0x80000701u})
        EXPECT_TRUE(core.hasRpcServer(sid)) << std::hex << sid;

    // The version query reaches EE memory through the adapter.
    R5900Context caller{};
    IopRpcRequest request;
    request.sid = 0x80001300;
    request.functionNumber = 0x80001363;
    request.receiveAddress = 0x10000;
    request.receiveSize = 16;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(core.callRpc(runtime.memory.rdram, caller, request).handled);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vaxoIOP] [DBCMAN:HLE] check-version reply=0x310\n");
    uint32_t word = 0;
    // Offset 12 is the last of the four words in the 16-byte reply, so finding the version there
    // shows that the reply was filled to its end.
    std::memcpy(&word, runtime.memory.rdram + 0x1000C, 4);
    EXPECT_EQ(word, 0x310u);
}

TEST(CoreServicesInRuntime, TheRuntimeFeedAndTheEmulatorShareOneEeCycleRemainder)
{
    PS2Runtime runtime;
    auto owned = std::make_unique<IopCoreServices>(runtime);
    // These references stay valid after the move below, which passes on ownership without moving
    // the object.
    detail::IopEmulator& emulator = owned->iopEmulator();
    const detail::IopEmulator::Impl& impl = emulator.internals();
    runtime.setIopSide(std::move(owned));

    // Before any pass the emulator cannot tell how long it stays quiet, so
    // the next feed that acts is the one completing an IOP cycle.
    emulator.advanceEeCycles(5);
    // Eight EE cycles make one IOP cycle, and five are already held, so three are left.
    EXPECT_EQ(runtime.iopUnitsUntilEvent(), 3u);
    runtime.advanceIop(5);
    EXPECT_EQ(impl.time, 1u);
    // 5 + 5 = 10 gives one IOP cycle and leaves 2.
    EXPECT_EQ(impl.eeCycleRemainder, 2u);
    runtime.advanceIop(3);
    emulator.advanceEeCycles(3);
    // The 2 left over, 3 from the runtime and 3 from the emulator make the next 8, which works
    // only if both feeds use one remainder.
    EXPECT_EQ(impl.time, 2u);
    EXPECT_EQ(impl.eeCycleRemainder, 0u);

    // A reset of the IOP starts its clock afresh, remainder included.
    runtime.advanceIop(7);
    runtime.resetIop();
    EXPECT_EQ(impl.eeCycleRemainder, 0u);
    runtime.advanceIop(1);
    // Had the 7 cycles survived the reset, this one more would have completed an IOP cycle.
    EXPECT_EQ(impl.time, 0u);
}
