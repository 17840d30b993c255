/*
 * Checks the image description, then has libpng write header, rows and end to the caller's file,
 * with every libpng error jumping back to one cleanup point that returns false.
 */
#include "png/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace lyr_png {
namespace {

void reportError(png_structp png, png_const_charp message)
{
    static_cast<const PngImage*>(png_get_error_ptr(png))->onError(message);
    // libpng doesn't allow an error handler to return, so this jumps to the setjmp in writePng.
    std::longjmp(png_jmpbuf(png), 1);
}

void dropWarning(png_structp, png_const_charp) {}

int colourType(PngPixels pixels)
{
    switch (pixels) {
    case PngPixels::Grey: return PNG_COLOR_TYPE_GRAY;
    case PngPixels::Rgb: return PNG_COLOR_TYPE_RGB;
    case PngPixels::Rgba: break;
    }
    return PNG_COLOR_TYPE_RGBA;
}

}  // namespace

bool writePng(std::FILE* file, const PngImage& image)
{
    if (!file || !image.row || image.width == 0 || image.height == 0)
        return false;
    png_structp png = image.onError ? png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<PngImage*>(&image),
                                                              reportError, dropWarning)
                                    : png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers failure of either create call; the destroy call accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Both pointers are set before setjmp and unchanged until cleanup, so they still hold their
    // values after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Values such as -1 or 12 skip the call.
    if (image.compression >= 0 && image.compression <= 9)
        png_set_compression_level(png, image.compression);
    png_set_IHDR(png, info, image.width, image.height, 8, colourType(image.pixels), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // An Rgb image 10 pixels wide needs 30 readable bytes from each row call.
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace lyr_png
