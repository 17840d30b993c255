// The accepted release comes from the build settings (see README.md). The
// defaults name no release, so every image fails the check with the player's
// message until they are set.
#include "DiscCheck.h"

#ifndef LYR_DISC_BOOT_SHA1
#define LYR_DISC_BOOT_SHA1 ""
#endif
#ifndef LYR_DISC_IMAGE_SHA1
#define LYR_DISC_IMAGE_SHA1 ""
#endif
#ifndef LYR_DISC_IMAGE_SIZE
#define LYR_DISC_IMAGE_SIZE 0
#endif

namespace lyr {

const DiscRelease& builtInDiscRelease()
{
    static const DiscRelease release{LYR_DISC_BOOT_SHA1, LYR_DISC_IMAGE_SHA1, LYR_DISC_IMAGE_SIZE};
    return release;
}

}  // namespace lyr
