// The GS's working copy of its settings. The GS front end fills it when it
// starts or reopens the renderer; all GS code reads it, never EmuConfig.GS.
#pragma once

#include "Config.h"

extern GSConfig ActiveGSConfig;
