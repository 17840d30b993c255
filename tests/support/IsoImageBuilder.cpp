/*
 * Lays out an ISO 9660 image in two passes: build first gives each directory and file its sectors,
 * then writes descriptors, records and contents at those places. Sectors are handed out to the
 * root directory, the folders' directories, the root files and the folders' files, in that order.
 * The lists of places run parallel to the builder's own lists, so an index joins a file to its
 * place. toFrames then wraps each sector of a finished image in a larger frame.
 */
#include "IsoImageBuilder.h"

#include <cstring>

namespace lyr::test {

namespace {

constexpr std::size_t kSector = 2048;

// Fills eight bytes, the value little-endian and then big-endian: 0x12 gives 12 00 00 00 00 00 00
// 12.
void putBothEndian32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
        at[7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Rounds up: 2048 bytes take one sector and 2049 take two. Zero bytes take none, so an empty file
// has the same sector number as whatever is placed next.
std::uint32_t sectorsFor(std::size_t bytes)
{
    return static_cast<std::uint32_t>((bytes + kSector - 1) / kSector);
}

// Records never straddle a sector boundary.
void appendRecord(Bytes& directory, const Bytes& record)
{
    // On a sector boundary the room is a full 2048, so nothing is padded there. At 2040 bytes the
    // room is 8: a 34-byte record does not fit, eight zeros are added and it starts at 2048.
    const std::size_t room = kSector - directory.size() % kSector;
    if (record.size() > room)
        directory.resize(directory.size() + room, 0);
    directory.insert(directory.end(), record.begin(), record.end());
}

// What a directory record says about an entry; for a file the size may be the declared one, not
// the length of its contents.
struct Placed {
    std::uint32_t sector;
    std::uint32_t size;
};

}  // namespace

Bytes isoDirectoryRecord(std::uint32_t sector, std::uint32_t size, bool folder, const std::string& name)
{
    // The fixed part is 33 bytes, an odd number, so a name of even length needs the pad byte: 1
    // character gives 34 bytes, 12 give 46. The total has to fit the single length byte, which a
    // name of up to 221 characters does (254).
    Bytes record(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0), 0);
    record[0] = static_cast<std::uint8_t>(record.size());
    putBothEndian32(&record[2], sector);
    putBothEndian32(&record[10], size);
    record[25] = folder ? 2 : 0;
    record[28] = 1;  // volume sequence number, both-endian 16-bit
    record[31] = 1;
    record[32] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&record[33], name.data(), name.size());
    return record;
}

IsoImageBuilder& IsoImageBuilder::addRootFile(IsoFile file)
{
    rootFiles_.push_back(std::move(file));
    return *this;
}

IsoImageBuilder& IsoImageBuilder::addFolder(std::string name, std::vector<IsoFile> files)
{
    folders_.emplace_back(std::move(name), std::move(files));
    return *this;
}

IsoImageBuilder& IsoImageBuilder::declareRootSize(std::uint32_t size)
{
    rootSize_ = size;
    return *this;
}

Bytes IsoImageBuilder::build() const
{
    // Sectors 0-15 system area, 16 primary descriptor, 17 terminator, then the
    // root directory, the folders' directories and the file data.
    constexpr std::uint32_t kRootSector = 18;
    // Room for the records is bounded generously: each is at most 256 bytes.
    const std::uint32_t rootSectors = sectorsFor((2 + rootFiles_.size() + folders_.size()) * 256);
    // The next free sector, moved on by each placement below. With one root file and no folders
    // the root needs 3 * 256 = 768 bytes, one sector, so this starts at 19. At 256 bytes a record,
    // eight fit in a sector, so the padding from appendRecord cannot outgrow the estimate.
    std::uint32_t next = kRootSector + rootSectors;
    std::vector<Placed> folderDirs;
    for (const auto& folder : folders_) {
        const std::uint32_t sectors = sectorsFor((2 + folder.second.size()) * 256);
        // The size covers whole sectors, so the zeros after the last record count as part of the
        // directory.
        folderDirs.push_back({next, sectors * static_cast<std::uint32_t>(kSector)});
        next += sectors;
    }
    auto placeFile = [&](const IsoFile& file) {
        // A declared size changes only the record; the space comes from the real contents. A file
        // of 100 bytes declared as 5000 still takes one sector.
        const Placed placed{next, file.declaredSize.value_or(static_cast<std::uint32_t>(file.contents.size()))};
        next += sectorsFor(file.contents.size());
        return placed;
    };
    std::vector<Placed> rootPlaced;
    for (const IsoFile& file : rootFiles_)
        rootPlaced.push_back(placeFile(file));
    std::vector<std::vector<Placed>> folderPlaced;
    for (const auto& folder : folders_) {
        folderPlaced.emplace_back();
        for (const IsoFile& file : folder.second)
            folderPlaced.back().push_back(placeFile(file));
    }

    // Starts as zeros, which the system area, the unused descriptor fields and the tail of each
    // last sector keep.
    Bytes image(static_cast<std::size_t>(next) * kSector, 0);
    const std::uint32_t rootSize = rootSectors * static_cast<std::uint32_t>(kSector);

    std::uint8_t* pvd = &image[16 * kSector];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // Only this copy of the root's size can be overridden; the root's own records below keep the
    // real one, so the directory itself stays well formed.
    const Bytes rootRecord = isoDirectoryRecord(kRootSector, rootSize_.value_or(rootSize), true, std::string(1, '\0'));
    std::memcpy(pvd + 156, rootRecord.data(), rootRecord.size());
    std::uint8_t* terminator = &image[17 * kSector];
    terminator[0] = 255;
    std::memcpy(terminator + 1, "CD001", 5);
    terminator[6] = 1;

    // Each directory opens with two special records, itself under the one-byte name 0 and its
    // parent under the name 1. The root passes itself as its own parent.
    auto writeDirectory = [&](std::uint32_t sector, std::uint32_t size, std::uint32_t parent,
                              std::uint32_t parentSize, const std::vector<Bytes>& records) {
        Bytes directory;
        appendRecord(directory, isoDirectoryRecord(sector, size, true, std::string(1, '\0')));
        appendRecord(directory, isoDirectoryRecord(parent, parentSize, true, std::string(1, '\1')));
        for (const Bytes& record : records)
            appendRecord(directory, record);
        std::memcpy(&image[sector * kSector], directory.data(), directory.size());
    };

    std::vector<Bytes> rootRecords;
    for (std::size_t i = 0; i < rootFiles_.size(); ++i)
        rootRecords.push_back(isoDirectoryRecord(rootPlaced[i].sector, rootPlaced[i].size, false, rootFiles_[i].recordName));
    for (std::size_t i = 0; i < folders_.size(); ++i)
        rootRecords.push_back(isoDirectoryRecord(folderDirs[i].sector, folderDirs[i].size, true, folders_[i].first));
    writeDirectory(kRootSector, rootSize, kRootSector, rootSize, rootRecords);

    for (std::size_t i = 0; i < folders_.size(); ++i) {
        std::vector<Bytes> records;
        for (std::size_t j = 0; j < folders_[i].second.size(); ++j)
            records.push_back(isoDirectoryRecord(folderPlaced[i][j].sector, folderPlaced[i][j].size, false,
                                                 folders_[i].second[j].recordName));
        writeDirectory(folderDirs[i].sector, folderDirs[i].size, kRootSector, rootSize, records);
    }

    auto writeContents = [&](const IsoFile& file, const Placed& placed) {
        if (!file.contents.empty())  // memcpy from an empty vector's null data is undefined
            std::memcpy(&image[placed.sector * kSector], file.contents.data(), file.contents.size());
    };
    for (std::size_t i = 0; i < rootFiles_.size(); ++i)
        writeContents(rootFiles_[i], rootPlaced[i]);
    for (std::size_t i = 0; i < folders_.size(); ++i)
        for (std::size_t j = 0; j < folders_[i].second.size(); ++j)
            writeContents(folders_[i].second[j], folderPlaced[i][j]);
    return image;
}

Bytes toRawFrames(const Bytes& image)
{
    return toFrames(image, 2352, 16);
}

Bytes toFrames(const Bytes& image, std::size_t frameSize, std::size_t dataOffset)
{
    constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // A trailing part of a sector is dropped by the division.
    const std::size_t sectors = image.size() / kSector;
    Bytes raw(sectors * frameSize, 0);
    for (std::size_t i = 0; i < sectors; ++i) {
        std::uint8_t* frame = &raw[i * frameSize];
        // The sync pattern takes 12 bytes and the header 4, so they need an offset of at least 16.
        // Of the header only the mode byte is filled in; the three address bytes stay zero.
        if (dataOffset >= 16) {
            std::memcpy(frame, kSync, sizeof kSync);
            frame[15] = dataOffset == 16 ? 1 : 2;  // mode 1, or mode 2 with its subheader
        }
        // The frame must hold dataOffset + 2048 bytes: a 2352-byte frame allows offsets up to 304.
        std::memcpy(frame + dataOffset, &image[i * kSector], kSector);
    }
    return raw;
}

}  // namespace lyr::test
