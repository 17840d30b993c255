// The CD library's calls as the game makes them, over loose disc files in a
// scratch folder: file searches with any path text, sector reads into any
// buffer, the clock record, and the sector stream started, read (waiting
// reads included) and stopped. The input is a list of calls (one byte picks
// the call, four words are $a0-$a3) and also the guest memory their
// pointers lead into. The found files, the drive and the stream start over
// for every input.
#include "FuzzGuestCalls.h"
#include "FuzzLogHistory.h"
#include "FuzzSupport.h"
#include "HostPaths.h"
#include "PS2Runtime.h"
#include "disc/CdFiles.h"
#include "disc/CdStreaming.h"
#include "kernel/EeHostClock.h"
#include "kernel/EeKernel.h"
#include "stubs/MpegStream.h"
#include "stubs/Stubs.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxCalls = 48;
// Small numbers reach the loose files' sectors, which start at 0x100000.
constexpr uint32_t kSmallMask = 0x1FFFFF;

// The loose files of the disc: names in both cases and with digit runs, one
// of several sectors, one empty.
void layDisc(const fs::path& root)
{
    struct File {
        const char* path;
        size_t bytes;
    };
    static constexpr File kFiles[] = {
        {"SYSTEM.CNF", 60}, {"DATA/A.BIN", 5000}, {"DATA/Track01.pss", 9000}, {"movies/empty.pss", 0},
    };
    for (const File& f : kFiles) {
        const fs::path path = root / f.path;
        fs::create_directories(path.parent_path());
        std::string bytes(f.bytes, '\0');
        for (size_t i = 0; i < f.bytes; ++i)
            bytes[i] = char(i * 7 + 3);
        std::ofstream(path, std::ios::binary) << bytes;
    }
}

struct Harness : fuzz_support::FuzzRuntime {
    // V-blanks pass as soon as they are due, not at the host's pace.
    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>();

    Harness()
    {
        runtime->eeKernel().setHostClock(clock);
        const fs::path root = fs::path(fuzz_support::scratchFolder("cd")) / "disc";
        layDisc(root);
        HostPaths paths = getHostPaths();
        paths.cdRoot = root;
        setHostPaths(paths);
    }
};

// The stream fills as V-blanks pass: $a0's low byte of them, at a short
// period so that each is few units.
constexpr int64_t kVblankNs = 1'000'000;
constexpr uint32_t kUnitsPerVblank = 294'912;

void passVblanks(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    for (uint32_t n = ctx->gpr[guest_reg::a0].u32[0] & 0xFF; n > 0; --n) {
        kernel.addExecutedUnits(kUnitsPerVblank);
        kernel.serviceTimers();
    }
}

// A read of up to 1023 sectors: still past the end of RAM from a buffer near
// it, without filling all of RAM for most inputs.
template <GuestFunction Call>
void fewSectors(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ctx->gpr[guest_reg::a1].u64[0] &= 0x3FF;
    Call(rdram, ctx, runtime);
}

// A read that must wait for the stream blocks the calling thread; no other
// thread runs here, so the kernel starts over instead.
template <GuestFunction Call>
void untilItWaits(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    try {
        Call(rdram, ctx, runtime);
    } catch (const EeDispatcherTransfer&) {
        runtime->eeKernel().reset(rdram, runtime->context);
    }
}

using namespace ps2_stubs;
constexpr std::array<GuestFunction, 13> kCalls{
    sceCdSearchFile, fewSectors<sceCdRead>, sceCdReadClock, cdReady,     cdInitState,
    cdDiskType,      cdLastError, cdSetMediaMode, sceCdStInit, sceCdStStart,
    untilItWaits<sceCdStRead>,    sceCdStStop,    passVblanks,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static Harness harness;
    PS2Runtime* runtime = harness.runtime.get();
    harness.resetMemory();
    runtime->eeKernel().setVblankPeriod(kVblankNs);
    resetMpegState();
    resetCdFileSearch();
    cdStreamState() = CdStreamState{};
    cdPosition = 0;
    cdDriveError = 0;
    R5900Context ctx;
    resetR5900Context(ctx);
    ctx.gpr[guest_reg::sp].u64[0] = fuzz_support::kCallData + fuzz_support::kCallDataBytes - 16;
    fuzz_support::runGuestCalls(kCalls, data, size, kMaxCalls, kSmallMask, runtime, ctx);
    return 0;
}
