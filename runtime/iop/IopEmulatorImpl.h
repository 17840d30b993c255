// The IOP emulator's state: bus, interpreter, library table, module table,
// the interrupt and callback queues, IOP time, and the nested-call machinery
// through which modules' start routines and library handlers run guest code.
#pragma once

#include "IopBus.h"
#include "IopCdvdman.h"
#include "IopCpuContext.h"
#include "IopEmulator.h"
#include "IopInterpreter.h"
#include "IopKernelManagers.h"
#include "IopLibraryTable.h"
#include "IopModuleRecord.h"
#include "IopSifState.h"
#include "IopSystemLibraries.h"

#include <map>
#include <string>
#include <vector>

namespace vaxo::iop::detail {

struct IopQueuedCallback {
    uint32_t function = 0;
    uint32_t gp = 0;
    uint32_t argument = 0;
};

enum class ImportDispatch { Handled = 0, JumpedToExport = 1, NotHandled = 2 };

class IopEmulator::Impl : public IopGuestExecutor {
public:
    explicit Impl(IopHost& host);

    uint32_t callGuest(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t gp) override;
    uint32_t callGuestWithBudget(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t gp,
                                 uint32_t budget) override;

    void reset();
    void runCycles(uint64_t cycles);
    uint64_t quietCycles() const;
    // The passes of runCycles when something is due before the target.
    void runPasses(uint64_t target);
    uint32_t execute(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t gp,
                     uint32_t budget);
    bool stepContext(IopCpuContext& context);
    ImportDispatch dispatchImport(const IopImportCall& call, IopCpuContext& context);
    void scheduleDmaInterrupt();
    void processDueInterrupts();
    void processDueCallbacks();
    // A CD/DVD callback, delivered a little after the call that left it.
    void queueCallback(const IopQueuedCallback& callback);

    IopModuleLoadResult loadModule(std::string_view path, const uint8_t* arguments, uint32_t argumentLength);
    IopModuleLoadResult loadModuleImage(std::string_view path, const std::vector<uint8_t>& image,
                                        const uint8_t* arguments, uint32_t argumentLength);

    IopHost& host;
    IopBus bus;
    IopThreadManager threads{bus};
    IopInterruptManager interrupts{bus};
    IopTimerManager timers;
    IopDriverTable drivers;
    IopSifState sif{host, bus, threads};
    IopCdvdman cdvdman{host, bus, threads};
    IopInterpreter interpreter{bus};
    IopLibraryTable libraries{bus};
    std::map<int32_t, IopModuleRecord> modules;
    std::map<int32_t, uint64_t> interruptQueue;  // number -> due time
    std::multimap<uint64_t, IopQueuedCallback> callbackQueue;
    int32_t nextModuleId = 1;
    uint32_t arenaCursor = kIopModuleArenaBase;
    uint64_t time = 0;
    uint64_t stepCount = 0;
    uint64_t eeCycleRemainder = 0;
    IopCpuContext* currentContext = nullptr;
    bool interruptGuard = false;
    bool callbackGuard = false;
    int32_t callDepth = 0;

private:
    // Returns the zero words it crossed in one go.
    uint64_t runUntilDone(IopCpuContext& context, uint64_t stepLimit);
    bool interruptEntersNow(const IopCpuContext& context) const;
    uint32_t crossZeroWords(IopCpuContext& context, uint64_t steps);
};

}  // namespace vaxo::iop::detail
