#include "IsoRootFile.h"

#include <array>
#include <cstring>

namespace lyr {

namespace {

constexpr std::uint64_t kVolumeDescriptorOffset = 16 * kIsoSectorSize;
constexpr std::size_t kStandardIdOffset = 1;
constexpr char kStandardId[] = "CD001";
constexpr std::size_t kRootRecordOffset = 156;

// Directory record layout (ECMA-119 9.1): both-endian fields, little-endian half first.
constexpr std::size_t kRecordExtentOffset = 2;
constexpr std::size_t kRecordSizeOffset = 10;
constexpr std::size_t kRecordNameLengthOffset = 32;
constexpr std::size_t kRecordNameOffset = 33;
constexpr std::size_t kMinRecordLength = 34;

std::uint32_t readLe32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

IsoExtent recordExtent(const std::uint8_t* record)
{
    return {readLe32(record + kRecordExtentOffset), readLe32(record + kRecordSizeOffset)};
}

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
    if (std::memcmp(descriptor.data() + kStandardIdOffset, kStandardId, sizeof kStandardId - 1) != 0)
        return std::nullopt;
    const IsoExtent root = recordExtent(descriptor.data() + kRootRecordOffset);
    if (root.size == 0 || root.size > kMaxIsoRootDirectorySize)
        return std::nullopt;
    return root;
}

std::optional<IsoExtent> findIsoDirectoryRecord(std::span<const std::uint8_t> directory, std::string_view name)
{
    std::size_t offset = 0;
    while (offset < directory.size()) {
        const std::size_t length = directory[offset];
        if (length == 0) {
            // Records never straddle a sector; the rest of this one is padding.
            offset = (offset / kIsoSectorSize + 1) * kIsoSectorSize;
            continue;
        }
        if (length < kMinRecordLength || length > directory.size() - offset)
            return std::nullopt;
        const std::uint8_t* record = directory.data() + offset;
        const std::size_t nameLength = record[kRecordNameLengthOffset];
        if (kRecordNameOffset + nameLength > length)
            return std::nullopt;
        std::string_view recordName(reinterpret_cast<const char*>(record + kRecordNameOffset), nameLength);
        recordName = recordName.substr(0, recordName.find(';'));
        if (recordName == name)
            return recordExtent(record);
        offset += length;
    }
    return std::nullopt;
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
    if (!file || file->size > maxSize)
        return std::nullopt;
    std::vector<std::uint8_t> contents(file->size);
    if (!image.readAt(byteOffset(file->sector), contents))
        return std::nullopt;
    return contents;
}

}  // namespace lyr
