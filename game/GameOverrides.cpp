/*
 * Keeps the registered overrides in one process-wide list and runs those whose conditions fit the
 * loaded executable. Registering and clearing change the list under its mutex. Applying works on a
 * copy, so an override registered during a pass waits for the next one.
 */
#include "GameOverrides.h"

#include "LogHistory.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<GameOverride> entries;
};

// Built on the first call, so a registration made from another file's static initializer finds it
// ready.
Registry& registry()
{
    static Registry instance;
    return instance;
}

bool sameNameIgnoringCase(const char* wanted, const std::string& bootFile)
{
    const std::string name(wanted);
    if (name.size() != bootFile.size())
        return false;
    // The casts keep bytes above 0x7F from reaching tolower as negative values, which is
    // undefined.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(bootFile[i])))
            return false;
    return true;
}

// Conditions left null, empty or 0 accept any executable; those that are set must all hold.
bool matches(const GameOverride& entry, const std::string& bootFile, std::uint32_t entryPoint, std::uint32_t crc32,
             bool crcComputed)
{
    if (!entry.apply)
        return false;
    if (entry.elfName && *entry.elfName && !sameNameIgnoringCase(entry.elfName, bootFile))
        return false;
    if (entry.entryPoint != 0 && entry.entryPoint != entryPoint)
        return false;
    // A CRC condition fails when no CRC was computed, whatever crc32 holds.
    if (entry.crc32 != 0 && !(crcComputed && entry.crc32 == crc32))
        return false;
    return true;
}

void logLine(const std::string& text) { logRuntimeLine(text + "\n"); }

}  // namespace

void registerGameOverride(GameOverride entry)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back(std::move(entry));
}

void clearGameOverrides()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.clear();
}

void applyGameOverrides(PS2Runtime& runtime, const std::string& elfPath, std::uint32_t entryPoint,
                        std::uint32_t crc32, bool crcComputed)
{
    std::vector<GameOverride> entries;
    {
        // The apply functions run outside the lock: one may register another.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        entries = r.entries;
    }
    if (entries.empty())
        return;
    // Only the last path component is compared: "dir/BOOT.ELF" gives "BOOT.ELF". A path ending in
    // a slash has none and is compared whole.
    std::string bootFile = std::filesystem::path(elfPath).filename().string();
    if (bootFile.empty())
        bootFile = elfPath;
    unsigned applied = 0;
    for (const GameOverride& entry : entries) {
        if (!matches(entry, bootFile, entryPoint, crc32, crcComputed))
            continue;
        logLine(std::string("[game_overrides] applying '") + (entry.name && *entry.name ? entry.name : "unnamed") +
                "'");
        entry.apply(runtime);
        ++applied;
    }
    if (applied != 0)
        logLine("[game_overrides] applied " + std::to_string(applied) + " matching override(s).");
}
