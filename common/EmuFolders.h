// The process-wide folders of the emulator code: where the cache files and
// the devices' shader caches go (the bridge sets it when it opens the GS) and
// where diagnostic dumps go (nothing sets it: dumps are skipped while empty).
#pragma once

#include <string>

extern std::string EmuCacheFolder;
extern std::string EmuLogFolder;
