// IOP module loading from the EE side and the EE's list of loaded modules,
// which the report of unhandled RPC calls names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The path with "\" as "/", a ";digits" version cut, leading "/" removed,
// lower-cased: cdrom0:\DATA\SOUND.IRX;1 -> cdrom0:/data/sound.irx.
std::string normaliseSifModuleName(std::string_view path);

// Records a module the IOP side loaded under an id; a name registered again
// under another id leaves only the newest id marked loaded.
void registerSifModule(int32_t id, const std::string& path);

// The names (the path for an empty name) of the first `limit` modules still
// marked loaded, in the order they were first registered.
std::vector<std::string> loadedSifModuleNames(size_t limit);

// The "[SIF module]" line, at most 24 of them in the process.
void logSifModuleLoad(const char* tag, int32_t id, const std::string& path, int32_t reference);

// Empties the list and the line count (tests).
void clearSifModuleList();
