#include "IsoDirectoryRecord.h"

namespace iso9660 {

namespace {

uint32_t le32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

RecordRead readDirectoryRecord(std::span<const uint8_t> bytes, DirectoryRecord& out)
{
    if (bytes.empty())
        return RecordRead::Broken;
    const size_t length = bytes[kRecordLengthOffset];
    if (length == 0)
        return RecordRead::Padding;
    if (length < kRecordMinimumBytes || length > bytes.size())
        return RecordRead::Broken;
    const size_t nameLength = bytes[kRecordNameLengthOffset];
    if (kRecordNameOffset + nameLength > length)
        return RecordRead::Broken;
    out.length = uint32_t(length);
    out.extent = le32(bytes.data() + kRecordExtentOffset);
    out.size = le32(bytes.data() + kRecordSizeOffset);
    out.flags = bytes[kRecordFlagsOffset];
    out.name = std::string_view(reinterpret_cast<const char*>(bytes.data() + kRecordNameOffset), nameLength);
    return RecordRead::Record;
}

}  // namespace iso9660
