// lyrport: the program entry. The disc check may rewrite the argument list;
// the rest of the start, the run and its exit code are runProgram's.
#include "DiscCheck.h"
#include "ExitKeepingSaves.h"
#include "HostInstall.h"
#include "ProgramEntry.h"
#include "StopSignals.h"
#include "BundledGuestModule.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

[[noreturn]] void rethrowForTerminateHandler(std::exception_ptr exception)
{
    std::rethrow_exception(exception);
}

[[noreturn]] void terminateHandler()
{
    std::cerr << "[terminate] unhandled exception" << std::endl;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            rethrowForTerminateHandler(current);
        } catch (const std::system_error& e) {
            std::cerr << "[terminate] std::system_error code=" << e.code().value()
                      << " category=" << e.code().category().name() << " message=" << e.what() << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "[terminate] std::exception: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "[terminate] non-std exception" << std::endl;
        }
    }
    abortKeepingOldSaves();
}

// Without a display the built-in window and the audio device run on SDL's
// dummy drivers, so the program still runs to its end.
void chooseHeadlessDriversWithoutDisplay()
{
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// A build that carries the demo holds no game code, so the disc check has
// nothing to boot: started without a boot executable (options alone are
// fine) it boots the demo, or the executable VAXO_DEFAULT_BOOT_ELF names,
// which the program entry resolves. A build that carries the game always goes
// through the check.
bool bootsBundledDemoWithoutCheck(std::vector<std::string>& args)
{
    const std::string demo = bundled_guest::defaultBootElf();
    if (demo.empty() || !args[1].empty())
        return false;
    const char* configured = std::getenv("VAXO_DEFAULT_BOOT_ELF");
    if (!(configured && *configured))
        args[1] = demo;
    return true;
}

// From the preinit array, before the constructors of the shared libraries
// (some hundred, some 20 ms) and of the program: a stop signal sent while
// they start is recorded, never the default end. Only the dynamic loader's
// own work comes before it. main installs them again (idempotent).
void installStopSignalHandlersFirst(int, char**, char**)
{
    installStopSignalHandlers();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const preinitStopSignals)(int, char**, char**) =
    &installStopSignalHandlersFirst;

}  // namespace

int main(int argc, char** argv)
{
    // First of all: a stop signal from here on ends the start cleanly.
    installStopSignalHandlers();
    std::set_terminate(terminateHandler);
    std::vector<std::string> args(argv, argv + argc);
    if (wantsUsage(args)) {
        std::fputs(programUsage(), stdout);
        return kExitSuccess;
    }
    // A bad command line is said before any disc is looked for.
    if (std::string error; !arrangeCommandLine(args, error)) {
        std::cerr << error << std::endl;
        return kExitUsage;
    }
    if (!bootsBundledDemoWithoutCheck(args)) {
        // The check takes the first plain argument as the image; none is there.
        if (args.size() >= 2 && args[1].empty())
            args.erase(args.begin() + 1);
        lyr::verifyDiscImage(args);
    }
    // A stop during the check (which may read a whole disc image) first.
    if (const int signal = receivedStopSignal())
        return kExitSignalBase + signal;
    if (args.empty())
        return kExitFailure;
    chooseHeadlessDriversWithoutDisplay();

    ProgramSteps steps = lyr::gameProgramSteps();
    // The game's hooks sit at the game's addresses: the demo keeps its own
    // sound set-up and installs nothing else.
    if (!bundled_guest::carriesGame())
        steps.afterLoad = bundled_guest::installSound;
    const int code = runProgram(args, bundled_guest::module(), steps);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
