// One ISO 9660 directory record (ECMA-119 9.1): its field layout, which the
// virtual disc writes, and the one reader of records taken from an untrusted
// image, which checks every length before a field is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace iso9660 {

inline constexpr uint32_t kSectorBytes = 2048;

// The primary volume descriptor: its sector, its "CD001" and its root record.
inline constexpr uint32_t kPrimaryDescriptorSector = 16;
inline constexpr size_t kStandardIdOffset = 1;
inline constexpr std::string_view kStandardId = "CD001";
inline constexpr size_t kRootRecordOffset = 156;

// Both-endian fields are read from their little-endian half.
inline constexpr size_t kRecordLengthOffset = 0;
inline constexpr size_t kRecordExtentOffset = 2;
inline constexpr size_t kRecordSizeOffset = 10;
inline constexpr size_t kRecordFlagsOffset = 25;
inline constexpr size_t kRecordVolumeSequenceOffset = 28;
inline constexpr size_t kRecordNameLengthOffset = 32;
inline constexpr size_t kRecordNameOffset = 33;
// The fixed part and an identifier of at least one byte.
inline constexpr size_t kRecordMinimumBytes = kRecordNameOffset + 1;

inline constexpr uint8_t kRecordDirectoryFlag = 0x02;

struct DirectoryRecord {
    uint32_t length = 0;  // of the whole record, padding byte included
    uint32_t extent = 0;  // first sector
    uint32_t size = 0;    // bytes
    uint8_t flags = 0;
    std::string_view name;  // as stored, version suffix included

    bool isDirectory() const { return (flags & kRecordDirectoryFlag) != 0; }
    // The name cut at its first ';' ("A.BIN;1" -> "A.BIN").
    std::string_view nameWithoutVersion() const { return name.substr(0, name.find(';')); }
};

enum class RecordRead {
    Record,   // out holds the record
    Padding,  // a zero length byte: the rest of the sector holds no record
    Broken,   // shorter than a record, or longer than the bytes it has, or its name runs past it
};

// Reads the record at the start of bytes, which run at most to the end of
// the directory. The name in out points into bytes.
RecordRead readDirectoryRecord(std::span<const uint8_t> bytes, DirectoryRecord& out);

// The root directory's record of a primary volume descriptor sector.
inline RecordRead readRootRecord(std::span<const uint8_t, kSectorBytes> descriptor, DirectoryRecord& out)
{
    return readDirectoryRecord(descriptor.subspan(kRootRecordOffset), out);
}

// Where the next record may start after padding found at offset.
inline uint64_t nextSectorStart(uint64_t offset)
{
    return (offset / kSectorBytes + 1) * kSectorBytes;
}

// Walks the records of a directory of size bytes. fetch(offset, count) gives
// the bytes [offset, offset + count), which lie inside the directory, or null
// when they cannot be read; visit(record) answers true to stop. True when
// visit stopped the walk; false at the directory's end, at a broken record or
// at bytes that cannot be read.
template <class Fetch, class Visit>
bool walkDirectoryRecords(uint64_t size, Fetch fetch, Visit visit)
{
    uint64_t offset = 0;
    while (offset < size) {
        const uint8_t* lengthByte = fetch(offset, 1);
        if (!lengthByte)
            return false;
        if (*lengthByte == 0) {
            // Records never cross a sector; the rest of this one is padding.
            offset = nextSectorStart(offset);
            continue;
        }
        const uint64_t available = std::min<uint64_t>(*lengthByte, size - offset);
        const uint8_t* bytes = fetch(offset, available);
        DirectoryRecord record;
        if (!bytes || readDirectoryRecord({bytes, size_t(available)}, record) != RecordRead::Record)
            return false;
        if (visit(record))
            return true;
        offset += record.length;
    }
    return false;
}

}  // namespace iso9660
