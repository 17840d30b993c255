// A host folder served as the disc: an ISO 9660 volume built in memory on
// first use. Only the volume descriptors and directory sectors are held; file
// sectors are read from the host files when asked for.
#pragma once

#include "disc/IsoDirectoryRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vaxo::iop {

class IopHost;

struct IsoDirectoryEntry {
    std::string hostPath;
    std::string isoName;  // at most 202 bytes; empty for the root
    uint64_t parent = 0;  // the root is its own parent
    bool directory = false;
    uint32_t extent = 0;
    uint32_t size = 0;
    uint32_t sectorCount = 0;
    uint64_t hostHandle = 0;  // 0 until the first read
    std::vector<uint64_t> children;
};

class VirtualDisc {
public:
    static constexpr uint32_t kSectorSize = iso9660::kSectorBytes;
    static constexpr uint32_t kFolderPathKind = 1;
    static constexpr uint32_t kMinimumSectors = 32;
    static constexpr uint32_t kFirstDirectorySector = 20;
    static constexpr uint32_t kPrimaryDescriptorSector = iso9660::kPrimaryDescriptorSector;
    static constexpr uint32_t kTerminatorSector = 17;
    static constexpr size_t kMaximumNameBytes = 200;

    explicit VirtualDisc(IopHost& host) : host(host) {}
    ~VirtualDisc() { reset(); }
    VirtualDisc(const VirtualDisc&) = delete;
    VirtualDisc& operator=(const VirtualDisc&) = delete;

    // Builds on the first call; later calls answer the first result until reset.
    bool build();
    bool readSector(uint32_t sector, uint8_t* destination);
    // The entry a guest path names, or none (also when there is no disc).
    std::optional<uint64_t> resolvePath(std::string_view guestPath);
    // Closes every host file and forgets the volume, so the next use rebuilds it.
    void reset();

    const std::vector<IsoDirectoryEntry>& entryList() const { return entries; }
    uint32_t totalSectors() const { return sectorTotal; }

    static std::string isoName(std::string_view hostPath, bool directory);
    static std::string normalizeComponent(std::string_view text);

private:
    using Sector = std::array<uint8_t, kSectorSize>;

    void walkFolder(uint64_t parent, const std::string& folder);
    std::optional<uint64_t> findChild(uint64_t entry, std::string_view normalized) const;
    bool layOut();
    void writeDescriptors();
    void writeDirectory(const IsoDirectoryEntry& directory);

    IopHost& host;
    bool attempted = false;
    bool succeeded = false;
    uint32_t sectorTotal = 0;
    std::vector<IsoDirectoryEntry> entries;
    std::unordered_map<uint32_t, Sector> sectorMap;
    std::vector<uint64_t> filesByExtent;  // files with data, ascending extent
    // Folders already walked, by device and inode: a bind mount or a loop
    // reaches the same folder twice.
    std::set<std::pair<uint64_t, uint64_t>> visitedFolders;
};

}  // namespace vaxo::iop
