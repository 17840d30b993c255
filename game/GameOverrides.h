// The per-game override registry: fixes for one release, applied by the ELF
// loader once the boot executable is in guest memory. Nothing registers one
// in this build; the mechanism stays for per-game fixes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class PS2Runtime;

struct GameOverride {
    const char* name = nullptr;     // shown in the log; "unnamed" when null or empty
    const char* elfName = nullptr;  // when set: only a boot file of this name (any letter case)
    std::uint32_t entryPoint = 0;   // when not 0: only an ELF with this entry point
    std::uint32_t crc32 = 0;        // when not 0: only an ELF whose computed CRC-32 is this
    std::function<void(PS2Runtime&)> apply;  // an entry without one is ignored
};

void registerGameOverride(GameOverride entry);
// Empties the registry (tests).
void clearGameOverrides();

// Applies every matching entry in registry order, each announced by a line on
// standard output that also goes to the log history, then a line with the
// count. An empty registry writes nothing.
void applyGameOverrides(PS2Runtime& runtime, const std::string& elfPath, std::uint32_t entryPoint,
                        std::uint32_t crc32, bool crcComputed);
