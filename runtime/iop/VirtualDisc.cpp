// The folder walk, the ISO 9660 layout and writing of the descriptor and
// directory sectors, sector reads and guest path lookup of the virtual disc.
#include "VirtualDisc.h"

#include "IopHost.h"
#include "stubs/GuestPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vaxo::iop {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDirectoryRecordBase = iso9660::kRecordNameOffset;
constexpr uint32_t kDotRecordLength = iso9660::kRecordMinimumBytes;
// The one-byte names of a directory's own record and its parent's.
constexpr std::string_view kDotName("\0", 1);
constexpr std::string_view kDotDotName("\1", 1);
// A directory record stores sizes in 32 bits, so this bounds files and directories alike.
constexpr uint64_t kLargestFileSize = 0xFFFFFFFFull;
constexpr uint64_t kLargestVolume = 0xFFFFFFFFull;  // sectors
using iso9660::kStandardId;
constexpr std::string_view kSystemId = "VAXOSYSTEM";
constexpr std::string_view kVolumeId = "VAXO VIRTUAL DISC";
constexpr size_t kIdentifierLength = 32;

namespace pvd {
constexpr size_t systemId = 8, volumeId = 40, volumeSpace = 80, setSize = 120, sequence = 124, blockSize = 128,
                 rootRecord = iso9660::kRootRecordOffset, structureVersion = 881;
}

// Records have even lengths: the name starts at the odd offset 33, so an even name length takes
// one pad byte. "A.BIN;1" (7 bytes) gives 40, a name of 8 bytes gives 42. The longest name, 202
// bytes, gives 236, which still fits the one-byte length field.
uint32_t recordLength(size_t nameLength)
{
    return kDirectoryRecordBase + uint32_t(nameLength) + (nameLength % 2 == 0 ? 1 : 0);
}

// ISO 9660 stores numbers in both byte orders, little-endian first: 0x0800 becomes 00 08 08 00.
void put16Both(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// The 32-bit form of the same pair: the loop fills the little-endian half forwards and the
// big-endian half backwards from byte 7. 0x12345678 becomes 78 56 34 12 12 34 56 78.
void put32Both(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = uint8_t(value >> (8 * i));
        at[7 - i] = uint8_t(value >> (8 * i));
    }
}

// One directory record at `at`; answers its length.
uint32_t putRecord(uint8_t* at, uint32_t extent, uint32_t size, bool directory, std::string_view name)
{
    // The date, the other unused fields and the pad byte are not written here, so the caller must
    // hand over zeroed bytes.
    const uint32_t length = recordLength(name.size());
    at[iso9660::kRecordLengthOffset] = uint8_t(length);
    put32Both(at + iso9660::kRecordExtentOffset, extent);
    put32Both(at + iso9660::kRecordSizeOffset, size);
    at[iso9660::kRecordFlagsOffset] = directory ? iso9660::kRecordDirectoryFlag : 0;
    put16Both(at + iso9660::kRecordVolumeSequenceOffset, 1);
    at[iso9660::kRecordNameLengthOffset] = uint8_t(name.size());
    std::memcpy(at + iso9660::kRecordNameOffset, name.data(), name.size());
    return length;
}

// A volume descriptor's head: its type, the standard identifier, version 1.
void putDescriptorHead(std::array<uint8_t, VirtualDisc::kSectorSize>& sector, uint8_t type)
{
    sector.fill(0);
    sector[0] = type;
    std::memcpy(&sector[iso9660::kStandardIdOffset], kStandardId.data(), kStandardId.size());
    sector[6] = 1;
}

// The text must not exceed the 32-byte field; the copy does not check it.
void putPadded(uint8_t* at, std::string_view text)
{
    std::memset(at, ' ', kIdentifierLength);
    std::memcpy(at, text.data(), text.size());
}

// The record area of a directory laid out: where each record starts, and
// the end. A record that would cross a sector boundary starts at the next one.
struct RecordLayout {
    std::vector<uint64_t> offsets;  // ".", "..", then the children
    uint64_t end = 0;
};

// The result depends on the names alone, not on extents or sizes. That lets layOut() size the
// directories before anything has a sector, and writeDirectory() later get the same offsets again.
RecordLayout layOutRecords(const IsoDirectoryEntry& directory, const std::vector<IsoDirectoryEntry>& entries)
{
    RecordLayout layout;
    uint64_t cursor = 0;
    auto place = [&](uint32_t length) {
        // With the cursor at 2000, a 60-byte record would end at 2060, so it moves to 2048. A
        // record that ends exactly on the boundary stays where it is.
        if (cursor % VirtualDisc::kSectorSize + length > VirtualDisc::kSectorSize)
            cursor = (cursor / VirtualDisc::kSectorSize + 1) * VirtualDisc::kSectorSize;
        layout.offsets.push_back(cursor);
        cursor += length;
    };
    place(kDotRecordLength);
    place(kDotRecordLength);
    for (uint64_t child : directory.children)
        place(recordLength(entries[child].isoName.size()));
    layout.end = cursor;
    return layout;
}

// Empty text is no version, so a name ending in a bare ";" keeps it.
bool isVersionDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

}  // namespace

// Makes the disc name from the last path component: "/disc/system.cnf" becomes "SYSTEM.CNF;1" as a
// file and "SYSTEM.CNF" as a directory. Different host names can end up equal, for instance when
// they differ only in case.
std::string VirtualDisc::isoName(std::string_view hostPath, bool directory)
{
    // Linux names are already bytes (UTF-8 as a rule): an accented letter is
    // two high bytes and becomes "__".
    std::string_view last = hostPath;
    while (!last.empty() && last.back() == '/')
        last.remove_suffix(1);
    if (const size_t slash = last.rfind('/'); slash != std::string_view::npos)
        last.remove_prefix(slash + 1);
    std::string name;
    name.reserve(std::min(last.size(), kMaximumNameBytes) + 2);
    // The cut comes before the version is added, so a file name has at most 202 bytes, the limit
    // the one-byte record length relies on.
    for (char c : last.substr(0, kMaximumNameBytes))
        name.push_back((static_cast<unsigned char>(c) & 0x80) ? '_' : upperAscii(c));
    if (!directory && name.find(';') == std::string::npos)
        name += ";1";
    return name;
}

// The form in which names are compared: "file.txt;1" and "FILE.TXT" both become "FILE.TXT". A
// suffix that is not all digits, as in "a;b", is part of the name and stays.
std::string VirtualDisc::normalizeComponent(std::string_view text)
{
    if (const size_t semicolon = text.rfind(';'); semicolon != std::string_view::npos &&
                                                  isVersionDigits(text.substr(semicolon + 1)))
        text = text.substr(0, semicolon);
    std::string out(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

// The handles live in the entries, so they are closed before the list is cleared. The destructor
// comes through here too, so the host must outlive the disc.
void VirtualDisc::reset()
{
    for (IsoDirectoryEntry& entry : entries) {
        if (entry.hostHandle != 0)
            host.closeHostFile(entry.hostHandle);
        entry.hostHandle = 0;
    }
    entries.clear();
    sectorMap.clear();
    filesByExtent.clear();
    visitedFolders.clear();
    attempted = succeeded = false;
    sectorTotal = 0;
}

// Appends the folder's contents below the entry `parent`, depth first. `folder` may refer to a
// string inside entries, which grows during the walk, so it must not be used once the first entry
// has been appended.
void VirtualDisc::walkFolder(uint64_t parent, const std::string& folder)
{
    struct stat folderStatus {};
    // stat follows links, so the root folder itself may be a symlink, while links found below it
    // are skipped. A folder met a second time keeps its entry but gets no children.
    if (::stat(folder.c_str(), &folderStatus) != 0 ||
        !visitedFolders.insert({uint64_t(folderStatus.st_dev), uint64_t(folderStatus.st_ino)}).second)
        return;

    struct Found {
        std::string path;
        std::string isoName;
        bool directory;
    };
    std::vector<Found> found;
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    // An error ends the listing early, and what was found up to then still goes on the disc.
    for (; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (fs::is_symlink(status))
            continue;
        const bool directory = fs::is_directory(status);
        if (!directory && !fs::is_regular_file(status))
            continue;
        std::string path = it->path().string();
        std::string name = isoName(path, directory);
        found.push_back({std::move(path), std::move(name), directory});
    }
    // Byte order as unsigned; equal ISO names fall back to the host name so
    // the layout does not depend on the listing order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.isoName != b.isoName ? a.isoName < b.isoName : a.path < b.path;
    });

    for (Found& item : found) {
        struct stat status {};
        if (::lstat(item.path.c_str(), &status) != 0)
            continue;
        const bool directory = S_ISDIR(status.st_mode);
        if (directory != item.directory || (!directory && !S_ISREG(status.st_mode)))
            continue;  // changed under us
        IsoDirectoryEntry entry;
        entry.hostPath = std::move(item.path);
        entry.isoName = std::move(item.isoName);
        entry.parent = parent;
        entry.directory = directory;
        // A larger file is cut to its first 4294967295 bytes. Directories keep size 0 until
        // layOut().
        if (!directory)
            entry.size = uint32_t(std::min<uint64_t>(uint64_t(status.st_size), kLargestFileSize));
        const uint64_t index = entries.size();
        entries.push_back(std::move(entry));
        // The parent is looked up by index each time, since push_back may have moved the entries.
        entries[parent].children.push_back(index);
        if (directory)
            walkFolder(index, entries[index].hostPath);
    }
}

// Gives each entry its size in sectors and its first sector. Directory sizes come first, because
// the extents that follow depend on them. On false the entries are only partly laid out, and
// build() drops them.
bool VirtualDisc::layOut()
{
    for (IsoDirectoryEntry& entry : entries) {
        if (!entry.directory)
            continue;
        const uint64_t end = layOutRecords(entry, entries).end;
        const uint64_t size = std::max<uint64_t>((end + kSectorSize - 1) / kSectorSize * kSectorSize, kSectorSize);
        if (size > kLargestFileSize)
            return false;
        entry.size = uint32_t(size);
        entry.sectorCount = uint32_t(size / kSectorSize);
    }
    // 64-bit: a folder of very large files could pass 2^32 sectors, which the
    // volume's 32-bit sector numbers cannot name.
    uint64_t next = kFirstDirectorySector;
    // Directories take the first pass and files the second, so the directory sectors lie together
    // from sector 20. The root is entry 0 and therefore gets sector 20 itself.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint64_t i = 0; i < entries.size(); ++i) {
            IsoDirectoryEntry& entry = entries[i];
            if (entry.directory != (pass == 0))
                continue;
            // Rounded up: 5000 bytes take 3 sectors. An empty file takes none and shares its
            // extent with whatever comes next, which is why it stays out of filesByExtent.
            if (!entry.directory)
                entry.sectorCount = uint32_t((uint64_t(entry.size) + kSectorSize - 1) / kSectorSize);
            if (next + entry.sectorCount > kLargestVolume)
                return false;
            entry.extent = uint32_t(next);
            next += entry.sectorCount;
            if (!entry.directory && entry.sectorCount != 0)
                filesByExtent.push_back(i);
        }
    }
    sectorTotal = uint32_t(std::max<uint64_t>(next, kMinimumSectors));
    return true;
}

// Needs the finished layout, as it records the volume size and the root's extent and size.
void VirtualDisc::writeDescriptors()
{
    Sector& primary = sectorMap[kPrimaryDescriptorSector];
    // This clears the whole sector, so it has to come before the fields.
    putDescriptorHead(primary, 1);
    putPadded(&primary[pvd::systemId], kSystemId);
    putPadded(&primary[pvd::volumeId], kVolumeId);
    put32Both(&primary[pvd::volumeSpace], sectorTotal);
    put16Both(&primary[pvd::setSize], 1);
    put16Both(&primary[pvd::sequence], 1);
    put16Both(&primary[pvd::blockSize], uint16_t(kSectorSize));
    const IsoDirectoryEntry& root = entries[0];
    // The descriptor holds a copy of the root's own record, under the one-byte name of ".".
    putRecord(&primary[pvd::rootRecord], root.extent, root.size, true, std::string_view("\0", 1));
    primary[pvd::structureVersion] = 1;

    putDescriptorHead(sectorMap[kTerminatorSector], 255);
}

// Needs the extents of the directory, its parent and its children, so it runs only after layOut().
// For the root, ".." leads back to the root, its own parent.
void VirtualDisc::writeDirectory(const IsoDirectoryEntry& directory)
{
    const RecordLayout layout = layOutRecords(directory, entries);
    const IsoDirectoryEntry& parent = entries[directory.parent];
    auto at = [&](uint64_t offset) {
        Sector& sector = sectorMap[uint32_t(directory.extent + offset / kSectorSize)];
        return &sector[offset % kSectorSize];
    };
    // The zeros matter: a record length of 0 tells a reader that the rest of the sector holds no
    // more records.
    for (uint32_t i = 0; i < directory.sectorCount; ++i)
        sectorMap[directory.extent + i].fill(0);
    putRecord(at(layout.offsets[0]), directory.extent, directory.size, true, kDotName);
    putRecord(at(layout.offsets[1]), parent.extent, parent.size, parent.directory, kDotDotName);
    for (size_t i = 0; i < directory.children.size(); ++i) {
        const IsoDirectoryEntry& child = entries[directory.children[i]];
        putRecord(at(layout.offsets[i + 2]), child.extent, child.size, child.directory, child.isoName);
    }
}

// Walks the folder, lays out the volume, then writes the sectors, each step using the result of
// the one before.
bool VirtualDisc::build()
{
    if (attempted)
        return succeeded;
    // Set before the folder is checked, so a failure is remembered too: a folder that appears
    // later is not seen until reset().
    attempted = true;
    const std::string folder = host.runtimePath(kFolderPathKind);
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;

    entries.clear();
    sectorMap.clear();
    filesByExtent.clear();
    visitedFolders.clear();
    IsoDirectoryEntry root;
    root.hostPath = folder;
    root.directory = true;
    // The root must be in place as entry 0 before the walk, which adds children to it by that
    // index.
    entries.push_back(std::move(root));
    walkFolder(0, folder);
    if (!layOut()) {
        entries.clear();
        filesByExtent.clear();
        return false;
    }
    writeDescriptors();
    for (const IsoDirectoryEntry& entry : entries) {
        if (entry.directory)
            writeDirectory(entry);
    }
    succeeded = true;
    return true;
}

// Does not build the volume itself: before a successful build() it zeroes the destination and
// answers false.
bool VirtualDisc::readSector(uint32_t sector, uint8_t* destination)
{
    if (const auto held = sectorMap.find(sector); held != sectorMap.end()) {
        std::memcpy(destination, held->second.data(), kSectorSize);
        return true;
    }
    // Covers the tail of a file's last sector and the sectors that belong to nothing.
    std::memset(destination, 0, kSectorSize);
    // Files with data have strictly ascending extents: the last one starting
    // at or before the sector is the only one that can hold it.
    const auto after = std::upper_bound(filesByExtent.begin(), filesByExtent.end(), sector,
                                        [&](uint32_t s, uint64_t index) { return s < entries[index].extent; });
    if (after != filesByExtent.begin()) {
        IsoDirectoryEntry& file = entries[*(after - 1)];
        const uint64_t relative = uint64_t(sector) - file.extent;
        if (relative < file.sectorCount) {
            // The handle stays open for later reads until reset(). A failed open leaves it 0, so
            // the next read tries again.
            if (file.hostHandle == 0)
                file.hostHandle = host.openHostFile(file.hostPath);
            if (file.hostHandle == 0)
                return false;
            const uint64_t offset = relative * kSectorSize;
            // The last sector is usually partial: for a file of 5000 bytes, sector 2 starts at
            // 4096 and reads 904 bytes.
            const uint64_t length = std::min<uint64_t>(file.size - offset, kSectorSize);
            uint64_t got = 0;
            // A short read counts as a failure, for instance when the host file has shrunk since
            // the walk.
            return host.readHostFile(file.hostHandle, offset, destination, length, got) && got == length;
        }
    }
    // Sectors inside the volume that hold nothing read as zeros; those past its end fail.
    return sector < sectorTotal;
}

// When several children have equal names, the first in the sorted order wins.
std::optional<uint64_t> VirtualDisc::findChild(uint64_t entry, std::string_view normalized) const
{
    for (uint64_t child : entries[entry].children) {
        if (normalizeComponent(entries[child].isoName) == normalized)
            return child;
    }
    return std::nullopt;
}

// Walks from the root one component at a time and answers an index into entryList(). A path with
// nothing after the device names the root, index 0. A file has no children, so a further name
// below it finds nothing.
std::optional<uint64_t> VirtualDisc::resolvePath(std::string_view guestPath)
{
    if (!build() || guestPath.empty())
        return std::nullopt;
    const TranslatedGuestPath translated = translateGuestPath(guestPath);
    if (translated.kind != GuestDeviceKind::Disc)
        return std::nullopt;
    uint64_t current = 0;
    std::string_view rest = translated.rest;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Doubled and trailing slashes give empty components: "DATA//./A.BIN" is the same as
        // "DATA/A.BIN".
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::nullopt;
        const std::optional<uint64_t> child = findChild(current, normalizeComponent(component));
        if (!child)
            return std::nullopt;
        current = *child;
    }
    return current;
}

}  // namespace vaxo::iop
