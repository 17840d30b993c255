// Finding disc files on the image or among loose host files, and reading the
// sectors they map to.
#include "CdFiles.h"

#include "BeneathRoot.h"
#include "DiscImage.h"
#include "HostPaths.h"
#include "stubs/GuestPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sectors read at a time when a request goes to a temporary buffer: a guest
// count is bounded only by the image's size.
constexpr uint32_t kReadPieceSectors = 128;

// Fallback lookup tables for the loose files below root. Both maps are filled with emplace, so
// when two files share a key the one indexed first keeps it.
struct LooseFileIndex {
    fs::path root;
    bool built = false;
    std::unordered_map<std::string, fs::path> byName;
    std::unordered_map<std::string, fs::path> byKey;
};

// The size of the image file at path, kept so that repeated sector checks don't ask the file
// system each time. A sizeBytes of UINT64_MAX records that the size could not be read.
struct SectorCountCache {
    fs::path path;
    uint64_t sizeBytes = 0;
    bool valid = false;
};

// The sector the next loose file found will start at. It only grows until resetCdFileSearch, so
// ranges handed out between resets don't overlap.
uint32_t nextLooseLbn = kFirstLooseSector;
LooseFileIndex looseIndex;
SectorCountCache sectorCountCache;

// Rounds up: one byte more than a full sector takes two. An empty file still takes one, so that
// its first sector maps back to it. The sum is 64-bit because a size near UINT32_MAX would wrap.
uint32_t sectorsOf(uint32_t sizeBytes)
{
    return sizeBytes == 0 ? 1 : uint32_t((uint64_t(sizeBytes) + kCdSectorBytes - 1) / kCdSectorBytes);
}

bool isRegularFile(const fs::path& root, const fs::path& path)
{
    struct stat status {};
    return beneath::statEntry(root, path, status) && S_ISREG(status.st_mode);
}

// Deeper trees are taken for a loop of bind mounts rather than walked.
constexpr int kLooseIndexDepth = 32;

// Guest text must not reach above the loose-file root.
bool staysInsideRoot(const fs::path& relative)
{
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return false;
    return std::none_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
}

// Follows relative down from root one component at a time, taking the exact spelling where it
// exists and otherwise the first listed entry that matches without case. It never goes back to try
// another match, and found is set only when the walk ends at a regular file.
bool walkIgnoringCase(const fs::path& root, const fs::path& relative, fs::path& found)
{
    fs::path current = root;
    for (const fs::path& component : relative) {
        struct stat status {};
        if (beneath::statEntry(root, current / component, status)) {
            current /= component;
            continue;
        }
        const std::string wanted = toLowerCopy(component.string());
        std::vector<beneath::FolderEntry> entries;
        beneath::listFolder(root, current, entries);
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const beneath::FolderEntry& entry) {
            return toLowerCopy(entry.name) == wanted;
        });
        if (match == entries.end())
            return false;
        current /= match->name;
    }
    if (!isRegularFile(root, current))
        return false;
    found = current;
    return true;
}

// Links are left out, as the virtual disc leaves them out; a folder that
// cannot be read is left out rather than ending the search.
void indexLooseFolder(const fs::path& root, const fs::path& folder, int depth)
{
    std::vector<beneath::FolderEntry> entries;
    if (depth > kLooseIndexDepth || !beneath::listFolder(root, folder, entries))
        return;
    // Sorted because the first file indexed under a name wins: with A/X.DAT and B/X.DAT, byName
    // holds A's on every host, whatever order the folder is listed in.
    std::sort(entries.begin(), entries.end(),
              [](const beneath::FolderEntry& a, const beneath::FolderEntry& b) { return a.name < b.name; });
    for (const beneath::FolderEntry& entry : entries) {
        const fs::path path = folder / entry.name;
        if (S_ISDIR(entry.status.st_mode)) {
            indexLooseFolder(root, path, depth + 1);
            continue;
        }
        looseIndex.byName.emplace(toLowerCopy(entry.name), path);
        // A path that no key can be made from throws; the file then stays reachable through byName
        // alone.
        try {
            looseIndex.byKey.emplace(cdLoosePathKeyFromRelative(path.lexically_relative(root)), path);
        } catch (const std::runtime_error&) {
        }
    }
}

// The index is a snapshot: a file added later is not in it until a reset or a change of root
// builds it again.
void buildLooseIndex(const fs::path& root)
{
    looseIndex = LooseFileIndex{};
    looseIndex.root = root;
    looseIndex.built = true;
    indexLooseFolder(root, root, 0);
}

bool findLooseFile(const std::string& normalized, fs::path& found)
{
    const fs::path root = looseCdRoot();
    // Normalised before the check, so that A/../B becomes B and passes, while a ".." that still
    // leads out of the root remains and is refused.
    const fs::path relative = fs::path(normalized).lexically_normal();
    if (relative.empty() || !staysInsideRoot(relative))
        return false;
    if (const fs::path direct = (root / relative).lexically_normal(); isRegularFile(root, direct)) {
        found = direct;
        return true;
    }
    if (walkIgnoringCase(root, relative, found))
        return true;
    if (!looseIndex.built || looseIndex.root != root)
        buildLooseIndex(root);
    if (auto it = looseIndex.byName.find(toLowerCopy(relative.filename().string())); it != looseIndex.byName.end()) {
        found = it->second;
        return true;
    }
    try {
        if (auto it = looseIndex.byKey.find(cdLoosePathKeyFromRelative(relative)); it != looseIndex.byKey.end()) {
            found = it->second;
            return true;
        }
    } catch (const std::runtime_error&) {
    }
    return false;
}

// Records the drive error and returns false, so that a caller can fail in one statement.
bool fail()
{
    cdDriveError = -1;
    return false;
}

}  // namespace

std::unordered_map<std::string, CdFileMapping>& cdFileMappings()
{
    static std::unordered_map<std::string, CdFileMapping> mappings;
    return mappings;
}

// These go together: with the sector numbers starting over, a mapping kept from before could
// overlap a new one.
void resetCdFileSearch()
{
    cdFileMappings().clear();
    nextLooseLbn = kFirstLooseSector;
    looseIndex = LooseFileIndex{};
    sectorCountCache = SectorCountCache{};
    cdPosition = 0;
    cdDriveError = 0;
}

// The end is computed in 64 bits so that a range reaching the top of the sector numbers doesn't
// wrap. The pointer stays valid while mappings are added, until the map is cleared.
const CdFileMapping* findCdMappingForSector(uint32_t sector)
{
    for (const auto& [key, mapping] : cdFileMappings())
        if (sector >= mapping.firstSector && uint64_t(sector) < uint64_t(mapping.firstSector) + mapping.sectors)
            return &mapping;
    return nullptr;
}

// A path found once keeps its mapping, and so its sectors, until the reset; a failed search is not
// remembered and runs again. On failure out is left alone.
bool searchCdFile(std::string_view path, CdFileMapping& out)
{
    const std::string normalized = normalizeCdPath(path);
    const std::string key = toLowerCopy(normalized);
    auto& mappings = cdFileMappings();
    if (auto it = mappings.find(key); it != mappings.end()) {
        out = it->second;
        cdDriveError = 0;
        return true;
    }
    CdFileMapping mapping;
    if (DiscImage* image = openConfiguredDiscImage()) {
        DiscExtent extent;
        if (!image->lookupPath(path, extent) || extent.isDirectory)
            return fail();
        // Both paths stay empty: the data is read from the image by sector, not from a host file.
        mapping = {fs::path(), fs::path(), extent.sizeBytes, extent.firstSector, sectorsOf(extent.sizeBytes)};
    } else {
        fs::path found;
        const fs::path root = looseCdRoot();
        struct stat status {};
        if (!findLooseFile(normalized, found) || !beneath::statEntry(root, found, status))
            return fail();
        const uint32_t sizeBytes = uint32_t(std::min<uint64_t>(uint64_t(status.st_size), UINT32_MAX));
        // A file of three sectors starting at N takes N to N+2, and the next file starts at N+4.
        mapping = {found, root, sizeBytes, nextLooseLbn, sectorsOf(sizeBytes)};
        // One sector number is left out between consecutive loose files.
        nextLooseLbn += mapping.sectors + 1;
    }
    mappings.emplace(key, mapping);
    out = mapping;
    cdDriveError = 0;
    return true;
}

// Only finds the host path: no sectors are assigned and the drive error is not touched.
bool findLooseCdFile(std::string_view path, fs::path& found)
{
    return findLooseFile(normalizeCdPath(path), found);
}

// A file that ends before length bytes still counts as a success, with zeros after its end. An
// empty root opens path directly instead of below a folder.
bool readHostFileAt(const fs::path& root, const fs::path& path, uint64_t offset, uint8_t* destination,
                    uint64_t length)
{
    if (!destination)
        return fail();
    if (length == 0) {
        cdDriveError = 0;
        return true;
    }
    std::memset(destination, 0, length);
    const HostFd file = root.empty() ? beneath::openRegularFile(path) : beneath::openFile(root, path, O_RDONLY);
    if (!file)
        return fail();
    for (uint64_t done = 0; done < length;) {
        const ssize_t got = ::pread(file.get(), destination + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // the end of the file: the rest stays zero
        done += uint64_t(got);
    }
    cdDriveError = 0;
    return true;
}

bool cdImageSectorCount(uint64_t& sectors)
{
    if (DiscImage* image = openConfiguredDiscImage()) {
        sectors = image->frameCount();
        return true;
    }
    const fs::path& path = getHostPaths().cdImagePath;
    if (path.empty())
        return false;
    // A failed size is cached too, so the same path is not tried again before a reset.
    if (!(sectorCountCache.valid && sectorCountCache.path == path)) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        sectorCountCache = {path, ec ? UINT64_MAX : uint64_t(size), true};
    }
    if (sectorCountCache.sizeBytes == UINT64_MAX)
        return false;
    // A partial sector at the end of the file is not counted.
    sectors = sectorCountCache.sizeBytes / kCdSectorBytes;
    return true;
}

// Looks in the opened disc image first, then among the loose files, then in the raw image file.
// Capacity is in bytes and limits what is written to destination.
bool resolveCdLbn(uint32_t first, uint32_t count, uint8_t* destination, uint64_t capacity)
{
    if (DiscImage* image = openConfiguredDiscImage()) {
        if (uint64_t(first) + count > image->frameCount())
            return fail();
        // Read in bounded pieces; every sector must read, also past the
        // capacity, for the read to succeed.
        std::vector<uint8_t> piece(size_t(std::min(count, kReadPieceSectors)) * kCdSectorBytes);
        uint64_t copied = 0;
        // A count of 300 is read as 128, 128 and 44 sectors. Once copied reaches capacity, the
        // remaining pieces are read but not stored; a null destination stores nothing at all.
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(count - done, kReadPieceSectors);
            if (!image->readSectors(first + done, n, piece.data()))
                return fail();
            const uint64_t bytes = std::min<uint64_t>(uint64_t(n) * kCdSectorBytes, capacity - copied);
            if (bytes != 0 && destination)
                std::memcpy(destination + copied, piece.data(), bytes);
            copied += bytes;
            done += n;
        }
        cdDriveError = 0;
        return true;
    }
    // The file is chosen by the first sector alone; a read past its end gives zeros, not the next
    // file's data.
    if (const CdFileMapping* mapping = findCdMappingForSector(first))
        return readHostFileAt(mapping->root, mapping->hostPath, uint64_t(first - mapping->firstSector) * kCdSectorBytes,
                              destination, capacity);
    const fs::path& imagePath = getHostPaths().cdImagePath;
    if (imagePath.empty()) {
        std::cerr << "sceCdRead unresolved LBN 0x" << std::hex << first << std::dec << " sectors=" << count
                  << " (no mapped file and no configured CD image)" << std::endl;
        return fail();
    }
    uint64_t sectors = 0;
    // When the size of the image is unknown this check is skipped, and opening the file decides.
    if (cdImageSectorCount(sectors) && (first >= sectors || uint64_t(first) + count > sectors))
        return fail();
    return readHostFileAt({}, imagePath, uint64_t(first) * kCdSectorBytes, destination, capacity);
}
