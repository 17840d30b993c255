#include "BundledGuestModule.h"

#include LYRPORT_BUNDLED_MODULE_HEADER

namespace bundled_guest {

const GuestModuleDescriptor& module()
{
    return LYRPORT_BUNDLED_MODULE_NAMESPACE::moduleDescriptor;
}

std::string defaultBootElf()
{
    return LYRPORT_BUNDLED_ELF;
}

}  // namespace bundled_guest
