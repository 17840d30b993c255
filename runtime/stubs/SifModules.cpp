// sceSifLoadModule: the path and arguments come from guest memory, the IOP
// side loads the module, and the EE keeps its own list of what was loaded.
#include "SifModules.h"

#include "GuestMemory.h"
#include "GuestPaths.h"
#include "LogHistory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace {

using stub_abi::argument;
using stub_abi::setResult;

constexpr size_t kModulePathMaxChars = 260;
constexpr uint32_t kModuleArgumentsMaxBytes = 0x10000;
constexpr int kModuleLineLimit = 24;

// An entry stays in the list after another id takes over its name; only its loaded flag is
// cleared.
struct SifLoadedModule {
    int32_t id = 0;
    std::string path;
    std::string name;
    bool loaded = false;
};

// The mutex guards all the other members. find does not lock, so its caller must, and the pointer
// it returns is good only until the vector grows or is cleared.
struct ModuleList {
    std::mutex mutex;
    // In registration order: the unhandled-call report lists them so.
    std::vector<SifLoadedModule> modules;
    // Maps a normalised name to the id that registered it last.
    std::unordered_map<std::string, int32_t> moduleIdsByName;
    int linesPrinted = 0;

    SifLoadedModule* find(int32_t id)
    {
        for (SifLoadedModule& module : modules) {
            if (module.id == id)
                return &module;
        }
        return nullptr;
    }
};

ModuleList& moduleList()
{
    static ModuleList list;
    return list;
}

}  // namespace

std::string normaliseSifModuleName(std::string_view path)
{
    // "\MODULES\SIO2MAN.IRX;1" becomes "modules/sio2man.irx". A device prefix such as "cdrom0:"
    // stays part of the name.
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    const size_t semicolon = name.rfind(';');
    // Only a suffix of digits is cut: "a;1" becomes "a", while "a;x1" stays whole. The size test
    // is needed because all_of is true for an empty range and would also cut "a;".
    if (semicolon != std::string::npos && semicolon + 1 < name.size() &&
        std::all_of(name.begin() + long(semicolon) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        name.erase(semicolon);
    const size_t first = name.find_first_not_of('/');
    // A path of slashes alone ends up empty, which registerSifModule ignores.
    name.erase(0, first == std::string::npos ? name.size() : first);
    return toLowerCopy(name);
}

void registerSifModule(int32_t id, const std::string& path)
{
    const std::string name = normaliseSifModuleName(path);
    if (name.empty())
        return;
    ModuleList& list = moduleList();
    std::lock_guard lock(list.mutex);
    if (SifLoadedModule* existing = list.find(id)) {
        // Registering the same id and name again keeps the entry's place and its first path.
        if (existing->name == name) {
            existing->loaded = true;
            return;
        }
        // The id now stands for another module. Its old name is unmapped only while it still
        // points to this id; otherwise the entry of the module that took the name over would be
        // lost.
        const auto old = list.moduleIdsByName.find(existing->name);
        if (old != list.moduleIdsByName.end() && old->second == id)
            list.moduleIdsByName.erase(old);
    }
    // The newest id wins a name: after id 3 and then id 5 register "a", both entries remain, but 3
    // is marked not loaded and "a" maps to 5.
    if (const auto other = list.moduleIdsByName.find(name); other != list.moduleIdsByName.end() && other->second != id) {
        if (SifLoadedModule* previous = list.find(other->second))
            previous->loaded = false;
    }
    list.moduleIdsByName[name] = id;
    // Overwriting in place keeps a known id's position in registration order; a new id goes to the
    // end.
    if (SifLoadedModule* existing = list.find(id))
        *existing = {id, path, name, true};
    else
        list.modules.push_back({id, path, name, true});
}

std::vector<std::string> loadedSifModuleNames(size_t limit)
{
    std::vector<std::string> names;
    ModuleList& list = moduleList();
    std::lock_guard lock(list.mutex);
    for (const SifLoadedModule& module : list.modules) {
        // The limit counts names returned, so entries that are not loaded do not use it up.
        if (names.size() >= limit)
            break;
        if (module.loaded)
            names.push_back(module.name.empty() ? module.path : module.name);
    }
    return names;
}

void logSifModuleLoad(const char* tag, int32_t id, const std::string& path, int32_t reference)
{
    ModuleList& list = moduleList();
    std::lock_guard lock(list.mutex);
    // After 24 lines further loads go unlogged until clearSifModuleList resets the count.
    if (list.linesPrinted >= kModuleLineLimit)
        return;
    ++list.linesPrinted;
    std::ostringstream line;
    line << "[SIF module] " << tag << " id=" << id << " ref=" << reference << " path=\"" << sanitizeForLog(path)
         << "\"\n";
    logRuntimeLine(line);
}

void clearSifModuleList()
{
    ModuleList& list = moduleList();
    std::lock_guard lock(list.mutex);
    // List and name map are cleared together, so no name is left mapped to an id that the list
    // lacks.
    list.modules.clear();
    list.moduleIdsByName.clear();
    list.linesPrinted = 0;
}

namespace ps2_stubs {

void sceSifLoadModule(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t pathAddress = argument(ctx, 0);
    const uint32_t argumentLength = argument(ctx, 1);
    const uint32_t argumentAddress = argument(ctx, 2);
    if (!rdram || pathAddress == 0) {
        setResult(ctx, -1);
        return;
    }
    std::string path;
    // Stops at a NUL or after 260 characters, whichever comes first; a longer path is cut, not
    // refused. The mask folds each address into RAM, so a path reaching the end of RAM continues
    // at its start.
    for (uint32_t i = 0; i < kModulePathMaxChars; ++i) {
        const char c = char(rdram[(pathAddress + i) & guest_memory::kRamMask]);
        if (c == 0)
            break;
        path.push_back(c);
    }
    std::vector<uint8_t> arguments;
    if (argumentLength != 0) {
        // Checked before the reserve, so the guest's length cannot demand more than 0x10000 bytes
        // of host memory.
        if (argumentLength > kModuleArgumentsMaxBytes || argumentAddress == 0) {
            setResult(ctx, -1);
            return;
        }
        arguments.reserve(argumentLength);
        for (uint32_t i = 0; i < argumentLength; ++i) {
            // Translated byte by byte, so the block need not lie in one host range. One
            // untranslatable byte refuses the load before the IOP side is asked for anything.
            const uint8_t* byte = guestToHostPointer(rdram, argumentAddress + i);
            if (!byte) {
                setResult(ctx, -1);
                return;
            }
            arguments.push_back(*byte);
        }
    }
    if (path.empty() || !runtime) {
        setResult(ctx, -1);
        return;
    }
    const IopModuleLoadResult result =
        runtime->loadIopModule(path, arguments.empty() ? nullptr : arguments.data(), argumentLength);
    // An id of 0 or less counts as a failure even when the module is reported loaded, so the guest
    // sees either a positive id or -1.
    if (!result.loaded || result.moduleId <= 0) {
        setResult(ctx, -1);
        return;
    }
    registerSifModule(result.moduleId, path);
    logSifModuleLoad("load-emulated", result.moduleId, path, 1);
    setResult(ctx, result.moduleId);
}

}  // namespace ps2_stubs
