/*
 * Decodes one directory record from a byte span, answering Padding or Broken before out is touched
 * when the lengths do not fit.
 */
#include "IsoDirectoryRecord.h"

#include "common/LittleEndian.h"

namespace iso9660 {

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
    // The name starts at byte 33, so a record of 48 bytes has room for a name of at most 15.
    if (kRecordNameOffset + nameLength > length)
        return RecordRead::Broken;
    out.length = uint32_t(length);
    out.extent = readLe32(bytes.data() + kRecordExtentOffset);
    out.size = readLe32(bytes.data() + kRecordSizeOffset);
    out.flags = bytes[kRecordFlagsOffset];
    out.name = std::string_view(reinterpret_cast<const char*>(bytes.data() + kRecordNameOffset), nameLength);
    return RecordRead::Record;
}

}  // namespace iso9660
