// The font tool's reader: a PSF1 font file, gzip-compressed or not, to the
// glyph table and its source text.
#include "FuzzSupport.h"
#include "PsfFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_support::writeScratchFile(data, size);
    std::vector<std::uint8_t> psf;
    if (!psf_font::readGzipFile(path.c_str(), psf).empty())
        return 0;
    psf_font::GlyphTable glyphs{};
    if (psf_font::readGlyphTable(psf, glyphs).empty())
        (void)psf_font::glyphTableSource(glyphs, path);
    return 0;
}
