#include "HostInstall.h"

#include "Assertions.h"
#include "AudioOutput.h"
#include "ExitKeepingSaves.h"
#include "GameAddresses.h"
#include "GameHooks.h"
#include "GameOverrides.h"
#include "KelvaneGsBridge.h"
#include "kernel/EeKernel.h"
#include "MovieAudio.h"
#include "PS2Runtime.h"
#include "SdlHost.h"
#include "SynthService.h"
#include "TraceHooks.h"
#include "Vu1Runner.h"
#include "graphics/VUInterpreter.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace lyr {

namespace {
HostChoices& choices()
{
    static HostChoices stored;
    return stored;
}

constexpr double kNanosecondsPerSecond = 1e9;
// Periods from here on do not fit a signed 64-bit count.
constexpr double kFirstPeriodOutOfRange = 0x1p63;
}  // namespace

const HostChoices& hostChoices() { return choices(); }


bool wantsBuiltInWindow(const char* value) { return value && *value && *value != '0'; }

void installHost(PS2Runtime& runtime)
{
    // Every failed check answered Abort (the renderer's, the VU recompiler's
    // and the rest) ends the process without its destructors, as the
    // runtime's fatal ends do: the open saves are dropped unwritten first.
    SetFatalEndHook(abandonOpenSavesBeforeExit);
    kelvanegs::HostSettings settings;
    kelvanegs::HostSettings::load(settings);
    choices().venue = settings.venue;
    choices().audioOffsetMs = settings.audioOffsetMs;
    if (!wantsBuiltInWindow(std::getenv("LY1_RAYLIB"))) {
        // A test may have installed a bridge of its own.
        if (!kelvanegs::installedGsBridge())
            kelvanegs::installGsBridge(kelvanegs::makeKelvaneGsBridge());
        runtime.hostFrontend = kelvanegs::createSdlHost(settings);
    }
    installVu1(runtime);
}

const VuJitEntries* builtInVuJit()
{
    static const VuJitEntries entries{&setVu1XgkickSink, &vuJitMemory, &runVu1OnVuJitStopBits};
    return &entries;
}

int vu1MxcsrRoundingField(int feMode)
{
    switch (feMode) {
    case FE_TONEAREST: return 0;
    case FE_DOWNWARD: return 1;
    case FE_UPWARD: return 2;
    default: return 3;  // toward zero
    }
}

void installVu1(PS2Runtime& runtime) { installVu1(runtime, builtInVuJit()); }

void installVu1(PS2Runtime& runtime, const VuJitEntries* vuJit)
{
    const char* choice = std::getenv("LY1_VU1");
    if (!vuJit || (choice && std::string_view(choice) == "interp")) {
        std::fprintf(stderr, "[ly2] VU1: the runtime's interpreter\n");
        return;
    }
    // The interpreter's rounding: it is the oracle the recompiler is held to.
    vuJit->setVu1XgkickSink(vu1MxcsrRoundingField(readVu1RoundingMode()), [&runtime](const std::uint8_t* data, std::uint32_t bytes) {
        runtime.memory.submitGifPacket(GifPathId::PATH1, data, bytes, true, false);
    });
    if (vuJit->vuJitMemory(0))
        setVu1MemoryHook([vuJit](bool code) { return vuJit->vuJitMemory(code ? 1 : 0); });
    setVu1RunHook([vuJit](const vaxo::host::Vu1Run& run) { return vuJit->runVu1OnVuJit(run); });
    std::fprintf(stderr, "[ly2] VU1: Kelvane's vuJit\n");
}

namespace {
std::optional<std::int64_t> vblankPeriodForRate(const char* text)
{
    if (!text)
        return std::nullopt;
    const double hz = std::strtod(text, nullptr);
    if (!(hz > 0))
        return std::nullopt;
    // A rate so small that its period overflows would make the conversion
    // undefined: it is as unreadable as text.
    const double period = kNanosecondsPerSecond / hz;
    if (!(period < kFirstPeriodOutOfRange))
        return std::nullopt;
    return std::int64_t(period);
}
}  // namespace

void installVblankRate(PS2Runtime& runtime)
{
    if (const std::optional<std::int64_t> period = vblankPeriodForRate(std::getenv("LY1_VBLANK_HZ")))
        runtime.eeKernel().setVblankPeriod(*period);
}

void installGameHooks(PS2Runtime& runtime)
{
    installSynth(runtime, kGameAddresses, hostChoices().audioOffsetMs);
    installPadHooks(runtime, kGameAddresses);
    installMovieAudio(runtime);
    installTraceHooks(runtime);
    installVenueSwitch(runtime, hostChoices().venue);
    installFlares(runtime);
    installVblankRate(runtime);
}

ProgramSteps gameProgramSteps()
{
    ProgramSteps steps;
    steps.setUpRuntime = installHost;
    steps.bootElfLoaded = [](PS2Runtime& runtime, const BootElfInfo& elf) {
        applyGameOverrides(runtime, elf.path, elf.entryPoint, elf.crc32, elf.crcComputed);
    };
    steps.afterLoad = installGameHooks;
    steps.afterRun = [](PS2Runtime&) {
        // The trace thread reads the runtime: it ends first.
        stopTraceHooks();
        closeAudioDevice();
    };
    return steps;
}

} // namespace lyr
