#include "BundledGuestModule.h"

#include "demo_module_module.h"

namespace bundled_guest {

const GuestModuleDescriptor& module()
{
    return guest_module_demo_module::moduleDescriptor;
}

std::string defaultBootElf()
{
    return LYRPORT_BUNDLED_ELF;
}

}  // namespace bundled_guest
