// The iop_modules guest program, recompiled and run by the kernel's scheduler
// against the IOP emulator, with IRX modules built from our own sources in a
// host0: folder and a disc folder: an RPC server answering ahead of a
// built-in service on the same id, a SIF command from the IOP into the
// guest's handler, a library met through loadcore, module printf lines, and
// a disc read through cdvdman whose callback runs.
#include "GuestProgramRun.h"
#include "HostPaths.h"
#include "iop/IopCoreServices.h"
#include "iop/IopEmulatorImpl.h"
#include "iop_modules_module_module.h"
#include "stubs/Sif.h"
#include "stubs/SifModules.h"
#include "stubs/SifRpc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr uint64_t kRunawayVblanks = 2000;
constexpr uint32_t kServerSid = 0x4C590101;

// A built-in service that claims the RPC server module's id once the
// exporter is loaded: it must never be asked while the module serves the id.
class ShadowService : public vaxo::iop::IopService {
public:
    explicit ShadowService(int& asked) : asked(asked) {}
    std::string_view name() const override { return "shadow"; }
    std::span<const uint32_t> rpcServerIds() const override { return {&kServerSid, 1}; }
    std::span<const std::string_view> moduleNames() const override { return {&kModule, 1}; }
    IopRpcReply handleRpc(IopRpcRequest&) override
    {
        ++asked;
        IopRpcReply reply;
        reply.handled = true;
        return reply;
    }

private:
    static constexpr std::string_view kModule = "exporter";
    int& asked;
};

class IrxGuestProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder / "host" / "modules");
        fs::create_directories(folder / "disc" / "DATA");
        const std::pair<const char*, const char*> modules[] = {{LYR_IRX_RPC_SERVER, "RPCSERV.IRX"},
                                                               {LYR_IRX_EXPORTER, "EXPORTER.IRX"},
                                                               {LYR_IRX_IMPORTER, "IMPORTER.IRX"},
                                                               {LYR_IRX_CD_READER, "CDREADER.IRX"}};
        for (const auto& [built, name] : modules)
            fs::copy_file(built, folder / "host" / "modules" / name, fs::copy_options::overwrite_existing);
        std::string song(3000, '\0');
        for (size_t i = 0; i < song.size(); ++i) {
            song[i] = char(i * 13 + 5);
            songSum += uint8_t(song[i]);
        }
        std::ofstream(folder / "disc" / "DATA" / "song.dat", std::ios::binary).write(song.data(), 3000);
    }
    // After the ELF is loaded: loading it sets the paths beside the ELF.
    void useTestFolders()
    {
        HostPaths paths = getHostPaths();
        paths.hostRoot = folder / "host";
        paths.cdRoot = folder / "disc";
        paths.cdImagePath.clear();
        setHostPaths(paths);
    }
    void TearDown() override
    {
        makeDefaultHostPaths();
        fs::remove_all(folder);
    }

    const fs::path folder = fs::temp_directory_path() / ("lyr_irx_guest_program_" + std::to_string(::getpid()));
    uint32_t songSum = 0;
};

TEST_F(IrxGuestProgram, GuestTalksToItsOwnModules)
{
    resetRpcStateForTests();
    clearSifModuleList();
    auto runtime = guest_program::startRuntime(guest_module_iop_modules_module::moduleDescriptor);
    ASSERT_TRUE(runtime);
    int shadowAsked = 0;
    auto* core = dynamic_cast<vaxo::iop::IopCoreServices*>(runtime->iopSide.get());
    ASSERT_NE(core, nullptr);
    core->registerService(std::make_unique<ShadowService>(shadowAsked));
    ASSERT_TRUE(guest_program::loadQuietly(*runtime, IOP_MODULES_ELF));
    useTestFolders();
    resetSifState();
    const guest_program::StillClockRun run = guest_program::runOnStillClock(*runtime, kRunawayVblanks);
    const auto& [out, err] = run.output;

    EXPECT_FALSE(run.runaway);
    EXPECT_THAT(out, HasSubstr("server module 1 bound 1 retried 1\n"));
    EXPECT_THAT(out, HasSubstr("library modules 1 1\n"));
    EXPECT_THAT(out, HasSubstr("call 0 reply 3 5 7 201\n"));
    EXPECT_THAT(out, HasSubstr("command 0 sent 1 notice 1 word 77 magic 5eb7c0de\n"));
    EXPECT_THAT(out, HasSubstr("disc module 1 done 1 size 3000 sum " + std::to_string(songSum) + " reason 1\n"));
    EXPECT_EQ(shadowAsked, 0);
    // The server's thread (the first one made) still sleeps in its RPC loop.
    const auto& threads = core->iopEmulator().internals().threads.threadTable();
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(threads.begin()->second.status, vaxo::iop::IopThreadStatus::sleeping);
    EXPECT_THAT(err, HasSubstr("[vaxoIOP] [IOP printf] rpc server registered\n"));
    EXPECT_THAT(err, Not(HasSubstr("rpc loop returned")));
    EXPECT_THAT(err, HasSubstr("[vaxoIOP] [IOP printf] lyrmath registered\n"));
    // 1.1 is served by the loaded 1.2; 2.1 finds no library of its major version.
    EXPECT_THAT(err, HasSubstr("[vaxoIOP] [IOP printf] importer scale 42 other major 0\n"));
    EXPECT_THAT(err, HasSubstr("unhandled import lyrmath:4 version=0x201"));
    EXPECT_THAT(err, HasSubstr("[vaxoIOP] [IOP printf] cd reader found 1 name SONG.DAT size 3000 read 1 callback 1\n"));
}

}  // namespace
