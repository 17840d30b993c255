/*
 * Binds the program to the guest module chosen by build macros, which supply its header, its
 * namespace, its boot ELF and whether the demo sound is installed.
 */
#include "BundledGuestModule.h"

#include LYRPORT_BUNDLED_MODULE_HEADER

#ifdef LYRPORT_BUNDLED_DEMO_SOUND
#include "DemoSound.h"
#endif

namespace bundled_guest {

const GuestModuleDescriptor& module()
{
    return LYRPORT_BUNDLED_MODULE_NAMESPACE::moduleDescriptor;
}

std::string defaultBootElf()
{
    return LYRPORT_BUNDLED_ELF;
}

bool carriesGame()
{
    return defaultBootElf().empty();
}

#ifdef LYRPORT_BUNDLED_DEMO_SOUND
void installSound(PS2Runtime& runtime) { demo_sound::install(runtime); }
#else
void installSound(PS2Runtime&) {}
#endif

}  // namespace bundled_guest
