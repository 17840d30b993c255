// The two selector lists the bridge keeps beside the devices' own shader
// caches: "ly1_programs.bin" (the OpenGL device's linked programs, also the
// format of the program list that comes with the game) and
// "ly1_shaders_d3d11.bin" (the Direct3D 11 device's vertex and pixel
// shaders). Built and parsed here without a device; both are outside input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvanegs {

inline constexpr char kProgramCacheFileName[] = "ly1_programs.bin";
inline constexpr char kShaderCacheFileNameD3D11[] = "ly1_shaders_d3d11.bin";
inline constexpr std::uint32_t kCacheFileVersion = 122;
inline constexpr std::size_t kProgramRecordBytes = 32;
inline constexpr std::size_t kPixelSelectorBytes = 16;

// The most entries either list holds: many times what the game's scenes make.
// A longer file cannot have been written here and counts as broken.
inline constexpr std::size_t kMaxListEntries = std::size_t(1) << 16;
inline constexpr std::uint64_t kMaxProgramListBytes = 16 + kMaxListEntries * kProgramRecordBytes;
inline constexpr std::uint64_t kMaxShaderListBytesD3D11 = 20 + kMaxListEntries * (4 + kPixelSelectorBytes);

// A linked program's key: bytes 0-15 the pixel-shader selector, byte 16 the
// vertex-shader selector, bytes 17-31 zero.
using ProgramRecord = std::array<std::uint8_t, kProgramRecordBytes>;
using PixelSelector = std::array<std::uint8_t, kPixelSelectorBytes>;

// Whether the selectors use only bits that name a configuration: vertex bit
// 7, pixel word 2 bit 31 and word 3 bits 2-31 are unused.
bool vertexSelectorInUse(std::uint8_t selector);
bool pixelSelectorInUse(const std::uint8_t* selector);
bool programRecordInUse(const ProgramRecord& record);

// Empty when the image is no valid file (also one beyond the caps above);
// records with unused bits set are left out.
std::optional<std::vector<ProgramRecord>> parseProgramList(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> buildProgramList(const std::vector<ProgramRecord>& records);

struct ShaderListD3D11 {
    std::vector<std::uint8_t> vertex;  // the low byte of each stored selector
    std::vector<PixelSelector> pixel;
};
std::optional<ShaderListD3D11> parseShaderListD3D11(const std::uint8_t* data, std::size_t size);
// Vertex selectors are written as u32; every entry given is written.
std::vector<std::uint8_t> buildShaderListD3D11(const std::vector<std::uint32_t>& vertex,
                                               const std::vector<PixelSelector>& pixel);

} // namespace kelvanegs
