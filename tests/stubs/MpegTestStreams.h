// Small program-stream pieces for the movie tests: pack headers, PES packets
// with or without timestamps, padding and the end code; and the clips that
// the build makes with ffmpeg.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mpeg_test {

using Bytes = std::vector<uint8_t>;

inline Bytes& operator+=(Bytes& a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a += b;
    return a;
}

// An MPEG-2 pack header with stuffing bytes (0-7).
inline Bytes mpeg2Pack(uint8_t stuffing = 0)
{
    Bytes b = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, uint8_t(0xF8 | stuffing)};
    b.insert(b.end(), stuffing, 0xFF);
    return b;
}

inline Bytes mpeg1Pack() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91}; }

inline Bytes endCode() { return {0, 0, 1, 0xB9}; }

inline void putTimestamp(Bytes& b, uint8_t prefix, int64_t t)
{
    b.push_back(uint8_t(prefix << 4 | ((t >> 29) & 0x0E) | 1));
    b.push_back(uint8_t(t >> 22));
    b.push_back(uint8_t(((t >> 14) & 0xFE) | 1));
    b.push_back(uint8_t(t >> 7));
    b.push_back(uint8_t((t << 1) | 1));
}

// A PES packet in MPEG-2 form; declaredLength -1 writes the true length,
// other values write that one (0 for an unbounded video packet).
inline Bytes pes(uint8_t id, const Bytes& payload, int64_t pts = -1, int64_t dts = -1, int declaredLength = -1)
{
    Bytes header = {0x80, uint8_t(pts >= 0 ? (dts >= 0 ? 0xC0 : 0x80) : 0), 0};
    if (pts >= 0)
        putTimestamp(header, dts >= 0 ? 3 : 2, pts);
    if (dts >= 0)
        putTimestamp(header, 1, dts);
    header[2] = uint8_t(header.size() - 3);
    const size_t length = header.size() + payload.size();
    const size_t declared = declaredLength < 0 ? length : size_t(declaredLength);
    Bytes b = {0, 0, 1, id, uint8_t(declared >> 8), uint8_t(declared)};
    return b + header + payload;
}

// A packet that carries nothing (padding 0xBE and the other skipped ids).
inline Bytes skipped(uint8_t id, size_t length)
{
    Bytes b = {0, 0, 1, id, uint8_t(length >> 8), uint8_t(length)};
    b.insert(b.end(), length, 0xFF);
    return b;
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace mpeg_test
