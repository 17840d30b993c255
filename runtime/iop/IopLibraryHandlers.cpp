#include "IopLibraryHandlers.h"

namespace vaxo::iop {

bool handleSysmem(uint32_t, IopCpuContext&) { return false; }
bool handleCdvdman(uint32_t, IopCpuContext&, std::optional<IopCdvdCallback>&) { return false; }
bool handleLoadcore(uint32_t, IopCpuContext&) { return false; }
bool handleThbase(uint32_t, IopCpuContext&, uint64_t) { return false; }
bool handleThsemap(uint32_t, IopCpuContext&) { return false; }
bool handleThevent(uint32_t, IopCpuContext&) { return false; }
bool handleIntrman(uint32_t, IopCpuContext&, detail::IopGuestExecutor&) { return false; }
bool handleVblank(uint32_t, IopCpuContext&, uint64_t) { return false; }
bool handleTimrman(uint32_t, IopCpuContext&, uint64_t) { return false; }
bool handleSifman(uint32_t, IopCpuContext&) { return false; }
bool handleSifcmd(uint32_t, IopCpuContext&) { return false; }
bool handleIoman(uint32_t, IopCpuContext&, detail::IopGuestExecutor&) { return false; }
bool handleStdio(uint32_t, IopCpuContext&) { return false; }
bool handleSysclib(uint32_t, IopCpuContext&) { return false; }
bool handleHeaplib(uint32_t, IopCpuContext&) { return false; }

}  // namespace vaxo::iop
