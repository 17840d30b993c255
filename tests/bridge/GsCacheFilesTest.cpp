// The two selector-list files: which images are valid, which records are
// skipped, and that what is built parses back the same.
#include "GsCacheFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace kelvanegs;

// Feeds hand-made file images to the two list parsers and compares how many entries survive, then
// sends lists through the builders and back. The images are put together byte by byte from header,
// append and record, so the parsers are checked against a layout spelled out here and not just
// against their own builders. The image tests run from tables in which -1 means the parser must
// refuse the whole image, while a smaller count means that single entries were skipped.
std::vector<std::uint8_t> header(const char* magic, std::uint32_t version, std::uint32_t recordBytes)
{
    std::vector<std::uint8_t> out(magic, magic + 8);
    // Low byte first, whatever the host's byte order: 122 becomes 7A 00 00 00. With the eight
    // magic bytes the header is 16 bytes long.
    for (std::uint32_t v : {version, recordBytes})
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    return out;
}

void append(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t times = 1)
{
    for (std::size_t n = 0; n < times; ++n)
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(value >> (8 * i)));
}

// The other bytes stay zero, so a record counts as usable as long as vertex is below 0x80.
ProgramRecord record(std::uint8_t pixelByte0, std::uint8_t vertex)
{
    ProgramRecord r{};
    r[0] = pixelByte0;
    r[16] = vertex;
    return r;
}

struct ProgramCase {
    const char* name;
    std::vector<std::uint8_t> image;
    // Counts the records kept after skipping, not those present in the image.
    int records;  // -1: invalid
};

TEST(GsCacheFilesTest, ProgramListImages)
{
    const std::vector<std::uint8_t> good = header("LY1PROGS", 122, 32);
    auto withRecords = [&](std::initializer_list<ProgramRecord> records) {
        std::vector<std::uint8_t> out = good;
        for (const ProgramRecord& r : records)
            out.insert(out.end(), r.begin(), r.end());
        return out;
    };
    ProgramRecord unusedVertexBit = record(1, 0x80), unusedWord2 = record(1, 2), unusedWord3 = record(1, 2),
                  tailByte = record(1, 2);
    // Byte 11 is the top of word 2, so 0x80 sets its bit 31; byte 13 holds bits 8-15 of word 3, so
    // 0x01 sets bit 8, the first above the eight in use.
    unusedWord2[11] = 0x80;
    unusedWord3[13] = 0x01;
    tailByte[31] = 1;
    std::vector<std::uint8_t> short47 = withRecords({record(1, 2)});
    // A header and one record make 48 bytes; one byte less must fail the whole image, not give an
    // empty list.
    short47.resize(47);
    // The resized images hold zero-filled, identical records, so the case with the most records
    // also shows that duplicates are counted and not merged.
    const ProgramCase cases[] = {
        {"16 header bytes alone", good, 0},
        {"47 bytes", short47, -1},
        {"record size 16", header("LY1PROGS", 122, 16), -1},
        {"version 121", header("LY1PROGS", 121, 32), -1},
        {"wrong magic", header("LY1PROGX", 122, 32), -1},
        {"15 bytes", std::vector<std::uint8_t>(good.begin(), good.end() - 1), -1},
        {"two records", withRecords({record(1, 2), record(3, 4)}), 2},
        {"unused bits skipped", withRecords({unusedVertexBit, unusedWord2, unusedWord3, tailByte, record(5, 6)}), 1},
        // Depth words, lines walked and sprites stepped: word 3's bits 2-7.
        {"word 3 bits 0-7 in use", withRecords({[] { ProgramRecord r = record(1, 2); r[12] = 0xFF; return r; }()}), 1},
        // The most records a list holds, and one more: broken.
        {"the most records", [&] { auto f = good; f.resize(kMaxProgramListBytes); return f; }(), int(kMaxListEntries)},
        {"one record more", [&] { auto f = good; f.resize(kMaxProgramListBytes + 32); return f; }(), -1},
    };
    for (const ProgramCase& c : cases) {
        const auto parsed = parseProgramList(c.image.data(), c.image.size());
        if (c.records < 0) {
            EXPECT_FALSE(parsed) << c.name;
        } else {
            // Has to be an ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(parsed) << c.name;
            EXPECT_EQ(int(parsed->size()), c.records) << c.name;
        }
    }
}

TEST(GsCacheFilesTest, ProgramListBuildsAndParsesBack)
{
    ProgramRecord a = record(0x11, 0x05), b = record(0x22, 0x7F);
    // Sets two of the bits in use in word 3, which must survive the round trip.
    b[12] = 3;
    const std::vector<std::uint8_t> file = buildProgramList({a, b});
    ASSERT_EQ(file.size(), 16u + 64u);
    // The length is given because the expected header contains zero bytes: \x7a is version 122 and
    // \x20 the record size 32.
    EXPECT_EQ(std::memcmp(file.data(), "LY1PROGS\x7a\0\0\0\x20\0\0\0", 16), 0);
    const auto parsed = parseProgramList(file.data(), file.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (std::vector<ProgramRecord>{a, b}));
}

struct ShaderCase {
    const char* name;
    std::vector<std::uint8_t> image;
    // The loop looks for -1 in vertex alone, so an invalid case is marked there.
    int vertex, pixel;  // -1: invalid
};

TEST(GsCacheFilesTest, ShaderListImages)
{
    // The count v is written apart from the words that follow, so an image can claim more than it
    // holds: file(3, 2, 0) is 20 + 8 = 28 bytes where three selectors need 32.
    auto file = [](std::uint32_t v, std::size_t vertexWords, std::size_t pixelBytes, std::uint32_t selector = 0) {
        std::vector<std::uint8_t> out = header("LY1D3D11", 122, 16);
        append(out, v);
        append(out, selector, vertexWords);
        out.resize(out.size() + pixelBytes, 0);
        return out;
    };
    PixelSelector unusedPixel{}, usedPixel{};
    unusedPixel[13] = 1;
    usedPixel[12] = 0xFF;
    // For v = 0xFFFFFFFF the needed size, 20 + 4 * v, wraps to 16 in 32-bit arithmetic and would
    // seem to fit the 20-byte image, so this case catches a size check done in 32 bits.
    const ShaderCase cases[] = {
        {"20 header bytes alone", file(0, 0, 0), 0, 0},
        {"v = 3 in 28 bytes", file(3, 2, 0), -1, -1},
        {"pixel bytes not a multiple of 16", file(1, 1, 17), -1, -1},
        {"pixel record size 32", [] { auto f = header("LY1D3D11", 122, 32); append(f, 0); return f; }(), -1, -1},
        {"19 bytes", std::vector<std::uint8_t>(19, 0), -1, -1},
        {"v near 2^32", file(0xFFFFFFFFu, 0, 0), -1, -1},
        {"the most of each", file(kMaxListEntries, kMaxListEntries, 16 * kMaxListEntries), int(kMaxListEntries),
         int(kMaxListEntries)},
        {"one vertex more", file(kMaxListEntries + 1, kMaxListEntries + 1, 0), -1, -1},
        {"one pixel more", file(0, 0, 16 * (kMaxListEntries + 1)), -1, -1},
        {"two vertex, two pixel", file(2, 2, 32), 2, 2},
        {"vertex bit 7 and pixel bytes 13-15 skipped", buildShaderListD3D11({0x80, 0x01}, {unusedPixel, usedPixel}),
         1, 1},
    };
    for (const ShaderCase& c : cases) {
        const auto parsed = parseShaderListD3D11(c.image.data(), c.image.size());
        if (c.vertex < 0) {
            EXPECT_FALSE(parsed) << c.name;
        } else {
            ASSERT_TRUE(parsed) << c.name;
            EXPECT_EQ(int(parsed->vertex.size()), c.vertex) << c.name;
            EXPECT_EQ(int(parsed->pixel.size()), c.pixel) << c.name;
        }
    }
}

TEST(GsCacheFilesTest, ShaderListKeepsTheLowByteOfAVertexSelector)
{
    PixelSelector p{};
    p[0] = 9;
    // 0x105 comes back as 0x05: the bits above the low byte are dropped, and the selector is still
    // kept.
    const std::vector<std::uint8_t> file = buildShaderListD3D11({0x00000105, 0x7}, {p});
    const auto parsed = parseShaderListD3D11(file.data(), file.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->vertex, (std::vector<std::uint8_t>{0x05, 0x07}));
    ASSERT_EQ(parsed->pixel.size(), 1u);
    EXPECT_EQ(parsed->pixel[0], p);
}

} // namespace
