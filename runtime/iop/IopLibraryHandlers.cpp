#include "IopLibraryHandlers.h"

namespace vaxo::iop {

bool handleCdvdman(uint32_t, IopCpuContext&, std::optional<IopCdvdCallback>&) { return false; }
bool handleSifman(uint32_t, IopCpuContext&) { return false; }
bool handleSifcmd(uint32_t, IopCpuContext&) { return false; }

}  // namespace vaxo::iop
