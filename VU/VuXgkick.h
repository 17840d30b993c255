// XGKICK from generated code: a GIF packet of VU1 data memory to the GS path,
// at once or in cycle-paced pieces (the XGKick game fix).
#pragma once

#include "MsAbi.h"

#include <cstdint>

namespace vuJit {

void LYR_MS_ABI XgkickPacketCallback(uint32_t value);
void LYR_MS_ABI XgkickGradualCallback(bool flush);

} // namespace vuJit
