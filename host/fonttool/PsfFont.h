// Reading a gzip-compressed PSF1 console font with 8 x 8 glyphs into the
// options window's glyph table for the printable ASCII characters 0x21 to
// 0x7E (a byte per row, top row first, bit 0 the leftmost pixel).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace psf_font {

inline constexpr unsigned kFirstChar = 0x21;
inline constexpr unsigned kLastChar = 0x7E;
inline constexpr std::size_t kCharCount = kLastChar - kFirstChar + 1;
// Far above the largest PSF1 font (512 glyphs and their Unicode table).
inline constexpr std::size_t kMaxFontBytes = 1 << 20;

using GlyphTable = std::array<std::array<std::uint8_t, 8>, kCharCount>;

// The file's bytes, uncompressed (a file that is not compressed reads as it
// is); an error text, or empty.
std::string readGzipFile(const char* path, std::vector<std::uint8_t>& out);

// The glyph of each character; an error text, or empty.
std::string readGlyphTable(const std::vector<std::uint8_t>& psf, GlyphTable& glyphs);

// The C++ source of the table, fontName in its first line.
std::string glyphTableSource(const GlyphTable& glyphs, const std::string& fontName);

}  // namespace psf_font
