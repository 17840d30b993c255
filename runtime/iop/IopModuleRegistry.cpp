/*
 * Decides which modules may be accepted without a physical image and counts loads by name. Paths
 * and names pass through guestModuleName before they are stored or compared, so the tables share
 * one spelling. Physical and high-level loads feed the same counts, which isAnyLoaded reads.
 */
#include "IopModuleRegistry.h"

#include "stubs/GuestPaths.h"

namespace vaxo::iop {

namespace {

// Modules a high-level stand-in may be entered for without a providing service.
constexpr std::string_view kKnownModules[] = {
    "sysmem",  "loadcore", "intrman", "sifman",   "sifcmd",  "sifinit", "ioman",    "iomanx", "modload", "stdio",
    "sysclib", "thbase",   "thevent", "thsemap",  "thmsgbx", "timrman", "vblank",   "secrman", "sio2man", "xsio2man",
    "sio2d",   "padman",   "xpadman", "mcman",    "xmcman",  "mcserv",  "libsd",    "cdvdman", "cdvdfsv", "dev9",
    "usbd",    "usbhdfsd", "udnl",    "fileio",   "poweroff", "netman", "ps2ip",    "dbcman", "dbcm",
};

}  // namespace

IopModuleRegistry::IopModuleRegistry()
{
    for (std::string_view name : kKnownModules)
        knownModules.emplace(name);
}

// Known and provider names survive. Ids start over, so an id handed out before the reset can come
// to mean another module.
void IopModuleRegistry::reset()
{
    entries.clear();
    hleIds.clear();
    loadCounts.clear();
    nextHleId = kFirstHighLevelModuleId;
}

void IopModuleRegistry::setProviderNames(const std::vector<std::string_view>& names)
{
    providerNames.clear();
    for (std::string_view name : names) {
        std::string normal = guestModuleName(name);
        if (!normal.empty())
            providerNames.insert(std::move(normal));
    }
}

void IopModuleRegistry::noteLoaded(const std::string& name) { ++loadCounts[name]; }

// Loading a name again returns its first id and raises the reference count: two loads of one
// module both give 0x40000000, and the next new name gets 0x40000001.
IopModuleLoadResult IopModuleRegistry::acceptHleModule(std::string_view path)
{
    const IopModuleLoadResult failed{true, -1, -1};
    const std::string name = guestModuleName(path);
    if (name.empty() || (!knownModules.count(name) && !providerNames.count(name)))
        return failed;
    if (auto found = hleIds.find(name); found != hleIds.end()) {
        ++entries[found->second].references;
        noteLoaded(name);
        return {true, found->second, 0};
    }
    if (nextHleId < 1)
        return failed;
    const int32_t id = nextHleId;
    // Added as unsigned because a signed step past 0x7FFFFFFF would be undefined.
    nextHleId = int32_t(uint32_t(nextHleId) + 1);  // wraps below 1 after the last id
    entries[id] = {name, 1, false};
    hleIds[name] = id;
    noteLoaded(name);
    return {true, id, 0};
}

// Ignores the -1 of a failed load. The name is not put in hleIds, so a later high-level load of it
// gets an id of its own.
void IopModuleRegistry::notePhysicalModule(int32_t id, std::string_view path)
{
    const std::string name = guestModuleName(path);
    if (id < 1 || name.empty())
        return;
    entries[id] = {name, 1, true};
    noteLoaded(name);
}

bool IopModuleRegistry::isAnyLoaded(std::span<const std::string_view> names) const
{
    for (std::string_view name : names) {
        auto found = loadCounts.find(guestModuleName(name));
        if (found != loadCounts.end() && found->second != 0)
            return true;
    }
    return false;
}

}  // namespace vaxo::iop
