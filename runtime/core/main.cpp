// lyrport: the program entry. The disc check may rewrite the argument list;
// the rest of the start, the run and its exit code are runProgram's.
#include "DiscCheck.h"
#include "ProgramEntry.h"
#include "BundledGuestModule.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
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
    std::abort();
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

// With no argument at all the bundled guest program boots directly, as if
// it had been named; VAXO_DEFAULT_BOOT_ELF names another one.
void bootBundledProgramWithoutArguments(std::vector<std::string>& args)
{
    if (args.size() > 1)
        return;
    const char* configured = std::getenv("VAXO_DEFAULT_BOOT_ELF");
    std::string boot = configured && *configured ? configured : bundled_guest::defaultBootElf();
    std::error_code ec;
    if (boot.empty() || !std::filesystem::is_regular_file(boot, ec))
        return;
    if (args.empty())
        args.emplace_back("lyrport");
    args.push_back(boot);
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_terminate(terminateHandler);
    std::vector<std::string> args(argv, argv + argc);
    bootBundledProgramWithoutArguments(args);
    lyr::verifyDiscImage(args);
    if (args.empty())
        return kExitFailure;
    chooseHeadlessDriversWithoutDisplay();

    const int code = runProgram(args, bundled_guest::module());
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
