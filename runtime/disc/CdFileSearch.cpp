// Finding disc files on the image or among loose host files, and reading the
// sectors they map to.
#include "CdFiles.h"

#include "DiscImage.h"
#include "HostPaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sectors read at a time when a request goes to a temporary buffer: a guest
// count is bounded only by the image's size.
constexpr uint32_t kReadPieceSectors = 128;

struct LooseFileIndex {
    fs::path root;
    bool built = false;
    std::unordered_map<std::string, fs::path> byName;
    std::unordered_map<std::string, fs::path> byKey;
};

struct SectorCountCache {
    fs::path path;
    uint64_t sizeBytes = 0;
    bool valid = false;
};

uint32_t nextLooseLbn = kFirstLooseSector;
LooseFileIndex looseIndex;
SectorCountCache sectorCountCache;

std::string lowerCopy(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

uint32_t sectorsOf(uint32_t sizeBytes)
{
    return sizeBytes == 0 ? 1 : uint32_t((uint64_t(sizeBytes) + kCdSectorBytes - 1) / kCdSectorBytes);
}

bool isRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Guest text must not reach above the loose-file root.
bool staysInsideRoot(const fs::path& relative)
{
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return false;
    return std::none_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
}

bool walkIgnoringCase(const fs::path& root, const fs::path& relative, fs::path& found)
{
    fs::path current = root;
    for (const fs::path& component : relative) {
        std::error_code ec;
        if (fs::exists(current / component, ec)) {
            current /= component;
            continue;
        }
        const std::string wanted = lowerCopy(component.string());
        bool matched = false;
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            if (lowerCopy(it->path().filename().string()) == wanted) {
                current = it->path();
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    if (!isRegularFile(current))
        return false;
    found = current;
    return true;
}

void buildLooseIndex(const fs::path& root)
{
    looseIndex = LooseFileIndex{};
    looseIndex.root = root;
    looseIndex.built = true;
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return;
    // An entry that cannot be read is left out rather than ending the search.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const fs::path& path = it->path();
        looseIndex.byName.emplace(lowerCopy(path.filename().string()), path);
        const fs::path relative = path.lexically_relative(root);
        if (relative.empty())
            continue;
        try {
            looseIndex.byKey.emplace(cdLoosePathKeyFromRelative(relative), path);
        } catch (const std::runtime_error&) {
        }
    }
}

bool findLooseFile(const std::string& normalized, fs::path& found)
{
    const fs::path root = looseCdRoot();
    const fs::path relative = fs::path(normalized).lexically_normal();
    if (relative.empty() || !staysInsideRoot(relative))
        return false;
    if (const fs::path direct = (root / relative).lexically_normal(); isRegularFile(direct)) {
        found = direct;
        return true;
    }
    if (walkIgnoringCase(root, relative, found))
        return true;
    if (!looseIndex.built || looseIndex.root != root)
        buildLooseIndex(root);
    if (auto it = looseIndex.byName.find(lowerCopy(relative.filename().string())); it != looseIndex.byName.end()) {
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

void resetCdFileSearch()
{
    cdFileMappings().clear();
    nextLooseLbn = kFirstLooseSector;
    looseIndex = LooseFileIndex{};
    sectorCountCache = SectorCountCache{};
    cdPosition = 0;
    cdDriveError = 0;
}

const CdFileMapping* findCdMappingForSector(uint32_t sector)
{
    for (const auto& [key, mapping] : cdFileMappings())
        if (sector >= mapping.firstSector && uint64_t(sector) < uint64_t(mapping.firstSector) + mapping.sectors)
            return &mapping;
    return nullptr;
}

bool searchCdFile(std::string_view path, CdFileMapping& out)
{
    const std::string normalized = normalizeCdPath(path);
    const std::string key = lowerCopy(normalized);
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
        mapping = {fs::path(), extent.sizeBytes, extent.firstSector, sectorsOf(extent.sizeBytes)};
    } else {
        fs::path found;
        if (!findLooseFile(normalized, found))
            return fail();
        std::error_code ec;
        const uintmax_t size = fs::file_size(found, ec);
        if (ec)
            return fail();
        const uint32_t sizeBytes = uint32_t(std::min<uintmax_t>(size, UINT32_MAX));
        mapping = {found, sizeBytes, nextLooseLbn, sectorsOf(sizeBytes)};
        // One sector number is left out between consecutive loose files.
        nextLooseLbn += mapping.sectors + 1;
    }
    mappings.emplace(key, mapping);
    out = mapping;
    cdDriveError = 0;
    return true;
}

bool findLooseCdFile(std::string_view path, fs::path& found)
{
    return findLooseFile(normalizeCdPath(path), found);
}

bool readHostFileAt(const fs::path& path, uint64_t offset, uint8_t* destination, uint64_t length)
{
    if (!destination)
        return fail();
    if (length == 0) {
        cdDriveError = 0;
        return true;
    }
    std::memset(destination, 0, length);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail();
    file.seekg(std::streamoff(offset));
    if (!file)
        return fail();
    file.read(reinterpret_cast<char*>(destination), std::streamsize(length));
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
    if (!(sectorCountCache.valid && sectorCountCache.path == path)) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        sectorCountCache = {path, ec ? UINT64_MAX : uint64_t(size), true};
    }
    if (sectorCountCache.sizeBytes == UINT64_MAX)
        return false;
    sectors = sectorCountCache.sizeBytes / kCdSectorBytes;
    return true;
}

bool resolveCdLbn(uint32_t first, uint32_t count, uint8_t* destination, uint64_t capacity)
{
    if (DiscImage* image = openConfiguredDiscImage()) {
        if (uint64_t(first) + count > image->frameCount())
            return fail();
        // Read in bounded pieces; every sector must read, also past the
        // capacity, for the read to succeed.
        std::vector<uint8_t> piece(size_t(std::min(count, kReadPieceSectors)) * kCdSectorBytes);
        uint64_t copied = 0;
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
    if (const CdFileMapping* mapping = findCdMappingForSector(first))
        return readHostFileAt(mapping->hostPath, uint64_t(first - mapping->firstSector) * kCdSectorBytes, destination,
                              capacity);
    const fs::path& imagePath = getHostPaths().cdImagePath;
    if (imagePath.empty()) {
        std::cerr << "sceCdRead unresolved LBN 0x" << std::hex << first << std::dec << " sectors=" << count
                  << " (no mapped file and no configured CD image)" << std::endl;
        return fail();
    }
    uint64_t sectors = 0;
    if (cdImageSectorCount(sectors) && (first >= sectors || uint64_t(first) + count > sectors))
        return fail();
    return readHostFileAt(imagePath, uint64_t(first) * kCdSectorBytes, destination, capacity);
}
