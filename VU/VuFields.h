// The fields of the instruction word being compiled (`code` of the state), as
// the handlers read them.
#pragma once

#include "VuJitState.h"

#include <cstdint>

namespace vuJit {

inline int fieldFs(const VuJitState& s) { return int((s.code >> 11) & 31); }
inline int fieldFt(const VuJitState& s) { return int((s.code >> 16) & 31); }
inline int fieldFd(const VuJitState& s) { return int((s.code >> 6) & 31); }
inline int fieldIs(const VuJitState& s) { return int((s.code >> 11) & 15); }
inline int fieldIt(const VuJitState& s) { return int((s.code >> 16) & 15); }
inline int fieldId(const VuJitState& s) { return int((s.code >> 6) & 15); }
// The dest mask: x = 8, y = 4, z = 2, w = 1.
inline int destOf(const VuJitState& s) { return int((s.code >> 21) & 15); }
// The one field fsf selects, as a mask.
inline int fsfMask(const VuJitState& s) { return 1 << (3 - int((s.code >> 21) & 3)); }

} // namespace vuJit
