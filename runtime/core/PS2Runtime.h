// The one object that stands in for the console. Generated code and every
// runtime stub receive a pointer to it: it owns guest memory (`memory`), the
// runtime GS device, the vector-unit interpreters, the main guest context, the
// EE kernel and the guest-RAM allocators, and it holds the guest function
// table of the generated module it was handed. Generated code reaches guest
// memory through `memory`, never by treating the runtime pointer as memory.
#pragma once

#include "GuestAllocators.h"
#include "IopSide.h"
#include "PS2Memory.h"
#include "R5900Context.h"
#include "graphics/PS2GsDevice.h"
#include "graphics/VUInterpreter.h"

#include <atomic>
#include <cstdint>
#include <emmintrin.h>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct BootElfInfo;
class BootElfFile;
class EeKernel;
class FioFileTable;
class IopSoundBank;
class RomFileSet;

// The kind code of a guest control transfer, as passed to the dispatcher.
enum class GuestBranchKind : int32_t {
    DirectJump = 0,
    DirectCall = 1,    // JAL
    IndirectJump = 2,  // JR through a register other than $ra
    IndirectCall = 3,  // JALR
    Return = 4,
};

// Entry state of the main guest thread, refreshed by the scheduler.
struct GuestEntryState {
    uint32_t pc = 0;
    uint32_t ra = 0;
    uint32_t sp = 0;
    uint32_t gp = 0;
};

// The return address that marks the end of a host-initiated guest call.
inline constexpr uint32_t kGuestCallSentinel = 0xFFFFFFF0u;

// Exception codes the runtime raises.
inline constexpr uint32_t kExcAddressErrorLoad = 4;
inline constexpr uint32_t kExcAddressErrorStore = 5;
inline constexpr uint32_t kExcBreakpoint = 9;
inline constexpr uint32_t kExcOverflow = 12;

// The last 64 guest pcs looked up on this host thread; recorded counts them
// all, and the newest is at (recorded - 1) mod 64.
struct RecentGuestPcRing {
    uint32_t pcs[64];
    uint64_t recorded;
};
extern constinit thread_local RecentGuestPcRing recentGuestPcs;

// The calling thread's ring. Out of line in sanitizer builds: GCC 12's null
// check of an inlined member access to this extern thread_local is handed a
// null address where the variable is.
#ifdef LYRPORT_SANITIZED
RecentGuestPcRing& recentGuestPcRing();
#else
inline RecentGuestPcRing& recentGuestPcRing() { return recentGuestPcs; }
#endif

inline void recordRecentGuestPc(uint32_t pc)
{
    RecentGuestPcRing& ring = recentGuestPcRing();
    ring.pcs[ring.recorded & 63] = pc;
    ++ring.recorded;
}

// "(empty)" or the ring's pcs, oldest first, as "0x..." joined by " -> ".
std::string formatRecentGuestPcs();

// raiseGuestException and clearLoadLinkedState, which generated code calls.
#include "RuntimeEntryPoints.h"

// What the lookup hands out for a pc without a host function: reports the
// missing target and leaves pc unchanged.
void missingFunctionStub(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// Parts a runtime owns through pointers, made and deleted where their types
// are complete (RuntimeOwnedParts.cpp), so that this header only names them.
struct RuntimePartDeleter {
    void operator()(IopSoundBank* part) const;
    void operator()(RomFileSet* part) const;
    void operator()(FioFileTable* part) const;
};
template <class Part>
using RuntimePart = std::unique_ptr<Part, RuntimePartDeleter>;
RuntimePart<IopSoundBank> makeIopSoundBank();
RuntimePart<RomFileSet> makeRomFileSet();
RuntimePart<FioFileTable> makeFioFileTable();

class PS2Runtime {
public:
    // The host window, input and presentation; the runtime opens its own
    // raylib window only when none is set.
    class HostFrontend {
    public:
        virtual ~HostFrontend() = default;
        virtual bool initialize(PS2Runtime& runtime, const char* title) = 0;
        virtual bool runFrame(PS2Runtime& runtime) = 0;
        virtual void shutdown(PS2Runtime& runtime) = 0;
    };

    PS2Runtime();
    explicit PS2Runtime(const GuestModuleDescriptor& module);
    ~PS2Runtime();
    PS2Runtime(const PS2Runtime&) = delete;
    PS2Runtime& operator=(const PS2Runtime&) = delete;

    bool initialize(const char* title);
    // Loads the boot executable's segments into guest memory and sets the
    // entry pc; false after one line on standard error.
    bool loadELF(const std::string& path);
    // The same for an executable readBootElf has read and checked; loaded
    // runs once it is in guest memory, before its entry point is reported.
    bool loadELF(const BootElfFile& file, const std::function<void(PS2Runtime&, const BootElfInfo&)>& loaded);
    // Runs the loaded guest on the GameThread until the host, the window or
    // the guest ends the run; returns after the GameThread was joined.
    void run();
    // Shuts the host front end down once, if its initialize was called: after
    // a run, and from the destructor for a start that ended before the run
    // (the front end's threads must not outlive the program).
    void shutdownHost();

    // Takes the function table and its constants from a generated module.
    void bindGuestModule(const GuestModuleDescriptor& module);
    const GuestModuleDescriptor& guestModule() const { return module_; }

    void requestStop();
    bool isStopRequested() const { return stopRequested.load(std::memory_order_relaxed); }
    EeKernel& eeKernel() { return *kernel; }

    bool syncCoreSubsystems();

    // Guest function table.
    bool replaceFunction(uint32_t pc, GuestFunction fn);
    bool hasFunction(uint32_t pc) const { return tableEntry(pc) != nullptr; }
    GuestFunction lookupFunction(uint32_t pc)
    {
        recordRecentGuestPc(pc);
        if (GuestFunction fn = tableEntry(pc))
            return fn;
        return reportMissingLookup(pc);
    }
    void reportMissingBranchTarget(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                                   int32_t kind, const char* op);

    // The paths below reach into the kernel on every call, back-edge and
    // countdown; their inline bodies are in RuntimeHotPaths.h.
    //
    // Every JAL, JALR and unresolved JR of generated code. True only for a call
    // that came back to returnAddress; false means "return to the scheduler,
    // which resumes at ctx->pc".
    inline bool dispatchGuestBranch(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                                    uint32_t returnAddress, int32_t kind, const char* op);

    // A JALR of generated code whose 8 units its countdown has charged: the
    // dispatcher's call without the accounting.
    inline bool callThroughTable(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                                 uint32_t returnAddress);

    // Loop back-edges of generated code: true asks the caller to return.
    inline bool checkPreemption(uint32_t units);
    // COP0 Count: the low 32 bits of the kernel's executed units.
    inline uint32_t readCycleCount() const;
    // The countdown of generated code (EeKernel::refillBudget): read where
    // generated code starts or comes back from the runtime; a pending
    // reschedule or stop leaves it nothing, so the next charge looks.
    inline int64_t executionBudget();
    // Where generated code hands its countdown to the runtime: a budget
    // reaching past the next device batch is charged here and a full batch
    // fed, so that the runtime sees the devices as under batches; what the
    // code takes back then ends with the batch.
    inline void setExecutionBudget(int64_t budget);
    inline int64_t executionBudgetLeft();
    inline bool refillExecutionBudget();

    void raiseBreakException(uint8_t* rdram, R5900Context* ctx);
    void dispatchPendingDmacInterrupts(uint8_t* rdram);

    // Runs a guest function to completion on the caller's stack. Arguments go
    // to $a0-$a3, $t0-$t3 (the rest are dropped); the result is $v0's low 64
    // bits. Ends early, with -1 in $v0 and a stop request, when control reaches
    // a pc without a host function.
    uint64_t callGuestFunction(uint8_t* rdram, R5900Context* ctx, uint32_t address, std::span<const int32_t> args,
                               GuestFunction fn = nullptr);
    uint64_t callGuestFunction(uint8_t* rdram, R5900Context* ctx, uint32_t address,
                               std::initializer_list<int32_t> args = {}, GuestFunction fn = nullptr)
    {
        return callGuestFunction(rdram, ctx, address, std::span<const int32_t>(args.begin(), args.size()), fn);
    }

    // Slow path of generated loads and stores: errors of the access become
    // address-error exceptions (4 for reads, 5 for writes) and reads give 0.
    uint8_t guardedRead8(uint8_t* rdram, R5900Context* ctx, uint32_t address);
    uint16_t guardedRead16(uint8_t* rdram, R5900Context* ctx, uint32_t address);
    uint32_t guardedRead32(uint8_t* rdram, R5900Context* ctx, uint32_t address);
    uint64_t guardedRead64(uint8_t* rdram, R5900Context* ctx, uint32_t address);
    __m128i guardedRead128(uint8_t* rdram, R5900Context* ctx, uint32_t address);
    void guardedWrite8(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint8_t value);
    void guardedWrite16(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint16_t value);
    void guardedWrite32(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint32_t value);
    void guardedWrite64(uint8_t* rdram, R5900Context* ctx, uint32_t address, uint64_t value);
    // value points to 16 bytes (16-byte aligned).
    void guardedWrite128(uint8_t* rdram, R5900Context* ctx, uint32_t address, const void* value);

    // Guest-RAM allocators for host use.
    uint32_t allocateGuestRegion(uint32_t size, uint32_t alignment) { return regionAllocator.allocate(size, alignment); }
    void freeGuestRegion(uint32_t address) { regionAllocator.free(address); }
    uint32_t allocateGuestStack(uint32_t size, uint32_t alignment) { return stackAllocator.allocate(size, alignment); }

    // System-call handlers installed by the game, kept in step with the
    // guest-visible vector at 0x11F80 + 4 x number (kernel/SyscallVector.cpp).
    bool findSyscallOverride(uint32_t number, uint32_t& handler);
    // A handler of 0 removes the override.
    void setSyscallOverride(uint8_t* rdram, uint32_t number, uint32_t handler);
    // Rewrites the vector from scratch: earlier words cleared, the two kernel
    // words and every installed override written again.
    void clearSyscallVectorWrites(uint8_t* rdram);

    // The IOP side: forwards to the installed IopSide; without one they answer
    // the "no IOP services" values (0, false, a zero reply, a failed load).
    void setIopSide(std::unique_ptr<IopSide> side) { iopSide = std::move(side); }
    // Every device feed. The IOP side keeps the EE cycles short of an IOP
    // cycle: one remainder, whoever hands it time.
    void advanceIop(uint64_t eeCycles)
    {
        if (iopSide)
            iopSide->advanceEeCycles(eeCycles);
    }
    // EE units after which a feed makes the IOP do more than count time
    // (all ones: never); at most 8 while it is busy or cannot tell.
    uint64_t iopUnitsUntilEvent() const
    {
        if (!iopSide)
            return ~uint64_t(0);
        const uint64_t cycles = iopSide->quietCycles();
        if (cycles >= (uint64_t(1) << 48))
            return ~uint64_t(0);
        return (cycles + 1) * kEeCyclesPerIopCycle - iopSide->eeCycleRemainder();
    }
    void resetIop();
    uint32_t allocIopHeap(uint32_t size, uint32_t alignment);
    bool freeIopHeap(uint32_t address);
    bool readIopMemory(uint32_t address, void* destination, uint32_t length);
    bool writeIopMemory(uint32_t address, const void* source, uint32_t length);
    bool clearIopMemory(uint32_t address, uint32_t length);
    bool isIopRangeValid(uint32_t address, uint32_t length);
    IopModuleLoadResult loadIopModule(std::string_view path, const uint8_t* arguments, uint32_t argumentLength);
    uint32_t queryIopServices(const RpcArgumentCandidates& candidates);
    bool hasIopRpcServer(uint32_t sid);
    IopRpcReply callIopRpc(uint8_t* rdram, R5900Context& caller, IopRpcRequest& request);
    void notifyIopServices(uint8_t* rdram, const SifDmaNotice& notice);

    // The VU1 start and continue paths that syncCoreSubsystems installs in
    // memory (VIF1 MSCAL/MSCALF and MSCNT).
    uint32_t startVu1Program(uint32_t pc, uint32_t top, uint32_t itop);
    void continueVu1Program(uint32_t top, uint32_t itop);

    // Members in construction order.
    PS2Memory memory;
    // Orders the GIF packets of one delivery in front of the GS device.
    GifPacketBatch gifPacketBatch;
    PS2GsDevice gsDevice;
    VUInterpreter vu0Interpreter{0};
    VUInterpreter vu1Interpreter{1};
    R5900Context context;
    std::unique_ptr<EeKernel> kernel;
    std::mutex syscallMutex;
    std::unordered_map<int32_t, std::vector<uint32_t>> threadExitHandlers;
    std::unordered_map<uint32_t, uint32_t> syscallOverrides;
    std::unordered_set<uint32_t> syscallVectorWrites;
    GuestRegionAllocator regionAllocator;
    uint32_t heapEnd = 0x2000000;
    GuestStackAllocator stackAllocator;
    uint32_t missingTargetPolicy = 1;
    std::atomic<bool> missingTargetDumped{false};
    std::atomic<bool> stopRequested{false};
    // The last run's GameThread ended on an error (its exception was reported).
    std::atomic<bool> guestExecutionFailed{false};
    bool hiddenWindow = false;
    bool muteAudio = false;
    // A native path: on Linux a folder name is bytes, not necessarily UTF-8.
    std::filesystem::path screenshotDir;
    uint32_t screenshotEvery = 0;
    // The IOP's sound samples, the console ROM's files and the guest's open
    // files of the file-I/O functions. Owned through pointers so that this
    // header only names their types; the references keep the member names.
    RuntimePart<IopSoundBank> soundBankOwner = makeIopSoundBank();
    RuntimePart<RomFileSet> romFilesOwner = makeRomFileSet();
    RuntimePart<FioFileTable> fioFilesOwner = makeFioFileTable();
    IopSoundBank& soundBank = *soundBankOwner;
    RomFileSet& romFiles = *romFilesOwner;
    FioFileTable& fioFiles = *fioFilesOwner;
    std::unique_ptr<HostFrontend> hostFrontend;
    // The front end's initialize was called and its shutdown not yet.
    bool hostStarted = false;
    GuestEntryState mainEntry;
    // CRC-32 of the boot executable (0 when it could not be computed).
    uint32_t bootElfCrc32 = 0;
    uint8_t* boundRdram = nullptr;
    uint8_t* boundGsMemory = nullptr;
    // The I/O processor side; null until one is installed.
    std::unique_ptr<IopSide> iopSide;

private:
    GuestFunction tableEntry(uint32_t pc) const
    {
        const uint32_t offset = pc - module_.basePc;
        if ((pc & 3u) != 0 || pc < module_.basePc || pc >= module_.endPc || (offset >> 2) >= module_.entryCount)
            return nullptr;
        return module_.table[offset >> 2];
    }
    GuestFunction reportMissingLookup(uint32_t pc);
    // Runs a found callee; true when it came back to returnAddress.
    inline bool runCallee(GuestFunction fn, uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t returnAddress);
    uint32_t runVu1(bool start, uint32_t pc, uint32_t top, uint32_t itop);
    bool placeBootElf(const BootElfFile& file, const std::function<void(PS2Runtime&, const BootElfInfo&)>& loaded);

    GuestModuleDescriptor module_{nullptr, kGuestFunctionTableBasePc, kGuestFunctionTableBasePc, 0, "none"};
};
