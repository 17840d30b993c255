/*
 * Checks the built-in 8x8 font and the PSF reader of the font tool. The first test compares glyph
 * rows and the codes that have no glyph. The second builds one good gzipped font and spoils copies
 * of it in one way each, then passes every path through readGzipFile and, if that succeeds,
 * readGlyphTable, matching the error text.
 */
#include "Font8x8.h"
#include "PsfFont.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kelvanegs;

// Rows of the VGA font, bit 0 leftmost.
TEST(Font8x8Test, GlyphRows)
{
    // The tilde is lopsided, so it exposes reversed bits: 0x6E sets bits 1-3 and 5-6 and draws
    // .###.##. from left to right. The exclamation mark's rows read the same both ways and cannot
    // show this.
    const struct {
        char c;
        std::uint8_t rows[8];
    } cases[] = {
        {'A', {0x1C, 0x36, 0x63, 0x7F, 0x63, 0x63, 0x63, 0x00}},
        {'!', {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00}},
        {'~', {0x6E, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        const std::uint8_t* glyph = font8x8Glyph(static_cast<unsigned char>(c.c));
        // This must be an ASSERT, as the loop below reads through the pointer.
        ASSERT_NE(glyph, nullptr);
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(glyph[row], c.rows[row]) << "row " << row;
    }
    EXPECT_EQ(font8x8Glyph(' '), nullptr);
    EXPECT_EQ(font8x8Glyph(0x7F), nullptr);
    EXPECT_EQ(font8x8Glyph(0xC3), nullptr);
}

// The font tool's reader refuses each bad file with its reason, and never
// waits on a FIFO or unpacks a small file into gigabytes.
TEST(PsfFontReader, BadFilesAreRefusedWithTheirReason)
{
    // mkdtemp replaces the X characters in place, so it needs a writable string, and folder then
    // holds the real name.
    std::string folder = (std::filesystem::temp_directory_path() / "lyr-psf-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/fifo.psf.gz";
    // Nothing opens the writing end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto gzipped = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        gzFile file = gzopen(path.c_str(), "wb9");
        if (!bytes.empty())
            gzwrite(file, bytes.data(), unsigned(bytes.size()));
        gzclose(file);
        return path;
    };
    // A PSF1 header is two magic bytes, a mode and the glyph height. Mode 0 means 256 glyphs and
    // no Unicode table, so the whole font is 4 + 256 * 8 = 2052 bytes.
    std::vector<std::uint8_t> font = {0x36, 0x04, 0x00, 0x08};
    font.resize(4 + 256 * 8, 0x81);
    const std::string good = gzipped("good.psf.gz", font);
    // One byte over the limit, all zeros: the packed file is tiny, so the limit has to be applied
    // to the unpacked size.
    const std::string huge = gzipped("huge.psf.gz", std::vector<std::uint8_t>(psf_font::kMaxFontBytes + 1));
    std::vector<std::uint8_t> tall = font;
    tall[3] = 16;
    // A Unicode table that names no glyph for '~'.
    std::vector<std::uint8_t> gap = font;
    // Mode bit 0x02 announces a Unicode table after the glyphs. Each entry is a little-endian
    // 16-bit code closed by 0xFFFF, and the loop stops before kLastChar, which leaves that
    // character unnamed.
    gap[2] = 0x02;
    for (unsigned c = psf_font::kFirstChar; c < psf_font::kLastChar; ++c)
        gap.insert(gap.end(), {std::uint8_t(c), 0, 0xFF, 0xFF});

    const struct {
        std::string path;
        const char* error;  // empty: read
    } cases[] = {
        {good, ""},
        {folder, "is not a regular file"},
        {fifo, "is not a regular file"},
        {folder + "/missing.psf.gz", "cannot read"},
        {huge, "is too large for a font"},
        {gzipped("short.psf.gz", std::vector<std::uint8_t>(font.begin(), font.begin() + 1000)), "font is cut short"},
        {gzipped("tall.psf.gz", tall), "glyphs are not 8 rows high"},
        {gzipped("gap.psf.gz", gap), "no glyph for character 126"},
        {gzipped("empty.psf.gz", {}), "not a PSF1 font"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::uint8_t> bytes;
        psf_font::GlyphTable glyphs{};
        // The second stage is skipped after an error, so the first reason found is the one
        // compared.
        std::string error = psf_font::readGzipFile(c.path.c_str(), bytes);
        if (error.empty())
            error = psf_font::readGlyphTable(bytes, glyphs);
        if (*c.error == 0) {
            EXPECT_EQ(error, "");
            // 0x81 is the filler byte of the good font, so this shows that glyph data was really
            // copied from past the header.
            EXPECT_EQ(glyphs[0][0], 0x81);
        } else {
            EXPECT_THAT(error, ::testing::HasSubstr(c.error));
        }
    }
    std::filesystem::remove_all(folder);
}
