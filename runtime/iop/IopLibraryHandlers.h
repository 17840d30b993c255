// The high-level versions of the IOP libraries that the import dispatch
// routes calls to. Each is given the export index and the calling context,
// reads a0-a3 and the caller's stack, writes v0, and answers whether it took
// the index. This build takes no index yet: every call falls through to a
// registered export table or the unhandled-import report.
#pragma once

#include "IopCpuContext.h"

#include <cstdint>
#include <optional>

namespace vaxo::iop {

namespace detail {
class IopGuestExecutor;
}

// A callback the CD/DVD library leaves for the emulator to deliver.
struct IopCdvdCallback {
    uint32_t function = 0;
    uint32_t gp = 0;
    uint32_t reason = 0;
};


}  // namespace vaxo::iop
