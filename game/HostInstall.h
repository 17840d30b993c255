// What the game layer installs in the runtime at start-up: the host front end
// (the SDL host unless LY1_RAYLIB asks for the built-in window), the VU1 back
// end, and, once the boot executable is loaded, the game's hooks.
#pragma once

#include "ProgramEntry.h"
#include "graphics/GraphicsHooks.h"

#include <cstdint>
#include <functional>

class PS2Runtime;

namespace lyr {

// Makes the failed checks of the emulator code drop the open saves as the
// runtime's fatal ends do; loads the host settings, keeps their venue switch
// and audio offset, and makes the SDL host the runtime's front end (unless
// LY1_RAYLIB is set to a value that is not empty and does not begin with
// "0"); then installVu1.
void installHost(PS2Runtime& runtime);
// True when LY1_RAYLIB (the given value) asks for the built-in window.
bool wantsBuiltInWindow(const char* value);

// The VU recompiler's entries that the VU1 choice hands VU1 to.
struct VuJitEntries {
    // Receives the recompiler's XGKICK output; sets its rounding mode.
    void (*setVu1XgkickSink)(int roundingMode, std::function<void(const std::uint8_t*, std::uint32_t)> sink);
    // The recompiler's VU memory block, or null when it has none.
    std::uint8_t* (*vuJitMemory)(std::uint8_t block);
    std::uint32_t (*runVu1OnVuJit)(vaxo::host::Vu1Run run);
};
// Null: the VU recompiler is not built in.
const VuJitEntries* builtInVuJit();
// The MXCSR rounding field (0 nearest, 1 down, 2 up, 3 toward zero) of a
// <cfenv> rounding mode; what installVu1 hands the recompiler for the
// interpreter's mode.
int vu1MxcsrRoundingField(int feMode);

// LY1_VU1 "interp" keeps VU1 programs on the runtime's interpreter; any other
// value hands them to the VU recompiler when one is given. Without one every
// value takes the interpreter.
void installVu1(PS2Runtime& runtime);
void installVu1(PS2Runtime& runtime, const VuJitEntries* vuJit);

// Once the boot executable is loaded: the synthesizer, the pad and screen
// hooks, movie audio, the traces, the venue switch, the flares hook and the
// V-blank rate of LY1_VBLANK_HZ, in this order.
void installGameHooks(PS2Runtime& runtime);

// LY1_VBLANK_HZ, when it reads as a positive rate whose period in
// nanoseconds fits 64 bits, sets the kernel's V-blank period; anything else
// leaves the default.
void installVblankRate(PS2Runtime& runtime);

// The steps a game build hands runProgram: installHost; the overrides, from
// the ELF loader; installGameHooks once the executable is loaded; and when
// the run ends the trace thread stopped and the audio device closed, before
// the runtime goes.
ProgramSteps gameProgramSteps();

struct HostChoices {
    bool venue = true;
    std::int32_t audioOffsetMs = 0;
};
const HostChoices& hostChoices();

} // namespace lyr
