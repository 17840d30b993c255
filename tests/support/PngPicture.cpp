/*
 * Reads and writes RGBA pictures through libpng's simplified API, which wants its png_image zeroed
 * and given a version before the first call.
 */
#include "PngPicture.h"

#include <png.h>

#include <cstring>

bool readPngPicture(const char* path, PngPicture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    // Must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it; libpng converts
    // the file's own format to this one.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

bool writePngPicture(const char* path, const PngPicture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path, 0, picture.rgba.data(), 0, nullptr) != 0;
}
