// The record of the modules the game has loaded, by normalised name: physical
// IRX modules under the emulator's ids, high-level modules under ids from
// 0x40000000, and how often each name was loaded since the last reset.
#pragma once

#include "IopSifRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vaxo::iop {

inline constexpr int32_t kFirstHighLevelModuleId = 0x40000000;

struct IopModuleEntry {
    std::string name;
    uint32_t references = 0;
    bool physical = false;
};

class IopModuleRegistry {
public:
    IopModuleRegistry();

    void reset();
    void setProviderNames(const std::vector<std::string_view>& names);
    IopModuleLoadResult acceptHleModule(std::string_view path);
    void notePhysicalModule(int32_t id, std::string_view path);
    bool isAnyLoaded(std::span<const std::string_view> names) const;

    const std::unordered_map<int32_t, IopModuleEntry>& modules() const { return entries; }

private:
    void noteLoaded(const std::string& name);

    std::unordered_set<std::string> knownModules;
    std::unordered_set<std::string> providerNames;
    std::unordered_map<int32_t, IopModuleEntry> entries;
    std::unordered_map<std::string, int32_t> hleIds;
    std::unordered_map<std::string, uint32_t> loadCounts;
    int32_t nextHleId = kFirstHighLevelModuleId;
};

}  // namespace vaxo::iop
