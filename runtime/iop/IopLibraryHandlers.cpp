#include "IopLibraryHandlers.h"

namespace vaxo::iop {

bool handleCdvdman(uint32_t, IopCpuContext&, std::optional<IopCdvdCallback>&) { return false; }

}  // namespace vaxo::iop
