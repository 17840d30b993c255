// The one ISO 9660 directory-record reader: the fields it takes and every
// bound it checks before it reads one.
#include "disc/IsoDirectoryRecord.h"

#include "IsoImageBuilder.h"

#include <gtest/gtest.h>

using lyr::test::Bytes;
using lyr::test::isoDirectoryRecord;

namespace {

// Takes the record by value, so the caller's bytes stay whole for the other cases.
Bytes withByte(Bytes bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

TEST(IsoDirectoryRecord, ReadsTheFieldsAndRefusesEveryRecordThatRunsPastItsBytes)
{
    // Records have an even length: 33 + 7 is 40 already, while the folder's 33 + 4 = 37 needs one
    // padding byte to reach 38.
    const Bytes file = isoDirectoryRecord(500, 1234, false, "A.BIN;1");  // 33 + 7 = 40 bytes
    const Bytes folder = isoDirectoryRecord(21, 2048, true, "DATA");     // 33 + 4 + 1 padding
    const Bytes padded = [&] {
        Bytes bytes = file;
        bytes.resize(80, 0x55);  // bytes past the record do not count
        return bytes;
    }();

    // Byte 0 holds the record's length, byte 32 the name's length, and the name starts at byte 33.
    // Patching one of them moves a single bound: a name length of 8 ends at 33 + 8 = 41, past the
    // 40-byte record. In the padded case 33 + 40 = 73 still lies inside the 80 bytes, so only a
    // check against the record's own length refuses it.
    const struct {
        const char* what;
        Bytes bytes;
        iso9660::RecordRead read;
        std::string_view name;
    } cases[] = {
        {"a file", file, iso9660::RecordRead::Record, "A.BIN;1"},
        {"a folder with its padding byte", folder, iso9660::RecordRead::Record, "DATA"},
        {"a record with bytes after it", padded, iso9660::RecordRead::Record, "A.BIN;1"},
        {"a zero length byte", withByte(file, 0, 0), iso9660::RecordRead::Padding, {}},
        {"no bytes at all", Bytes{}, iso9660::RecordRead::Broken, {}},
        {"shorter than the fixed part", withByte(file, 0, 20), iso9660::RecordRead::Broken, {}},
        {"the fixed part without a name byte", withByte(file, 0, 33), iso9660::RecordRead::Broken, {}},
        {"longer than the bytes it has", withByte(file, 0, 41), iso9660::RecordRead::Broken, {}},
        {"a name one byte past its record", withByte(file, 32, 8), iso9660::RecordRead::Broken, {}},
        {"a name far past its record, inside the bytes", withByte(padded, 32, 40), iso9660::RecordRead::Broken, {}},
        {"a name shorter than its record", withByte(file, 32, 5), iso9660::RecordRead::Record, "A.BIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        iso9660::DirectoryRecord record;
        ASSERT_EQ(iso9660::readDirectoryRecord(c.bytes, record), c.read);
        // Padding and broken records have no fields to compare.
        if (c.read != iso9660::RecordRead::Record)
            continue;
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.length, c.bytes[0]);
    }

    iso9660::DirectoryRecord record;
    ASSERT_EQ(iso9660::readDirectoryRecord(file, record), iso9660::RecordRead::Record);
    EXPECT_EQ(record.extent, 500u);
    EXPECT_EQ(record.size, 1234u);
    EXPECT_FALSE(record.isDirectory());
    // The version is cut at the semicolon; a name without one, such as DATA below, comes back
    // unchanged.
    EXPECT_EQ(record.nameWithoutVersion(), "A.BIN");
    ASSERT_EQ(iso9660::readDirectoryRecord(folder, record), iso9660::RecordRead::Record);
    EXPECT_EQ(record.extent, 21u);
    EXPECT_TRUE(record.isDirectory());
    EXPECT_EQ(record.nameWithoutVersion(), "DATA");
}

TEST(IsoDirectoryRecord, AWalkSkipsSectorPaddingAndStopsAtTheFirstBrokenRecord)
{
    // Gathers the names the walk visits. The callback's true ends the walk and becomes its result,
    // so false means that it ran out of records or met a broken one.
    auto walk = [](const Bytes& directory) {
        std::vector<std::string> names;
        const bool stopped = iso9660::walkDirectoryRecords(
            directory.size(), [&](uint64_t offset, uint64_t) { return directory.data() + offset; },
            [&](const iso9660::DirectoryRecord& record) {
                names.emplace_back(record.nameWithoutVersion());
                return record.name == "STOP";
            });
        return std::make_pair(stopped, names);
    };
    const Bytes a = isoDirectoryRecord(30, 1, false, "A;1"), b = isoDirectoryRecord(31, 1, false, "B;1");
    Bytes twoSectors = a;
    // Zeros fill the rest of the first sector, which puts B at offset 2048. The zero length byte
    // after A has to send the walk to the next sector, not end it.
    twoSectors.resize(iso9660::kSectorBytes, 0);
    twoSectors.insert(twoSectors.end(), b.begin(), b.end());
    Bytes brokenSecond = a;
    // B's record is 33 + 3 = 36 bytes long, and a name of 60 would end at 93. The good record
    // appended after it must not be visited.
    Bytes overrun = withByte(b, 32, 60);
    brokenSecond.insert(brokenSecond.end(), overrun.begin(), overrun.end());
    brokenSecond.insert(brokenSecond.end(), a.begin(), a.end());
    Bytes stop = a;
    const Bytes stopRecord = isoDirectoryRecord(32, 1, false, "STOP");
    stop.insert(stop.end(), stopRecord.begin(), stopRecord.end());
    // B follows the record that stops the walk, so its name in the result would mean the walk went
    // on.
    stop.insert(stop.end(), b.begin(), b.end());

    EXPECT_EQ(walk(twoSectors), std::make_pair(false, std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(walk(brokenSecond), std::make_pair(false, std::vector<std::string>{"A"}));
    EXPECT_EQ(walk(stop), std::make_pair(true, std::vector<std::string>{"A", "STOP"}));
    // A record cut off by the directory's end is broken, not read past it.
    EXPECT_EQ(walk(Bytes(a.begin(), a.end() - 1)), std::make_pair(false, std::vector<std::string>{}));
}

}  // namespace
