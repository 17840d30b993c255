// The program entry after the disc check: the boot executable, the window
// title, the command-line options, and one run of the runtime from
// construction to the end of the guest. main.cpp only adds the process-wide
// parts (terminate handler, the disc check, exit).
#pragma once

#include "ElfLoader.h"
#include "R5900Context.h"

class PS2Runtime;

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Exit codes of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A run stopped by signal n exits with kExitSignalBase + n, as a shell reports it.
inline constexpr int kExitSignalBase = 128;

struct CommandLineOptions {
    std::filesystem::path discImage;
    std::filesystem::path memcardFolder;
    std::filesystem::path screenshotFolder;
    bool hidden = false;
    bool mute = false;
    uint32_t screenshotEvery = 0;
};

// The usage text that --help prints, with the exit codes.
const char* programUsage();
// Whether any argument is "--help" or "-h" (an option's value aside).
bool wantsUsage(const std::vector<std::string>& args);

// Lets options stand before the paths: when argument 1 is an option, the
// first plain argument moves to index 1 (an empty string there when there is
// none, as after the program alone) and everything else follows in its order. Then checks the whole list
// as parseCommandLineOptions does; false with its message.
bool arrangeCommandLine(std::vector<std::string>& args, std::string& error);

// Parses the arguments after the boot executable (index 2 on). False with the
// message for an empty argument, an unknown option, an option whose value is
// missing or empty, a --shot-every that is not a positive decimal count of frames that
// fits 32 bits, or a second plain argument.
bool parseCommandLineOptions(const std::vector<std::string>& args, CommandLineOptions& options, std::string& error);

// "screenshots" beside the boot executable: where --shot-every saves without --shots.
std::filesystem::path defaultScreenshotFolder(const std::string& bootPath);

// Creates the screenshot folder when it is missing; false with the message
// and its reason when the path is no folder, is (or lies below) a link to
// nothing, or cannot be made or written to.
bool prepareScreenshotFolder(const std::filesystem::path& folder, std::string& error);

// Whether memory card `port`'s folder can hold the card: it is a folder whose
// files can be listed, reached and written, or it is missing below a folder it
// can be made in (a dangling link is not missing). False with the message for the player, and the same in
// Portuguese when asked for.
bool checkMemoryCardFolder(const std::filesystem::path& folder, int port, std::string& error,
                           std::string* inPortuguese = nullptr);
// The same for the folder of every port of the cards under `root`; the first
// refusal's message. A root with no name ("/") is refused: port 1's folder is
// named after it.
bool checkMemoryCardFolders(const std::filesystem::path& root, std::string& error,
                            std::string* inPortuguese = nullptr);

// The exit code of a finished run: 128 + n after stop signal n, 1 when the
// guest reported a missing recompiled function or failed, else 0.
int runExitCode(const PS2Runtime& runtime);

// "SLUS_298.71" -> "SLUS-29871": first '_' to '-', first '.' dropped, upper case.
std::string titleKeyForBootFile(const std::string& bootFile);
// "Vaxo | " [title " | "] boot file name.
std::string windowTitleForBootFile(const std::string& bootFile);

// Argument 1, else VAXO_DEFAULT_BOOT_ELF when set and not empty; throws
// std::runtime_error when neither names an executable.
std::string resolveBootPath(const std::vector<std::string>& args);

// Everything from the boot path to the end of the run; answers the exit code.
// An exception is reported as "[main] fatal exception: ..." and gives 1.
int runProgram(const std::vector<std::string>& args, const GuestModuleDescriptor& module);
// The same, with a step run on the new runtime before it is initialised (the
// game layer installs its host front end there).
class PS2Runtime;
int runProgram(const std::vector<std::string>& args, const GuestModuleDescriptor& module,
               const std::function<void(PS2Runtime&)>& setUpRuntime);
// The steps the program's own layers take in a run: before the runtime is
// initialised, from the ELF loader once the boot executable is in guest memory
// (before the loader reports its entry point), once it is loaded (just before
// the guest starts), and when the run has ended, however it ended, while the
// runtime is still there.
struct ProgramSteps {
    std::function<void(PS2Runtime&)> setUpRuntime;
    std::function<void(PS2Runtime&, const BootElfInfo&)> bootElfLoaded;
    std::function<void(PS2Runtime&)> afterLoad;
    std::function<void(PS2Runtime&)> afterRun;
};
int runProgram(const std::vector<std::string>& args, const GuestModuleDescriptor& module, const ProgramSteps& steps);
