// Binds guest memory to the parts of the runtime that consume what the guest
// sends to the graphics hardware: GIF packets to the runtime GS device, VU1
// microprogram starts to the VU1 run hook or the runtime's interpreter, with
// optional VU1 dumps for offline study.
#include "kernel/EeKernel.h"
#include "PS2Runtime.h"

#include "CoreBinding.h"
#include "FrameDumps.h"
#include "common/LittleEndian.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/Vif1Worker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kVu1CycleBudget = 0x10000;
// FBRST and VPU_STAT number their bits differently: 1u << 10 enables the D stop in the first and
// reports the T stop in the second, so the masks cannot be swapped.
constexpr uint32_t kFbrstVu1DEnable = 1u << 10;
constexpr uint32_t kFbrstVu1TEnable = 1u << 11;
constexpr uint32_t kVpuStatVu1DStop = 1u << 9;
constexpr uint32_t kVpuStatVu1TStop = 1u << 10;
constexpr uint32_t kVpuStatVu1Stops = kVpuStatVu1DStop | kVpuStatVu1TStop;

struct Vu1DumpSettings {
    std::string folder;
    FrameRange frames;
};

// The environment is read once, at the first call, and later changes to it have no effect.
const Vu1DumpSettings& vu1DumpSettings()
{
    static const Vu1DumpSettings settings = [] {
        Vu1DumpSettings s;
        if (const char* folder = std::getenv("VAXO_VU1_DUMP"))
            s.folder = folder;
        // Stays false unless both variables are present and parseFrameRange accepts the range;
        // without it nothing is dumped.
        s.frames.set = readVu1DumpRange(s.frames.first, s.frames.last);
        return s;
    }();
    return settings;
}

}  // namespace

bool readVu1DumpRange(uint64_t& firstFrame, uint64_t& lastFrame)
{
    const char* range = std::getenv("VAXO_VU1_DUMP_RANGE");
    if (!range || !std::getenv("VAXO_VU1_DUMP"))
        return false;
    return parseFrameRange(range, firstFrame, lastFrame);
}

// runVu1 calls this before the program runs, so the dump shows the state the run begins from. kind
// is 0 for a start and 1 for a continue.
void dumpVu1Microprogram(PS2Runtime& runtime, uint32_t kind, uint32_t pc, uint32_t top, uint32_t itop)
{
    const Vu1DumpSettings& settings = vu1DumpSettings();
    if (!settings.frames.set)
        return;
    PS2Memory& memory = runtime.memory;
    const uint64_t frame = memory.vblankCount();
    if (!settings.frames.contains(frame))
        return;

    if (FILE* code = openFrameDump(settings.folder, "vu1code", frame, "wb")) {
        if (memory.vu1Code)
            std::fwrite(memory.vu1Code, 1, kVu1MemorySize, code);
        std::fclose(code);
    }

    FILE* records = openFrameDump(settings.folder, "vu1", frame, "ab");
    if (!records)
        return;
    // A record is these four little-endian words, 16 bytes, then VU1 data memory if there is any,
    // then the interpreter's register block as it lies in host memory.
    uint8_t header[16];
    writeLe32(header, kind);
    writeLe32(header + 4, pc);
    writeLe32(header + 8, top);
    writeLe32(header + 12, itop);
    std::fwrite(header, 1, sizeof(header), records);
    if (memory.vu1Data)
        std::fwrite(memory.vu1Data, 1, kVu1MemorySize, records);
    std::fwrite(&runtime.vu1Interpreter.regs, 1, sizeof(VuRegisterBlock), records);
    std::fclose(records);
}

// May be called repeatedly: while both pointers are unchanged it returns at once and running state
// survives. When either changes, the devices are bound anew and the IOP and both interpreters are
// reset. False means that one of the two memories is absent.
bool PS2Runtime::syncCoreSubsystems()
{
    uint8_t* rdram = memory.rdram;
    uint8_t* gsMemory = memory.gsLocalMemory;
    if (!rdram || !gsMemory)
        return false;
    if (rdram == boundRdram && gsMemory == boundGsMemory)
        return true;

    gsDevice.attachMemory(gsMemory, kGSMemorySize, memory.gsPrivileged);
    // This callback and the two hooks below capture this, so the runtime must stay at its address
    // while they can be called.
    gifPacketBatch.setConsumer([this](const uint8_t* data, uint32_t size) { gsDevice.processGifPacket(data, size); });
    memory.gifPacketBatch = &gifPacketBatch;
    memory.vu1StartHook = [this](uint32_t pc, uint32_t top, uint32_t itop) {
        return startVu1Program(pc, top, itop);
    };
    memory.vu1ContinueHook = [this](uint32_t top, uint32_t itop) { continueVu1Program(top, itop); };

    resetIop();
    vu0Interpreter.reset();
    vu1Interpreter.reset();
    boundRdram = rdram;
    boundGsMemory = gsMemory;
    return true;
}

uint32_t PS2Runtime::startVu1Program(uint32_t pc, uint32_t top, uint32_t itop)
{
    return runVu1(true, pc, top, itop);
}

void PS2Runtime::continueVu1Program(uint32_t top, uint32_t itop)
{
    // The result is dropped here; off the worker thread runVu1 has already stored it in the guest
    // context. continueProgram takes no pc, so 0 is passed.
    runVu1(false, 0, top, itop);
}

// The answer is the VPU_STAT word with VU1's stop bits: the guest context's,
// or on the worker the run hook's result (or the interpreter's stops alone).
uint32_t PS2Runtime::runVu1(bool start, uint32_t pc, uint32_t top, uint32_t itop)
{
    dumpVu1Microprogram(*this, start ? 0 : 1, pc, top, itop);

    vaxo::host::Vu1Run run{memory.vu1Code, memory.vu1Data, memory.vu1CodeGeneration.load(), pc,
                           start ? 0u : 1u, top, itop, 0};
    const bool hooked = hasVu1RunHook();
    // The worker never touches guest CPU state: it runs with status 0, and
    // the interpreter with its D and T stops off.
    const bool onWorker = Vif1Worker::isWorkerThread();
    // Returning here means that a hooked run further down always has a context, which it uses
    // without a null test.
    if (hooked && onWorker)
        return callVu1RunHook(run);

    R5900Context* ctx = nullptr;
    if (!onWorker) {
        // With no kernel or no current context, the runtime's own context is used.
        ctx = kernel ? kernel->currentContext() : nullptr;
        if (!ctx)
            ctx = &context;
    }

    if (hooked) {
        run.status = ctx->fbrst;
        const uint32_t result = callVu1RunHook(run);
        // Only the two stop bits are replaced: a status of 0x201 with a result of 0x400 becomes
        // 0x401.
        ctx->vpuStat = (ctx->vpuStat & ~kVpuStatVu1Stops) | (result & kVpuStatVu1Stops);
        return ctx->vpuStat;
    }

    VUInterpreter& vu1 = vu1Interpreter;
    // Set before each run, so that enables from an earlier run on another context do not linger.
    vu1.regs.dEnable = (ctx && (ctx->fbrst & kFbrstVu1DEnable)) ? 1 : 0;
    vu1.regs.tEnable = (ctx && (ctx->fbrst & kFbrstVu1TEnable)) ? 1 : 0;
    if (start)
        vu1.startProgram(memory.vu1Code, kVu1MemorySize, memory.vu1Data, kVu1MemorySize, &gsDevice, &memory, pc,
                         top, itop, kVu1CycleBudget);
    else
        vu1.continueProgram(memory.vu1Code, kVu1MemorySize, memory.vu1Data, kVu1MemorySize, &gsDevice, &memory,
                            top, itop, kVu1CycleBudget);
    const uint32_t stops = (vu1.regs.dStopped ? kVpuStatVu1DStop : 0) | (vu1.regs.tStopped ? kVpuStatVu1TStop : 0);
    if (!ctx)
        return stops;
    ctx->vpuStat = (ctx->vpuStat & ~kVpuStatVu1Stops) | stops;
    return ctx->vpuStat;
}
