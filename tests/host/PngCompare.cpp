// Compares two PNG pictures pixel by pixel as 8-bit RGBA: exit 0 when they have
// the same size and pixels, 1 when they differ (the first difference is
// printed), 2 when one cannot be read.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Picture {
    png_uint_32 width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool readPicture(const char* path, Picture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <picture> <reference>\n", argv[0]);
        return 2;
    }
    Picture a, b;
    for (int i = 1; i <= 2; ++i)
        if (!readPicture(argv[i], i == 1 ? a : b)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %ux%u and %ux%u\n", unsigned(a.width), unsigned(a.height), unsigned(b.width),
                    unsigned(b.height));
        return 1;
    }
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) {
            const std::size_t pixel = i / 4;
            std::printf("pixel %zu,%zu differs: %02x%02x%02x%02x and %02x%02x%02x%02x\n", pixel % a.width,
                        pixel / a.width, a.rgba[i], a.rgba[i + 1], a.rgba[i + 2], a.rgba[i + 3], b.rgba[i],
                        b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3]);
            return 1;
        }
    return 0;
}
