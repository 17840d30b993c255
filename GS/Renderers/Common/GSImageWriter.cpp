#include "GSImageWriter.h"

#include "GSLog.h"
#include "HostFile.h"

#include <png.h>

#include <csetjmp>
#include <string_view>
#include <vector>

namespace {

bool HasPngExtension(std::string_view path)
{
    if (path.size() < 4)
        return false;
    std::string_view ext = path.substr(path.size() - 4);
    return ext == ".png" || ext == ".PNG";
}

void PngError(png_structp png, png_const_charp message)
{
    GSErrorPrintf("PNG: %s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp, png_const_charp) {}

} // namespace

bool GSWriteImage(const std::string& path, GSImageKind kind, uint32_t width, uint32_t height, const uint8_t* pixels,
                  uint32_t pitch, uint8_t compression, bool)
{
    if (!HasPngExtension(path) || !pixels || width == 0 || height == 0 || width > 0x100000 || height > 0x100000)
        return false;
    volatile const int colourType = kind == GSImageKind::Grey ? PNG_COLOR_TYPE_GRAY
                           : kind == GSImageKind::RGB ? PNG_COLOR_TYPE_RGB
                                                      : PNG_COLOR_TYPE_RGBA;
    if (kind != GSImageKind::Grey && kind != GSImageKind::RGB && kind != GSImageKind::RGBA)
        return false;
    OwnedHostFile file = HostFile::openOwned(path.c_str(), "wb");
    if (!file)
        return false;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Rows of the RGB kind lose their alpha byte; built before the jump
    // point so that no destructor is skipped by longjmp.
    std::vector<uint8_t> row(kind == GSImageKind::RGB ? size_t{width} * 3 : 0);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, compression <= 9 ? compression : 6);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* src = pixels + size_t{y} * pitch;
        if (kind == GSImageKind::RGB) {
            for (uint32_t x = 0; x < width; x++) {
                row[x * 3 + 0] = src[x * 4 + 0];
                row[x * 3 + 1] = src[x * 4 + 1];
                row[x * 3 + 2] = src[x * 4 + 2];
            }
            src = row.data();
        }
        png_write_row(png, const_cast<png_bytep>(src));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}
