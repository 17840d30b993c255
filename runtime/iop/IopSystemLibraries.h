// sysmem, loadcore, stdio, sysclib, heaplib and ioman's driver calls: the IOP
// system libraries served on the host. They keep no state but the driver table.
#pragma once

#include "IopCpuContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vaxo::iop {

class IopBus;
class IopHost;
class IopLibraryTable;

namespace detail {
class IopGuestExecutor;
}

struct IopDriverRecord {
    uint32_t device = 0;
    uint32_t gp = 0;
    std::string name;
};

class IopDriverTable {
public:
    static constexpr size_t kMaximumDrivers = 16;
    void reset() { drivers.clear(); }
    std::vector<IopDriverRecord> drivers;
};

// What the system libraries work on.
struct IopSystemLibraries {
    IopBus& bus;
    IopHost& host;
    IopLibraryTable& libraries;
    IopDriverTable& drivers;
    detail::IopGuestExecutor& executor;
};

bool handleSysmem(IopSystemLibraries& system, uint32_t index, IopCpuContext& context);
bool handleLoadcore(IopSystemLibraries& system, uint32_t index, IopCpuContext& context);
bool handleStdio(IopSystemLibraries& system, uint32_t index, IopCpuContext& context);
bool handleSysclib(IopSystemLibraries& system, uint32_t index, IopCpuContext& context);
bool handleHeaplib(IopSystemLibraries& system, uint32_t index, IopCpuContext& context);
bool handleIoman(IopSystemLibraries& system, uint32_t index, IopCpuContext& context);
// Logs tag + the text at `address` and answers its length + `extra` in v0.
void logIopText(IopSystemLibraries& system, IopCpuContext& context, const char* tag, uint32_t address,
                uint32_t extra);

}  // namespace vaxo::iop
