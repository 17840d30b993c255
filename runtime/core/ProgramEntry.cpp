/*
 * Turns a command line into one run of the guest and a process exit code. The runProgram overload
 * taking ProgramSteps does the work: it parses the options, finds and checks the boot ELF, the
 * card folders, the disc image and the screenshot folder, and only then makes, initialises, loads
 * and runs a PS2Runtime. The helpers report through an error string and a false result, and
 * runProgram prints the text and picks the exit code. The argument list has a fixed shape: the
 * program name at 0, the boot ELF or an empty string at 1, the rest from 2. arrangeCommandLine
 * brings a line into that shape, so it has to run before runProgram when options may come first.
 */
#include "ProgramEntry.h"

#include "ElfLoader.h"
#include "HostPaths.h"
#include "PS2Runtime.h"
#include "StopSignals.h"
#include "disc/DiscImage.h"
#include "disc/GameTitleTable.h"
#include "disc/MemoryCardState.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace {

// Applies when a folder is given without an interval. The usage text states the same number, so
// the two must change together.
constexpr uint32_t kDefaultScreenshotInterval = 60;

}  // namespace

const char* programUsage()
{
    return "usage: lyrport [<guest ELF>] [<disc image>] [options]\n"
           "       lyrport --help | -h\n"
           "\n"
           "Options may stand before or after the paths:\n"
           "  --mc <dir>         memory-card folder\n"
           "  --mute             no sound device\n"
           "  --hidden           no visible window\n"
           "  --shots <dir>      save screenshots there, every 60 frames unless --shot-every says\n"
           "  --shot-every <n>   a screenshot every n frames, into \"screenshots\" beside the guest\n"
           "                     ELF unless --shots names a folder\n"
           "\n"
           "The guest ELF must be the executable this build was recompiled from; a build that\n"
           "carries the demo boots it when no ELF is given.\n"
           "Exit codes: 0 the guest ended or the window was closed; 1 the start failed, the\n"
           "ELF is not this build's, or the guest failed (a missing recompiled function);\n"
           "2 a bad command line; 128 + n after signal n (129 for SIGHUP, 130 for SIGINT,\n"
           "143 for SIGTERM).\n";
}

namespace {

// wantsUsage, arrangeCommandLine and parseCommandLineOptions all rely on this list to keep an
// option and its value together. A new option with a value must be added here, or its value may be
// taken for a path or for another option.
bool takesValue(const std::string& arg)
{
    return arg == "--mc" || arg == "--shots" || arg == "--shot-every";
}

// An empty string is not plain, and a lone "-" counts as an option.
bool isPlainArgument(const std::string& arg)
{
    return !arg.empty() && arg[0] != '-';
}

}  // namespace

bool wantsUsage(const std::vector<std::string>& args)
{
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h")
            return true;
        // "--mc -h" names a folder.
        if (takesValue(args[i]))
            ++i;
    }
    return false;
}

// Moves the first plain argument into slot 1 and keeps the others in order. For example, "lyrport
// --mute game.elf --mc cards disc.iso" becomes "lyrport game.elf --mute --mc cards disc.iso".
bool arrangeCommandLine(std::vector<std::string>& args, std::string& error)
{
    // These two steps guarantee that args[1] exists before it is read below.
    if (args.empty())
        args.emplace_back("lyrport");
    if (args.size() == 1)
        args.emplace_back();
    // A plain or empty slot 1 already has the right shape, so that line is left as it stands.
    if (!isPlainArgument(args[1]) && !args[1].empty()) {
        // Slot 1 starts empty and stays so when no plain argument turns up; resolveBootPath then
        // looks at the environment.
        std::vector<std::string> arranged{args[0], std::string()};
        bool haveBoot = false;
        for (size_t i = 1; i < args.size(); ++i) {
            // An option moves with its value, so "--mc cards" cannot make "cards" the boot ELF. A
            // last option with its value missing falls through to the final branch, and the parse
            // below reports it.
            if (takesValue(args[i]) && i + 1 < args.size()) {
                arranged.push_back(args[i]);
                arranged.push_back(args[++i]);
            } else if (!haveBoot && isPlainArgument(args[i])) {
                arranged[1] = args[i];
                haveBoot = true;
            } else {
                arranged.push_back(args[i]);
            }
        }
        args = std::move(arranged);
    }
    // The parsed options are thrown away; this pass only checks the line, and runProgram parses it
    // again.
    CommandLineOptions options;
    return parseCommandLineOptions(args, options, error);
}

// Accepts 1 to 4294967295 in plain decimal digits and leaves count untouched on failure. "007" has
// its first nonzero digit at index 2 and gives 7; "000" has no digits left after the zeros and is
// refused as 0.
bool parseFrameCount(const std::string& text, uint32_t& count)
{
    // Ten digits hold any count; leading zeros are not digits of it.
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    // With at most ten digits the value stays below 10,000,000,000, so the 64-bit sum cannot
    // overflow before the range check.
    if (text.empty() || text.size() - first > 10)
        return false;
    uint64_t value = 0;
    for (const char c : std::string_view(text).substr(first)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value == 0 || value > UINT32_MAX)
        return false;
    count = uint32_t(value);
    return true;
}

// Reads from index 2, since slot 1 belongs to the boot ELF. When an option is repeated the last
// one wins, and on failure the options read so far stay set.
bool parseCommandLineOptions(const std::vector<std::string>& args, CommandLineOptions& options, std::string& error)
{
    bool haveImage = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The last argument taking a value is an argument the parse cannot use.
        if (takesValue(arg) && i + 1 >= args.size()) {
            error = "unknown argument: " + arg;
            return false;
        }
        // An empty folder name stands for "not given" in the later checks, so an empty value would
        // be silently ignored if it got through.
        if (takesValue(arg) && args[i + 1].empty()) {
            error = "option " + arg + " needs a value, not an empty one";
            return false;
        }
        if (arg == "--mc") {
            options.memcardFolder = args[++i];
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--shots") {
            options.screenshotFolder = args[++i];
        } else if (arg == "--hidden") {
            options.hidden = true;
        } else if (arg == "--shot-every") {
            const std::string& value = args[++i];
            if (!parseFrameCount(value, options.screenshotEvery)) {
                error = "--shot-every takes a positive whole number of frames (at most 4294967295): " + value;
                return false;
            }
        } else if (isPlainArgument(arg) && !haveImage) {
            // The first plain argument is the disc image. A second one, or an empty argument, ends
            // in the error branch.
            options.discImage = arg;
            haveImage = true;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    // The opposite case, an interval without a folder, is completed in runProgram, where the boot
    // path is known.
    if (!options.screenshotFolder.empty() && options.screenshotEvery == 0)
        options.screenshotEvery = kDefaultScreenshotInterval;
    return true;
}

namespace {

// The folder itself, or the nearest of its parents that is there; a link to
// something that is not there counts as there, for nothing could make the
// folder through it. Empty when nothing on the way is there.
struct NearestEntry {
    std::filesystem::path at;
    std::filesystem::file_status status;
    // What the status query reported for this entry; checkMemoryCardFolder quotes it when the type
    // is none.
    std::error_code error;
    bool danglingLink = false;
};

// Walks from the folder towards the root. If only "/saves" exists, "/saves/cards/slot" is tried
// first, then "/saves/cards", and "/saves" is returned.
NearestEntry nearestEntry(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        const fs::file_status status = fs::status(at, ec);
        // Only a plain "not found" moves on to the parent. An entry whose status could not be read
        // stops the walk too, with its error kept for the message.
        if (status.type() != fs::file_type::not_found)
            return {at, status, ec, false};
        // status follows links, so a dangling one looks missing there; symlink_status looks at the
        // link itself and finds it.
        std::error_code linkError;
        if (fs::is_symlink(fs::symlink_status(at, linkError)))
            return {at, status, ec, true};
        // The root is its own parent, so without this test the loop would never end there.
        if (at == at.parent_path())
            break;
    }
    return {};
}

std::string danglingLinkReason(const NearestEntry& nearest)
{
    return nearest.at.string() + " is a link to something that is not there";
}

std::string unwritableReason(const std::string& reason)
{
    return "cannot be written to (" + reason + ")";
}

}  // namespace

// Makes the folder if need be and checks that files can be created in it. A false result does not
// end the program: runProgram prints the error and switches screenshots off.
bool prepareScreenshotFolder(const std::filesystem::path& folder, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string why;
    const NearestEntry nearest = nearestEntry(folder);
    // exists is false for a status that could not be read, so such an entry goes on to
    // create_directories, whose error gives the system's reason.
    if (nearest.at == folder && fs::exists(nearest.status) && !fs::is_directory(nearest.status)) {
        why = "it is not a folder";
    } else if (nearest.danglingLink) {
        why = danglingLinkReason(nearest);
    } else if (fs::create_directories(folder, ec), ec) {
        // The comma in the condition runs create_directories first and then tests ec. A folder
        // that is already there sets no error.
        why = "it cannot be made (" + ec.message() + ")";
    } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        // Creating a file in a folder takes both write and search permission, hence the two access
        // bits.
        why = "it " + unwritableReason(std::strerror(errno));
    } else {
        return true;
    }
    // Native bytes in the message too: the name need not be UTF-8.
    error = "screenshots cannot be saved in " + folder.string() + ": " + why + "; the run goes on without them";
    return false;
}

namespace {

// Always returns false, so a check can return its result directly. Both reasons begin with a space
// because they follow the folder name; a null inPortuguese skips the second text.
bool refuseCardFolder(const std::filesystem::path& folder, int port, const std::string& why, const std::string& porque,
                      std::string& error, std::string* inPortuguese)
{
    error = "memory card folder " + folder.string() + why + "; nothing could be saved on memory card " +
            std::to_string(port);
    if (inPortuguese)
        *inPortuguese = "a pasta do cartão de memória " + folder.string() + porque +
                        "; nada poderia ser gravado no cartão de memória " + std::to_string(port);
    return false;
}

}  // namespace

// Only looks and creates nothing. On success error is left as it was.
bool checkMemoryCardFolder(const std::filesystem::path& folder, int port, std::string& error,
                           std::string* inPortuguese)
{
    namespace fs = std::filesystem;
    // The folder itself, or the nearest of its parents that is there, must be
    // a folder; a missing card folder is made by the first save.
    const NearestEntry nearest = nearestEntry(folder);
    const fs::path& at = nearest.at;
    const fs::file_status& status = nearest.status;
    // No part of the path exists yet, as with a new relative name, so there is no entry to test.
    if (at.empty())
        return true;
    std::string why;
    std::string porque;
    if (nearest.danglingLink) {
        why = " cannot be used: " + danglingLinkReason(nearest);
        porque = " não pode ser usada: " + at.string() + " é um link para algo que não existe";
    } else if (fs::is_directory(status)) {
        // A card folder must let its files be reached and listed (a game
        // that lists it would see no saves) and be written: a save into a
        // read-only one would be lost. One still to be made needs a
        // parent it can be made in.
        const bool reachable = at != folder || ::access(at.c_str(), R_OK | X_OK) == 0;
        if (reachable && ::access(at.c_str(), W_OK | X_OK) == 0)
            return true;
        // errno belongs to whichever access call failed: when the first one did, the && above
        // skips the second. It is copied here before another call can change it.
        const std::string reason = std::strerror(errno);
        if (!reachable) {
            why = " cannot be used: its files cannot be reached (" + reason + ")";
            porque = " não pode ser usada: não é possível acessar seus arquivos (" + reason + ")";
        } else if (at == folder) {
            why = " cannot be used: it " + unwritableReason(reason);
            porque = " não pode ser usada: não é possível gravar nela (" + reason + ")";
        } else {
            why = " cannot be made: " + at.string() + " " + unwritableReason(reason);
            porque = " não pode ser criada: não é possível gravar em " + at.string() + " (" + reason + ")";
        }
    } else if (status.type() == fs::file_type::none) {
        // The type is none when the status query itself failed, for instance on a parent that may
        // not be searched.
        why = " cannot be used: " + nearest.error.message();
        porque = " não pode ser usada: " + nearest.error.message();
    } else if (at == folder) {
        why = " is not a folder";
        porque = " não é uma pasta";
    } else {
        // A file stands where a parent is needed, as when "/saves" is a regular file and the card
        // folder is "/saves/card".
        why = " cannot be made: " + at.string() + " is not a folder";
        porque = " não pode ser criada: " + at.string() + " não é uma pasta";
    }
    return refuseCardFolder(folder, port, why, porque, error, inPortuguese);
}

bool checkMemoryCardFolders(const std::filesystem::path& root, std::string& error, std::string* inPortuguese)
{
    // Port 1's folder is named after the root's: a root with no name ("/")
    // would put it inside port 0's, where card 0's files would be card 1's.
    if (const std::filesystem::path folder = mcPortFolder(root, 0); folder.filename().empty())
        return refuseCardFolder(
            folder, 1, " cannot be used: memory card 1's folder is named after it, and it has no name",
            " não pode ser usada: a pasta do cartão de memória 1 leva o nome dela, e ela não tem nome", error,
            inPortuguese);
    // Stops at the first port that fails, so error describes one folder only.
    for (int port = 0; port < kMcPortCount; ++port)
        if (!checkMemoryCardFolder(mcPortFolder(root, port), port, error, inPortuguese))
            return false;
    return true;
}

std::filesystem::path defaultScreenshotFolder(const std::string& bootPath)
{
    return normalizeHostPath(std::filesystem::path(bootPath)).parent_path() / "screenshots";
}

// A signal outranks a guest failure: SIGINT, which is 2, gives 130 even if a function was missing
// as well. The flags are final only once the run has ended.
int runExitCode(const PS2Runtime& runtime)
{
    if (const int signal = receivedStopSignal())
        return kExitSignalBase + signal;
    if (runtime.missingTargetDumped.load() || runtime.guestExecutionFailed.load())
        return kExitFailure;
    return kExitSuccess;
}

// Changes the first underscore to a hyphen, drops the first dot and converts to upper case:
// "slus_123.45" becomes "SLUS-12345".
std::string titleKeyForBootFile(const std::string& bootFile)
{
    std::string key = bootFile;
    if (const size_t underscore = key.find('_'); underscore != std::string::npos)
        key[underscore] = '-';
    if (const size_t dot = key.find('.'); dot != std::string::npos)
        key.erase(dot, 1);
    // toupper is undefined for negative values, so each char passes through unsigned char first.
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::string windowTitleForBootFile(const std::string& bootFile)
{
    const char* gameTitle = lookupGameTitle(titleKeyForBootFile(bootFile));
    if (!gameTitle)
        return "Vaxo | " + bootFile;
    return "Vaxo | " + std::string(gameTitle) + " | " + bootFile;
}

// The argument wins over the environment variable, and an empty variable counts as unset. The
// exception is caught in runProgram, which returns kExitFailure.
std::string resolveBootPath(const std::vector<std::string>& args)
{
    if (args.size() >= 2 && !args[1].empty())
        return args[1];
    const char* fallback = std::getenv("VAXO_DEFAULT_BOOT_ELF");
    if (fallback && *fallback)
        return fallback;
    throw std::runtime_error(
        "Unable to determine executable path. Pass the guest ELF as argv[1] or define VAXO_DEFAULT_BOOT_ELF.");
}

int runProgram(const std::vector<std::string>& args, const GuestModuleDescriptor& module)
{
    return runProgram(args, module, ProgramSteps{});
}

int runProgram(const std::vector<std::string>& args, const GuestModuleDescriptor& module,
               const std::function<void(PS2Runtime&)>& setUpRuntime)
{
    ProgramSteps steps;
    steps.setUpRuntime = setUpRuntime;
    return runProgram(args, module, steps);
}

namespace {
// Runs the after-run step when the run ends, however it ends, while the
// runtime is still there.
struct AfterRun {
    // Both members are references, so the steps and the runtime must outlive this object. The step
    // runs inside a destructor, which is noexcept: an exception leaving it would terminate the
    // program.
    const ProgramSteps& steps;
    PS2Runtime& runtime;
    ~AfterRun()
    {
        if (steps.afterRun)
            steps.afterRun(runtime);
    }
};
}  // namespace

int runProgram(const std::vector<std::string>& args, const GuestModuleDescriptor& module, const ProgramSteps& steps)
{
    const std::function<void(PS2Runtime&)>& setUpRuntime = steps.setUpRuntime;
    try {
        // Usage errors first: nothing is opened for a command line that is wrong.
        CommandLineOptions options;
        std::string usageError;
        if (!parseCommandLineOptions(args, options, usageError)) {
            std::cerr << usageError << std::endl;
            return kExitUsage;
        }
        const std::string bootPath = resolveBootPath(args);
        if (args.size() >= 2 && !args[1].empty())
            std::cout << "Using argv boot path" << std::endl;
        const std::string bootFile = bootFileName(bootPath);
        const std::string title = windowTitleForBootFile(bootFile);

        // Before any window opens: a boot ELF that is no regular file or not
        // the build's own code ends the start here. The load takes the bytes
        // read here.
        const std::optional<BootElfFile> bootElf = readBootElf(bootPath, module);
        if (!bootElf) {
            std::cerr << "Failed to load ELF file: " << bootPath << std::endl;
            return kExitFailure;
        }
        // Before any window opens or folder is made: a card folder that
        // cannot be one would lose every save of the run.
        if (std::string error; !checkMemoryCardFolders(memcardRootOfRun(bootPath, options.memcardFolder), error)) {
            std::cerr << error << std::endl;
            return kExitFailure;
        }
        // Before any window opens too: an image that cannot be read. The open
        // reports its own failure.
        if (!options.discImage.empty()) {
            // The current paths are read, changed and stored back, so the other entries keep their
            // values.
            HostPaths paths = getHostPaths();
            paths.cdImagePath = options.discImage;
            setHostPaths(paths);
            if (!openConfiguredDiscImage())
                return kExitFailure;
        }
        if (options.screenshotEvery != 0 && options.screenshotFolder.empty())
            options.screenshotFolder = defaultScreenshotFolder(bootPath);
        if (!options.screenshotFolder.empty()) {
            if (std::string error; !prepareScreenshotFolder(options.screenshotFolder, error)) {
                std::cerr << error << std::endl;
                // Both are cleared, so the runtime is given neither a folder nor an interval.
                options.screenshotFolder.clear();
                options.screenshotEvery = 0;
            } else {
                std::cerr << "[run] a screenshot every " << options.screenshotEvery << " frames into "
                          << options.screenshotFolder.string() << std::endl;
            }
        }

        auto runtime = std::make_unique<PS2Runtime>(module);
        // Declared after the runtime, so it is destroyed first. From here on, every return and
        // exception runs the after-run step.
        const AfterRun afterRun{steps, *runtime};
        runtime->hiddenWindow = options.hidden;
        runtime->muteAudio = options.mute;
        runtime->screenshotDir = options.screenshotFolder;
        runtime->screenshotEvery = options.screenshotEvery;
        // Comes before initialize, so a step can still install a host front end, which initialize
        // would then use instead of opening a raylib window.
        if (setUpRuntime)
            setUpRuntime(*runtime);

        if (!runtime->initialize(title.c_str())) {
            std::cerr << "Failed to initialize PS2 runtime" << std::endl;
            return kExitFailure;
        }
        if (!runtime->loadELF(*bootElf, steps.bootElfLoaded)) {
            std::cerr << "Failed to load ELF file: " << bootPath << std::endl;
            return kExitFailure;
        }
        // Without --mc the stored card root is left alone.
        if (!options.memcardFolder.empty()) {
            HostPaths paths = getHostPaths();
            paths.memcardRoot = options.memcardFolder;
            setHostPaths(paths);
        }
        if (steps.afterLoad)
            steps.afterLoad(*runtime);
        // A stop asked for during the start ends it before the guest runs.
        if (receivedStopSignal())
            return runExitCode(*runtime);
        // Returns after the GameThread has been joined, so the exit code is worked out from final
        // flags.
        runtime->run();
        return runExitCode(*runtime);
    } catch (const std::exception& e) {
        std::cerr << "[main] fatal exception: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "[main] fatal exception: unknown" << std::endl;
    }
    // Reached from both handlers. If the runtime had been made, unwinding has already run the
    // after-run step and destroyed it before the message is printed.
    return kExitFailure;
}
