// The guest program the program carries: its recompiled module, and the ELF
// that boots when the program starts without arguments.
#pragma once

#include "R5900Context.h"

#include <string>

namespace bundled_guest {

const GuestModuleDescriptor& module();
// The bundled demo ELF in the build tree; empty in a build that carries the
// game, which boots through the disc check instead.
std::string defaultBootElf();

}  // namespace bundled_guest
