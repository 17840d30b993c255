// The guest program the program carries: its recompiled module, and the ELF
// that boots when the program starts without arguments.
#pragma once

#include "R5900Context.h"

#include <string>

class PS2Runtime;

namespace bundled_guest {

const GuestModuleDescriptor& module();
// The bundled demo ELF in the build tree; empty in a build that carries the
// game, which boots through the disc check instead.
std::string defaultBootElf();

// Whether the program carries the game (it boots through the disc check),
// whose hooks the game layer installs; the demo's guest addresses are not the
// game's.
bool carriesGame();

// Once the boot executable is loaded: the demo's own sound set-up (the
// synthesizer at the demo's addresses); nothing in other builds, whose game
// layer installs the game's.
void installSound(PS2Runtime& runtime);

}  // namespace bundled_guest
