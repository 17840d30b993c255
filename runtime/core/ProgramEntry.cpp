#include "ProgramEntry.h"

#include "ElfLoader.h"
#include "HostPaths.h"
#include "PS2Runtime.h"
#include "disc/DiscImage.h"
#include "disc/GameTitleTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

constexpr uint32_t kDefaultScreenshotInterval = 60;

}  // namespace

bool parseCommandLineOptions(const std::vector<std::string>& args, CommandLineOptions& options,
                             std::string& unknownArgument)
{
    bool haveImage = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--mc" && hasValue) {
            options.memcardFolder = args[++i];
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--shots" && hasValue) {
            options.screenshotFolder = args[++i];
        } else if (arg == "--hidden") {
            options.hidden = true;
        } else if (arg == "--shot-every" && hasValue) {
            options.screenshotEvery = uint32_t(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else if (!arg.empty() && arg[0] != '-' && !haveImage) {
            options.discImage = arg;
            haveImage = true;
        } else {
            unknownArgument = arg;
            return false;
        }
    }
    if (!options.screenshotFolder.empty() && options.screenshotEvery == 0)
        options.screenshotEvery = kDefaultScreenshotInterval;
    return true;
}

std::string titleKeyForBootFile(const std::string& bootFile)
{
    std::string key = bootFile;
    if (const size_t underscore = key.find('_'); underscore != std::string::npos)
        key[underscore] = '-';
    if (const size_t dot = key.find('.'); dot != std::string::npos)
        key.erase(dot, 1);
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
    try {
        const std::string bootPath = std::filesystem::path(resolveBootPath(args)).string();
        if (args.size() >= 2 && !args[1].empty())
            std::cout << "Using argv boot path" << std::endl;
        const std::string bootFile = bootFileName(bootPath);
        const std::string title = windowTitleForBootFile(bootFile);

        CommandLineOptions options;
        std::string unknown;
        if (!parseCommandLineOptions(args, options, unknown)) {
            std::cerr << "unknown argument: " << unknown << std::endl;
            return kExitUsage;
        }

        auto runtime = std::make_unique<PS2Runtime>(module);
        runtime->hiddenWindow = options.hidden;
        runtime->muteAudio = options.mute;
        runtime->screenshotDir = options.screenshotFolder.wstring();
        runtime->screenshotEvery = options.screenshotEvery;

        if (!runtime->initialize(title.c_str())) {
            std::cerr << "Failed to initialize PS2 runtime" << std::endl;
            return kExitFailure;
        }
        if (!options.discImage.empty()) {
            HostPaths paths = getHostPaths();
            paths.cdImagePath = options.discImage;
            setHostPaths(paths);
            // The open reports its own failure.
            if (!openConfiguredDiscImage())
                return kExitFailure;
        }
        if (!runtime->loadELF(bootPath)) {
            std::cerr << "Failed to load ELF file: " << bootPath << std::endl;
            return kExitFailure;
        }
        if (!options.memcardFolder.empty()) {
            HostPaths paths = getHostPaths();
            paths.memcardRoot = options.memcardFolder;
            setHostPaths(paths);
        }
        runtime->run();
        return kExitSuccess;
    } catch (const std::exception& e) {
        std::cerr << "[main] fatal exception: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "[main] fatal exception: unknown" << std::endl;
    }
    return kExitFailure;
}
