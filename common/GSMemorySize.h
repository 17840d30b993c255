// The size of GS local memory, shared by the GS, the runtime's GS device and
// the bridge between them. Header-only, so every layer may include it.
#pragma once

#include <cstdint>

inline constexpr uint32_t kGSMemorySize = 4 * 1024 * 1024;
