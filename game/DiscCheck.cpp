#include "DiscCheck.h"

#include "ImageFile.h"
#include "IsoRootFile.h"
#include "Sha1.h"
#include "VerifiedMarker.h"
#include "StopSignals.h"
#include "HostPaths.h"
#include "ProgramEntry.h"

#include "common/HostFile.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_filesystem.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace lyr {

namespace {

constexpr std::string_view kBootFileName = "SLUS_298.71";
constexpr std::uint32_t kMaxBootFileSize = 64u << 20;
constexpr std::size_t kImageHashBlockSize = 4u << 20;
constexpr char kMessageBoxTitle[] = "Lyrport";
constexpr char kProgramNameWhenMissing[] = "Lyrport";

constexpr char kNeedImageText[] =
    "Lyrport needs your Lyrant II (USA) disc image (SLUS-29871, v1.00).\n"
    "Put the .iso in the \"iso\" folder next to lyrport, or give its path: lyrport <image.iso>\n"
    "\n"
    "O Lyrport precisa da imagem do seu disco do Lyrant II (USA) (SLUS-29871, v1.00).\n"
    "Coloque o .iso na pasta \"iso\" ao lado do lyrport, ou passe o caminho: lyrport <imagem.iso>";
constexpr char kNotThisGame[] = ": not Lyrant II (USA), SLUS-29871";
constexpr char kNotCleanBootFile[] = ": not a clean Lyrant II (USA) v1.00 image";

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string lowercaseAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

void logLine(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A line of the player's message: capitalised, with its full stop.
std::string sentence(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

bool isDirectBoot(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return false;
    const fs::path given(args[1]);
    return lowercaseAscii(given.extension().string()) == ".elf" || given.filename() == kBootFileName;
}

bool namesImage(const std::vector<std::string>& args)
{
    return args.size() >= 2 && !args[1].empty() && args[1].front() != '-';
}

fs::path findProgramFolder(const std::vector<std::string>& args, const DiscCheckSetup& setup)
{
    if (!setup.programFolder.empty())
        return setup.programFolder;
    if (const char* base = SDL_GetBasePath(); base && *base)
        return fs::path(base);
    std::error_code ec;
    if (args.empty() || args[0].empty()) {
        fs::path cwd = fs::current_path(ec);
        return ec ? fs::path(".") : cwd;
    }
    const fs::path program = fs::absolute(fs::path(args[0]), ec);
    return (ec ? fs::path(args[0]) : program).parent_path();
}

bool hasValidDescriptor(std::FILE* stream)
{
    const int fd = fileno(stream);
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// A process started without a console has nowhere to print; its lines go to
// "Lyrport.log" instead, started afresh each time.
void redirectOutputIfDetached(const fs::path& programFolder)
{
    if (hasValidDescriptor(stdout) && hasValidDescriptor(stderr))
        return;
    const fs::path logPath = programFolder / "Lyrport.log";
    // A FIFO or a device named like the log is not waited on: no log then.
    if (!HostFile::openRegularStream(logPath.c_str(), "w"))
        return;
    std::freopen(logPath.c_str(), "a", stdout);
    std::freopen(logPath.c_str(), "a", stderr);
}

// Regular files (links followed) named *.iso in any case; a folder that cannot
// be opened adds nothing, while a failure part-way through the listing throws.
void addImagesInFolder(const fs::path& folder, std::vector<fs::path>& candidates)
{
    std::error_code ec;
    fs::directory_iterator entry(folder, ec);
    if (ec)
        return;
    for (const fs::directory_iterator end; entry != end; ++entry) {
        std::error_code statusError;
        if (!entry->is_regular_file(statusError))
            continue;
        if (lowercaseAscii(entry->path().extension().string()) == ".iso")
            candidates.push_back(entry->path());
    }
}

std::vector<fs::path> gatherCandidates(const std::vector<std::string>& args, const fs::path& programFolder)
{
    std::vector<fs::path> candidates;
    if (namesImage(args))
        candidates.emplace_back(args[1]);
    const fs::path isoFolder = programFolder / "iso";
    addImagesInFolder(isoFolder, candidates);
    addImagesInFolder(programFolder, candidates);
    // Also "iso" one level up (a program inside a build folder next to it),
    // unless that is the folder already listed.
    const fs::path folderItself = programFolder.has_filename() ? programFolder : programFolder.parent_path();
    const fs::path isoAbove = folderItself.parent_path() / "iso";
    if (isoAbove.lexically_normal() != isoFolder.lexically_normal())
        addImagesInFolder(isoAbove, candidates);
    return candidates;
}

// Empty when the whole image is the release; otherwise the note for the player.
std::string checkWholeImage(const ImageFile& image, const DiscRelease& release, const fs::path& marker)
{
    const std::optional<ImageFile::Status> status = image.status();
    if (!status)
        return "cannot read it";
    const std::string key = verifiedMarkerKey(status->size, status->lastWriteTime, release.imageDigest);
    if (verifiedMarkerHolds(marker, key))
        return {};
    // More than 4 GiB to read: a wrong size rejects the image without it.
    if (status->size != release.imageSize)
        return "its size is " + std::to_string(status->size) + " bytes, the original's " +
               std::to_string(release.imageSize);
    logLine("[ly2] checking the whole disc image against Redump (once)...");
    // More than 4 GiB: a stop signal ends the reading between blocks.
    const std::optional<std::string> digest =
        image.sha1OfContent(kImageHashBlockSize, [] { return receivedStopSignal() != 0; });
    if (!digest)
        return "cannot read it";
    if (*digest != release.imageDigest)
        return "its SHA-1 is " + *digest + ", the original's " + release.imageDigest;
    appendToVerifiedMarker(marker, key);
    return {};
}

// Whole or not at all: a full disk leaves the old file, or none.
bool writeBootFile(const fs::path& path, const std::vector<std::uint8_t>& contents)
{
    return HostFile::writeAllBytes(path.c_str(), contents.data(), contents.size());
}

void showFailure(const DiscCheckSetup& setup, const std::string& message)
{
    if (setup.showFailure) {
        setup.showFailure(message);
        return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kMessageBoxTitle, message.c_str(), nullptr);
}

void fail(std::vector<std::string>& args, const DiscCheckSetup& setup, const std::string& message)
{
    logLine("[ly2] " + message);
    showFailure(setup, message);
    args.clear();
}

}  // namespace

void verifyDiscImage(std::vector<std::string>& args)
{
    verifyDiscImage(args, DiscCheckSetup{});
}

void verifyDiscImage(std::vector<std::string>& args, const DiscCheckSetup& setup)
{
    const bool directBoot = isDirectBoot(args);
    const fs::path programFolder = findProgramFolder(args, setup);
    redirectOutputIfDetached(programFolder);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (directBoot)
        return;

    const fs::path dataFolder = programFolder / "data";
    const fs::path memcardFolder = programFolder / "memcards";
    const fs::path marker = dataFolder / "disc.verified";
    std::string details;

    for (const fs::path& candidate : gatherCandidates(args, programFolder)) {
        const ImageFile image(candidate);
        // A missing or unreadable file is said as such, not as another game.
        if (!image.isOpen()) {
            details += "\n  " + utf8(candidate) + image.openFailure();
            continue;
        }
        const std::optional<std::vector<std::uint8_t>> bootFile =
            readIsoRootFile(image, kBootFileName, kMaxBootFileSize);
        if (!bootFile) {
            details += "\n  " + utf8(candidate) + kNotThisGame;
            continue;
        }
        if (sha1Hex(*bootFile) != setup.release.bootDigest) {
            details += "\n  " + utf8(candidate) + kNotCleanBootFile;
            continue;
        }

        const fs::path bootPath = dataFolder / kBootFileName;
        std::vector<std::string> rewritten{args.empty() ? std::string(kProgramNameWhenMissing) : args[0],
                                           bootPath.string(), candidate.string(), "--mc", memcardFolder.string()};
        const std::size_t firstKept = namesImage(args) ? 2 : 1;
        if (args.size() > firstKept)
            rewritten.insert(rewritten.end(), args.begin() + static_cast<std::ptrdiff_t>(firstKept), args.end());

        std::error_code ignored;
        fs::create_directories(dataFolder, ignored);
        fs::create_directories(memcardFolder, ignored);
        // The card folders the run will use (a --mc of the player's wins),
        // refused before the image is read, as the other failures are.
        // Said in both languages, as the check's other refusals are.
        CommandLineOptions options;
        std::string error;
        std::string inPortuguese;
        const bool parsed = parseCommandLineOptions(rewritten, options, error);
        if (parsed &&
            !checkMemoryCardFolders(memcardRootOfRun(bootPath.string(), options.memcardFolder), error,
                                    &inPortuguese)) {
            fail(args, setup, sentence(error) + "\n" + sentence(inPortuguese));
            return;
        }
        const std::string note = checkWholeImage(image, setup.release, marker);
        // Stopped while the image was read: no failure to show, the start ends.
        if (receivedStopSignal()) {
            args.clear();
            return;
        }
        if (!note.empty()) {
            details += "\n  " + utf8(candidate) + ": not the original Lyrant II (USA) v1.00 disc (" + note +
                       "); Lyrport runs the unmodified disc only";
            continue;
        }

        if (!writeBootFile(bootPath, *bootFile)) {
            const std::string shown = utf8(bootPath);
            fail(args, setup, "Could not write " + shown + ".\nNão foi possível gravar " + shown + ".");
            return;
        }
        logLine("[ly2] disc: " + utf8(candidate));
        args = std::move(rewritten);
        return;
    }

    std::string message = kNeedImageText;
    if (!details.empty())
        message += "\n" + details;
    fail(args, setup, message);
}

}  // namespace lyr
