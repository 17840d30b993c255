// Guest file names from the game and its disc: translated, named as modules
// and resolved to host files, and card names mapped into a card folder: no
// host path may lie outside its folder, by the paths' text or by the resolver
// that opens them.
#include "BeneathRoot.h"
#include "disc/MemoryCardState.h"
#include "stubs/GuestPaths.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const TranslatedGuestPath translated = translateGuestPath(path);
    (void)moduleNameFromPath(translated);
    const HostPathRecord folders{"/fuzz/host", "/fuzz/disc", "/fuzz/cards"};
    std::filesystem::path host;
    if (resolveHostFilePath(path, folders, host)) {
        bool inside = false;
        for (const auto& folder : {folders.hostFolder, folders.discFolder, folders.cardFolder}) {
            const std::filesystem::path relative = host.lexically_relative(folder);
            const bool below = !relative.empty() && *relative.begin() != "..";
            // The resolver that opens the file must agree on where it lies.
            std::filesystem::path opened;
            if (beneath::relativeBelow(folder, host, opened) != below)
                std::abort();
            inside = inside || below;
        }
        if (!inside)
            std::abort();
    }
    std::string cardPath;
    {
        MemoryCardState& cards = memoryCardState();
        std::lock_guard lock(cards.mutex);
        cardPath = mcResolvePath(0, std::string(path));
    }
    const std::filesystem::path card = mcCardHostPath(0, cardPath).lexically_relative(mcHostPath(0));
    if (card.empty() || *card.begin() == "..")
        std::abort();
    return 0;
}
