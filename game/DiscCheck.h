// The start-up disc-image check: finds the player's image of the game's disc,
// proves it is the one release the generated code was made from, extracts the
// boot executable and rewrites main's argument list to boot it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lyr {

// What identifies the accepted release: SHA-1 digests as 40 lowercase hex
// digits, and the image size in bytes.
struct DiscRelease {
    std::string bootDigest;   // of the boot executable "SLUS_298.71"
    std::string imageDigest;  // of the whole image
    std::uint64_t imageSize = 0;
};

// The release named by the build settings LYRPORT_DISC_BOOT_SHA1,
// LYRPORT_DISC_IMAGE_SHA1 and LYRPORT_DISC_IMAGE_SIZE.
const DiscRelease& builtInDiscRelease();

// Where the check looks and how it tells the player; the program keeps the
// defaults.
struct DiscCheckSetup {
    DiscRelease release = builtInDiscRelease();
    // Empty: SDL's base path, or the folder of argument 0 when SDL has none.
    std::filesystem::path programFolder;
    // Empty: an SDL error message box titled "Lyrport".
    std::function<void(const std::string& message)> showFailure;
};

// On return `args` is unchanged (a direct boot of an ELF or "SLUS_298.71"),
// replaced by {program, data/SLUS_298.71, image, "--mc", memcards, kept player
// arguments...}, or empty: main must then return 1. A failure while listing a
// folder throws std::filesystem::filesystem_error. The card folders the
// replaced arguments name are checked before the image is read, so that
// their refusal is shown in both languages; replaced arguments that do not
// parse as options are left for the run to refuse.
void verifyDiscImage(std::vector<std::string>& args);
void verifyDiscImage(std::vector<std::string>& args, const DiscCheckSetup& setup);

}  // namespace lyr
