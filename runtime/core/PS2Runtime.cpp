// The runtime object's life: construction, initialise (with a host front end or
// the built-in raylib window), the stop request, teardown, and the thin
// forwards to the IOP side.
#include "PS2Runtime.h"

#include "iop/IopCoreServices.h"
#include "kernel/EeKernel.h"
#include "raylib.h"
#include "stubs/IopSoundBank.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr uint32_t kWindowWidth = 640;
constexpr uint32_t kWindowHeight = 448;
constexpr int kTargetFps = 60;

}  // namespace

// The body runs after every member is constructed, so the kernel and the IOP side can be handed
// this runtime here. The context is zeroed first because the assignments after it set only a few
// fields.
PS2Runtime::PS2Runtime()
{
    std::memset(&context, 0, sizeof(context));
    context.q = 1.0f;
    context.random = 47;
    context.status = 0x10001;
    context.prid = 0x2E20;
    kernel = std::make_unique<EeKernel>(this);
    resetR5900Context(context);
    setIopSide(std::make_unique<vaxo::iop::IopCoreServices>(*this));
}

// The delegated constructor has finished before the module is bound, so if bindGuestModule throws,
// the destructor still runs and cleans up.
PS2Runtime::PS2Runtime(const GuestModuleDescriptor& module) : PS2Runtime()
{
    bindGuestModule(module);
}

// Raises the stop flag and tells the kernel before the host front end is shut down. Exceptions are
// caught because a destructor is noexcept by default, and one that escaped would end the process.
PS2Runtime::~PS2Runtime()
{
    stopRequested.store(true);
    try {
        if (kernel)
            kernel->requestStop();
        shutdownHost();
        // Asks raylib itself, so a run that was muted or never got as far as audio has no device
        // to close.
        if (IsAudioDeviceReady()) {
            CloseAudioDevice();
            soundBank.setAudioReady(false);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[~PS2Runtime] cleanup exception: %s\n", e.what());
        return;
    } catch (...) {
        std::fprintf(stderr, "[~PS2Runtime] cleanup exception: unknown\n");
        return;
    }
    if (IsWindowReady())
        CloseWindow();
}

// Guest memory comes first, then the core subsystems, then the window or front end. Failures,
// exceptions included, come back as false.
bool PS2Runtime::initialize(const char* title)
{
    try {
        if (!memory.initialize(kDefaultRamSize)) {
            std::fprintf(stderr, "Failed to initialize PS2 memory\n");
            return false;
        }
        if (!syncCoreSubsystems()) {
            std::fprintf(stderr, "Failed to bind runtime core subsystems\n");
            return false;
        }
        if (hostFrontend) {
            // A front end that fails part-way has still started threads or windows.
            hostStarted = true;
            return hostFrontend->initialize(*this, title);
        }

        unsigned flags = FLAG_WINDOW_RESIZABLE;
        if (hiddenWindow)
            flags |= FLAG_WINDOW_HIDDEN;
        // raylib reads these flags when it creates the window, so they must be set before
        // InitWindow.
        SetConfigFlags(flags);
        InitWindow(int(kWindowWidth), int(kWindowHeight), title ? title : "");
        if (!muteAudio)
            InitAudioDevice();
        // A device that fails to open does not fail the start: the sound bank is told there is
        // none, as for a muted run, and initialize still returns true.
        soundBank.setAudioReady(muteAudio ? false : IsAudioDeviceReady());
        SetTargetFPS(kTargetFps);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed to initialize PS2 runtime: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Failed to initialize PS2 runtime: unknown exception\n");
    }
    return false;
}

void PS2Runtime::shutdownHost()
{
    if (!hostStarted || !hostFrontend)
        return;
    // Cleared before the call, so a later call, such as the destructor's after a normal run,
    // returns at once even if this shutdown threw.
    hostStarted = false;
    hostFrontend->shutdown(*this);
}

// Sets the flag that isStopRequested reads, then passes the request to the kernel. It only asks,
// and does not wait for the run to end.
void PS2Runtime::requestStop()
{
    stopRequested.store(true);
    if (kernel)
        kernel->requestStop();
}

// Forwards to the IOP side, or the answers the runtime gives without one.

void PS2Runtime::resetIop()
{
    // The constructor installs a side, but setIopSide can replace it with null, so each forward
    // tests the pointer first.
    if (iopSide)
        iopSide->reset();
}

uint32_t PS2Runtime::allocIopHeap(uint32_t size, uint32_t alignment)
{
    return iopSide ? iopSide->allocHeap(size, alignment) : 0;
}

bool PS2Runtime::freeIopHeap(uint32_t address)
{
    return iopSide && iopSide->freeHeap(address);
}

bool PS2Runtime::readIopMemory(uint32_t address, void* destination, uint32_t length)
{
    return iopSide && iopSide->readMemory(address, destination, length);
}

bool PS2Runtime::writeIopMemory(uint32_t address, const void* source, uint32_t length)
{
    return iopSide && iopSide->writeMemory(address, source, length);
}

bool PS2Runtime::clearIopMemory(uint32_t address, uint32_t length)
{
    return iopSide && iopSide->clearMemory(address, length);
}

bool PS2Runtime::isIopRangeValid(uint32_t address, uint32_t length)
{
    return iopSide && iopSide->isRangeValid(address, length);
}

IopModuleLoadResult PS2Runtime::loadIopModule(std::string_view path, const uint8_t* arguments,
                                              uint32_t argumentLength)
{
    return iopSide ? iopSide->loadModule(path, arguments, argumentLength) : IopModuleLoadResult{};
}

uint32_t PS2Runtime::queryIopServices(const RpcArgumentCandidates& candidates)
{
    return iopSide ? iopSide->queryServices(candidates) : 0;
}

bool PS2Runtime::hasIopRpcServer(uint32_t sid)
{
    return iopSide && iopSide->hasRpcServer(sid);
}

IopRpcReply PS2Runtime::callIopRpc(uint8_t* rdram, R5900Context& caller, IopRpcRequest& request)
{
    return iopSide ? iopSide->callRpc(rdram, caller, request) : IopRpcReply{};
}

void PS2Runtime::notifyIopServices(uint8_t* rdram, const SifDmaNotice& notice)
{
    // Without an IOP side the notice is dropped.
    if (iopSide)
        iopSide->notifySifDma(rdram, notice);
}
