// Build tool: turns a gzip-compressed PSF console font with 8 x 8 glyphs into
// the options window's glyph table (PsfFont.h).
//
// usage: lyr_font8x8_tool <font.psf.gz> <output.cpp>

#include "PsfFont.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "lyr_font8x8_tool: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: lyr_font8x8_tool <font.psf.gz> <output.cpp>");
    std::vector<std::uint8_t> psf;
    std::string error = psf_font::readGzipFile(argv[1], psf);
    psf_font::GlyphTable glyphs{};
    if (error.empty())
        error = psf_font::readGlyphTable(psf, glyphs);
    if (!error.empty())
        return fail(error);

    // Written only once the whole table is known, so that a bad font leaves
    // no half-written table behind.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << psf_font::glyphTableSource(glyphs, argv[1]);
    out.close();
    if (!out)
        return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
