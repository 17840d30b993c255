// The block-transfer routines by format, for the descriptor table. Internal to
// the local-memory code.
#pragma once

#include "GSLocalMemory.h"

namespace GSRoutines {

GSWriteImageFn WriteImageFor(uint32_t psm);
GSUnswizzleTextureFn UnswizzleTextureFor(uint32_t psm);
GSUnswizzleTextureFn UnswizzleTextureIndexedFor(uint32_t psm);
GSUnswizzleBlockFn UnswizzleBlockFor(uint32_t psm);
GSUnswizzleBlockFn UnswizzleBlockIndexedFor(uint32_t psm);

}  // namespace GSRoutines
