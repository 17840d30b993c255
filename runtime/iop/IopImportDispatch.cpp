// Routes a recognised import call by library name: to the high-level library
// handlers first, then to an export table a loaded module registered.
#include "IopEmulatorImpl.h"
#include "IopHost.h"
#include "IopLogText.h"
#include "IopSystemLibraries.h"

namespace vaxo::iop::detail {

namespace {

// What a library does with an index its handler did not take.
enum class Untaken { ExportLookup, NotHandled };

}  // namespace

// Each known library sets taken when its handler accepted the index, and untaken says what a
// refusal means. A taken call is finished here; otherwise the call either ends as NotHandled or
// goes on to the export tables, where a loaded module may supply the function.
ImportDispatch IopEmulator::Impl::dispatchImport(const IopImportCall& call, IopCpuContext& context)
{
    const uint32_t index = call.index;
    const std::string& name = call.library;
    auto is = [&](const char* library) { return sameLibraryName(name, library); };
    bool taken = false;
    // The default also covers library names that match no branch below, so libraries known only
    // from a loaded module reach the export lookup.
    Untaken untaken = Untaken::ExportLookup;
    IopSystemLibraries system{bus, host, libraries, drivers, *this};

    if (is("sysmem")) {
        taken = handleSysmem(system, index, context);
    } else if (is("cdvdman")) {
        taken = cdvdman.handleCdvdman(index, context);
        // The pending callback is fetched even when the handler refused the index, but it is
        // queued only for a call that was taken.
        if (const IopPendingCdCallback callback = cdvdman.takePendingCallback(); taken && callback.pending)
            queueCallback({callback.function, callback.gp, callback.reason});
    } else if (is("loadcore")) {
        taken = handleLoadcore(system, index, context);
    } else if (is("thbase") || is("threadman")) {
        taken = threads.handleThbase(index, context, time);
        // From here a refused index returns NotHandled at once: no export is searched, no warning
        // is logged and $v0 is not set here.
        untaken = Untaken::NotHandled;
    } else if (is("thsemap")) {
        taken = threads.handleThsemap(index, context);
        untaken = Untaken::NotHandled;
    } else if (is("thevent")) {
        taken = threads.handleThevent(index, context);
        untaken = Untaken::NotHandled;
    } else if (is("intrman")) {
        taken = interrupts.handleIntrman(index, context, *this);
    } else if (is("vblank")) {
        taken = handleVblank(threads, index, context, time);
    } else if (is("timrman")) {
        taken = timers.handleTimrman(index, context, time);
    } else if (is("sifman")) {
        taken = sif.handleSifman(index, context);
        untaken = Untaken::NotHandled;
    } else if (is("sifcmd")) {
        taken = sif.handleSifcmd(index, context);
        untaken = Untaken::NotHandled;
    } else if (is("ioman")) {
        taken = handleIoman(system, index, context);
    } else if (is("stdio")) {
        taken = handleStdio(system, index, context);
    } else if (is("sysclib")) {
        taken = handleSysclib(system, index, context);
        untaken = Untaken::NotHandled;
    } else if (is("heaplib")) {
        taken = handleHeaplib(system, index, context);
    } else if (is("secrman")) {
        // These three libraries have no handler; the accepted indices just answer 0 further down.
        // For dmacman that is every index.
        taken = index == 4 || index == 5;
    } else if (is("modload")) {
        taken = index == 13;
    } else if (is("dmacman")) {
        taken = true;
    }
    // Limited to the three stubs, because the real handlers' results in $v0 must not be
    // overwritten.
    if (taken && (is("secrman") || is("modload") || is("dmacman")))
        context.gpr[reg::v0] = 0;
    if (taken)
        return ImportDispatch::Handled;
    if (untaken == Untaken::NotHandled)
        return ImportDispatch::NotHandled;

    const uint32_t exported = libraries.findExport(name, index, call.version | kIopVersionSameMajor);
    if (exported != 0) {
        // Execution goes on in the module's own code. No register is changed here, so the export
        // sees the caller's arguments and returns through the caller's $ra.
        context.pc = exported;
        // The jump replaces whatever branch was under way; with the flag left set, the next step
        // would go to the old branch target after one instruction of the export.
        context.inDelaySlot = false;
        return ImportDispatch::JumpedToExport;
    }
    host.log(log_level::warning, "[IOP] unhandled import " + name + ":" + std::to_string(index) + " version=0x" +
                                     lowerHex(call.version) + " pc=0x" + lowerHex(context.pc));
    // The guest reads 0 as the result of the missing function.
    context.gpr[reg::v0] = 0;
    return ImportDispatch::NotHandled;
}

}  // namespace vaxo::iop::detail
