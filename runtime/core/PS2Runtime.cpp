// The runtime object's life: construction, initialise (with a host front end or
// the built-in raylib window), the stop request, teardown, and the thin
// forwards to the IOP side.
#include "PS2Runtime.h"

#include "raylib.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr uint32_t kWindowWidth = 640;
constexpr uint32_t kWindowHeight = 448;
constexpr int kTargetFps = 60;

}  // namespace

PS2Runtime::PS2Runtime()
{
    std::memset(&context, 0, sizeof(context));
    context.q = 1.0f;
    context.random = 47;
    context.status = 0x10001;
    context.prid = 0x2E20;
    kernel = std::make_unique<EeKernel>(this);
    resetR5900Context(context);
}

PS2Runtime::PS2Runtime(const GuestModuleDescriptor& module) : PS2Runtime()
{
    bindGuestModule(module);
}

PS2Runtime::~PS2Runtime()
{
    stopRequested.store(true);
    try {
        if (kernel)
            kernel->requestStop();
        if (IsAudioDeviceReady()) {
            CloseAudioDevice();
            audioReady = false;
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
        if (hostFrontend)
            return hostFrontend->initialize(*this, title);

        unsigned flags = FLAG_WINDOW_RESIZABLE;
        if (hiddenWindow)
            flags |= FLAG_WINDOW_HIDDEN;
        SetConfigFlags(flags);
        InitWindow(int(kWindowWidth), int(kWindowHeight), title ? title : "");
        if (!muteAudio)
            InitAudioDevice();
        audioReady = muteAudio ? false : IsAudioDeviceReady();
        SetTargetFPS(kTargetFps);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed to initialize PS2 runtime: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Failed to initialize PS2 runtime: unknown exception\n");
    }
    return false;
}

void PS2Runtime::requestStop()
{
    stopRequested.store(true);
    if (kernel)
        kernel->requestStop();
}

// The IOP core services are not part of the runtime yet: every forward gives
// the answer the runtime gives without them.
void PS2Runtime::advanceIop(uint64_t) {}

uint32_t PS2Runtime::allocIopHeap(uint32_t, uint32_t)
{
    return 0;
}

bool PS2Runtime::freeIopHeap(uint32_t)
{
    return false;
}

bool PS2Runtime::readIopMemory(uint32_t, void*, uint32_t)
{
    return false;
}

bool PS2Runtime::writeIopMemory(uint32_t, const void*, uint32_t)
{
    return false;
}

bool PS2Runtime::clearIopMemory(uint32_t, uint32_t)
{
    return false;
}

bool PS2Runtime::isIopRangeValid(uint32_t, uint32_t)
{
    return false;
}
