/*
 * Turns lists of shader selectors into byte images and back, without touching a file itself. Both
 * images open with the same sixteen bytes (magic, version, record size), which the build functions
 * append and the parse functions compare before reading on. A wrong header or length fails the
 * whole parse, while an entry with unused bits set is merely left out. No state is kept between
 * calls.
 */
#include "GsCacheFiles.h"

#include "LittleEndian.h"

#include <cstring>

namespace kelvanegs {

namespace {

constexpr char kProgramMagic[8] = {'L', 'Y', '1', 'P', 'R', 'O', 'G', 'S'};
constexpr char kShaderMagicD3D11[8] = {'L', 'Y', '1', 'D', '3', 'D', '1', '1'};
constexpr std::size_t kProgramHeaderBytes = 16;
constexpr std::size_t kShaderHeaderBytesD3D11 = 20;
constexpr std::uint8_t kVertexUnusedBits = 0x80;
// Pixel selector byte 11 holds word 2's bit 31; bytes 13-15 word 3's bits
// 8-31 (bits 0-7 are all in use).
constexpr std::uint8_t kPixelWord2UnusedBits = 0x80;

void appendHeader(std::vector<std::uint8_t>& out, const char (&magic)[8], std::uint32_t recordBytes)
{
    out.insert(out.end(), magic, magic + 8);
    appendLe32(out, kCacheFileVersion);
    appendLe32(out, recordBytes);
}

// Reads sixteen bytes unchecked, so callers test the size earlier in the same condition. Another
// version or record size fails just as a wrong magic does, so such a list is refused whole.
bool headerMatches(const std::uint8_t* data, const char (&magic)[8], std::uint32_t recordBytes)
{
    return std::memcmp(data, magic, 8) == 0 && readLe32(data + 8) == kCacheFileVersion &&
           readLe32(data + 12) == recordBytes;
}

} // namespace

bool vertexSelectorInUse(std::uint8_t selector) { return (selector & kVertexUnusedBits) == 0; }

bool pixelSelectorInUse(const std::uint8_t* s)
{
    return (s[11] & kPixelWord2UnusedBits) == 0 && s[13] == 0 && s[14] == 0 && s[15] == 0;
}

bool programRecordInUse(const ProgramRecord& r)
{
    // Byte 16 is the vertex selector, checked below; bytes 17 to 31 must be zero.
    for (std::size_t i = kPixelSelectorBytes + 1; i < kProgramRecordBytes; ++i)
        if (r[i] != 0)
            return false;
    return pixelSelectorInUse(r.data()) && vertexSelectorInUse(r[kPixelSelectorBytes]);
}

std::optional<std::vector<ProgramRecord>> parseProgramList(const std::uint8_t* data, std::size_t size)
{
    // Null and short input are ruled out before headerMatches touches the data and before the
    // subtraction, which would wrap. A header alone is valid and gives an empty list; 80 bytes
    // give (80 - 16) / 32 = 2 records.
    if (!data || size < kProgramHeaderBytes || size > kMaxProgramListBytes || !headerMatches(data, kProgramMagic, kProgramRecordBytes) ||
        (size - kProgramHeaderBytes) % kProgramRecordBytes != 0)
        return std::nullopt;
    std::vector<ProgramRecord> records;
    records.reserve((size - kProgramHeaderBytes) / kProgramRecordBytes);
    for (std::size_t at = kProgramHeaderBytes; at < size; at += kProgramRecordBytes) {
        ProgramRecord r;
        std::memcpy(r.data(), data + at, kProgramRecordBytes);
        if (programRecordInUse(r))
            records.push_back(r);
    }
    return records;
}

std::vector<std::uint8_t> buildProgramList(const std::vector<ProgramRecord>& records)
{
    std::vector<std::uint8_t> out;
    out.reserve(kProgramHeaderBytes + records.size() * kProgramRecordBytes);
    appendHeader(out, kProgramMagic, kProgramRecordBytes);
    for (const ProgramRecord& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::optional<ShaderListD3D11> parseShaderListD3D11(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < kShaderHeaderBytesD3D11 || size > kMaxShaderListBytesD3D11 || !headerMatches(data, kShaderMagicD3D11, kPixelSelectorBytes))
        return std::nullopt;
    // 64-bit arithmetic: v comes from the file.
    const std::uint64_t v = readLe32(data + 16);
    // With v = 3 the pixel selectors start at 20 + 12 = 32, and a 64-byte image holds (64 - 32) /
    // 16 = 2 of them. Comparing size with pixelStart first keeps the later subtractions from
    // wrapping.
    const std::uint64_t pixelStart = kShaderHeaderBytesD3D11 + 4 * v;
    if (v > kMaxListEntries || size < pixelStart || (size - pixelStart) % kPixelSelectorBytes != 0 ||
        (size - pixelStart) / kPixelSelectorBytes > kMaxListEntries)
        return std::nullopt;
    ShaderListD3D11 list;
    for (std::uint64_t i = 0; i < v; ++i) {
        // The upper bytes of a stored vertex selector are ignored.
        const std::uint8_t selector = data[kShaderHeaderBytesD3D11 + 4 * i];
        if (vertexSelectorInUse(selector))
            list.vertex.push_back(selector);
    }
    for (std::size_t at = std::size_t(pixelStart); at < size; at += kPixelSelectorBytes) {
        if (!pixelSelectorInUse(data + at))
            continue;
        PixelSelector s;
        std::memcpy(s.data(), data + at, kPixelSelectorBytes);
        list.pixel.push_back(s);
    }
    return list;
}

std::vector<std::uint8_t> buildShaderListD3D11(const std::vector<std::uint32_t>& vertex,
                                               const std::vector<PixelSelector>& pixel)
{
    std::vector<std::uint8_t> out;
    appendHeader(out, kShaderMagicD3D11, kPixelSelectorBytes);
    // The parser needs this count to find where the pixel selectors start; their own number is not
    // stored but follows from the image's length.
    appendLe32(out, std::uint32_t(vertex.size()));
    for (std::uint32_t v : vertex)
        appendLe32(out, v);
    for (const PixelSelector& p : pixel)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace kelvanegs
