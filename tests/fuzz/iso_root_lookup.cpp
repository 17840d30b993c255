// The disc check's ISO 9660 lookup: the primary volume descriptor, the root
// directory's records and the file they name, from an image file.
#include "FuzzSupport.h"
#include "IsoRootFile.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)lyr::findIsoDirectoryRecord(std::span<const uint8_t>(data, size), "SYSTEM.CNF");
    const lyr::ImageFile image(fuzz_support::writeScratchFile(data, size));
    (void)lyr::readIsoRootFile(image, "SYSTEM.CNF", 4096);
    return 0;
}
