/*
 * Follows an ISO 9660 image from its volume descriptor to the root directory, from there to the
 * named record, and from that to the file's bytes. The first two steps yield an extent, a start
 * sector and a byte count, which the next one reads through ImageFile. A step that fails ends the
 * lookup with no value.
 */
#include "IsoRootFile.h"

#include "disc/IsoDirectoryRecord.h"

#include <array>
#include <cstring>

namespace lyr {

namespace {

constexpr std::uint64_t kVolumeDescriptorOffset = std::uint64_t(iso9660::kPrimaryDescriptorSector) * kIsoSectorSize;

IsoExtent recordExtent(const iso9660::DirectoryRecord& record)
{
    return {record.extent, record.size};
}

// Widened before multiplying: sector 2,097,152 lies at byte 4,294,967,296, which would wrap to 0
// in 32 bits.
std::uint64_t byteOffset(std::uint32_t sector)
{
    return static_cast<std::uint64_t>(sector) * kIsoSectorSize;
}

}  // namespace

std::optional<IsoExtent> readIsoRootDirectoryExtent(const ImageFile& image)
{
    std::array<std::uint8_t, kIsoSectorSize> descriptor;
    if (!image.readAt(kVolumeDescriptorOffset, descriptor))
        return std::nullopt;
    if (std::memcmp(descriptor.data() + iso9660::kStandardIdOffset, iso9660::kStandardId.data(),
                    iso9660::kStandardId.size()) != 0)
        return std::nullopt;
    iso9660::DirectoryRecord root;
    // The size is bounded here because readIsoRootFile allocates a buffer of that many bytes.
    if (iso9660::readRootRecord(descriptor, root) != iso9660::RecordRead::Record || root.size == 0 ||
        root.size > kMaxIsoRootDirectorySize)
        return std::nullopt;
    return recordExtent(root);
}

std::optional<IsoExtent> findIsoDirectoryRecord(std::span<const std::uint8_t> directory, std::string_view name)
{
    // Stays empty when no record matches; since the record's version is cut off, a `name` that
    // carries ";1" matches nothing.
    std::optional<IsoExtent> found;
    iso9660::walkDirectoryRecords(
        directory.size(), [&](std::uint64_t offset, std::uint64_t) { return directory.data() + offset; },
        [&](const iso9660::DirectoryRecord& record) {
            if (record.nameWithoutVersion() != name)
                return false;
            found = recordExtent(record);
            return true;
        });
    return found;
}

std::optional<std::vector<std::uint8_t>> readIsoRootFile(const ImageFile& image, std::string_view name,
                                                         std::uint32_t maxSize)
{
    const std::optional<IsoExtent> root = readIsoRootDirectoryExtent(image);
    if (!root)
        return std::nullopt;
    std::vector<std::uint8_t> directory(root->size);
    if (!image.readAt(byteOffset(root->sector), directory))
        return std::nullopt;
    const std::optional<IsoExtent> file = findIsoDirectoryRecord(directory, name);
    // Checked before the buffer is allocated. A file of size 0 passes and gives an empty vector,
    // not nullopt.
    if (!file || file->size > maxSize)
        return std::nullopt;
    std::vector<std::uint8_t> contents(file->size);
    if (!image.readAt(byteOffset(file->sector), contents))
        return std::nullopt;
    return contents;
}

}  // namespace lyr
