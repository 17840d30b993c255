#include "IopLibraryHandlers.h"

namespace vaxo::iop {

bool handleSysmem(uint32_t, IopCpuContext&) { return false; }
bool handleCdvdman(uint32_t, IopCpuContext&, std::optional<IopCdvdCallback>&) { return false; }
bool handleLoadcore(uint32_t, IopCpuContext&) { return false; }
bool handleSifman(uint32_t, IopCpuContext&) { return false; }
bool handleSifcmd(uint32_t, IopCpuContext&) { return false; }
bool handleIoman(uint32_t, IopCpuContext&, detail::IopGuestExecutor&) { return false; }
bool handleStdio(uint32_t, IopCpuContext&) { return false; }
bool handleSysclib(uint32_t, IopCpuContext&) { return false; }
bool handleHeaplib(uint32_t, IopCpuContext&) { return false; }

}  // namespace vaxo::iop
