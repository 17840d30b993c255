/*
 * Writes an image held in memory to disk as BMP or PNG, with the format chosen by the path's
 * extension. GSWriteImage hands a callback to HostFile::writeReplacing; it checks the arguments,
 * then either writes BMP rows through WriteBmp or lets writePng fetch rows through a second
 * callback. Input rows lie pitch bytes apart, with one byte per pixel for Grey and four for both
 * RGB and RGBA. A failure at any step comes back as false.
 */
#include "GSImageWriter.h"

#include "GSLog.h"
#include "HostFile.h"
#include "LittleEndian.h"

#include "png/PngWriter.h"

#include <string_view>
#include <vector>

namespace {

bool HasExtension(std::string_view path, std::string_view lower, std::string_view upper)
{
    // For a path shorter than the extension, the subtraction below would wrap and substr would
    // throw. Only all-lower and all-upper spellings match, so a name ending in ".Png" is refused.
    if (path.size() < lower.size())
        return false;
    const std::string_view ext = path.substr(path.size() - lower.size());
    return ext == lower || ext == upper;
}

constexpr uint32_t kBmpHeaderBytes = 14 + 40;
// A BMP's sizes are 32-bit; pictures past this are refused.
constexpr uint64_t kBmpMaxPixelBytes = 0x7FFFFFFFu - kBmpHeaderBytes;

// Bottom-up rows of blue, green, red and alpha; no compression.
bool WriteBmp(const std::string& path, GSImageKind kind, uint32_t width, uint32_t height, const uint8_t* pixels,
              uint32_t pitch)
{
    // The product needs 64 bits: 32768 x 16384 x 4 is 2147483648, which is over the limit and is
    // refused.
    const uint64_t pixelBytes = uint64_t{width} * height * 4;
    if (pixelBytes > kBmpMaxPixelBytes)
        return false;
    uint8_t header[kBmpHeaderBytes] = {'B', 'M'};
    writeLeBytes(header + 2, static_cast<uint32_t>(kBmpHeaderBytes + pixelBytes), 4);
    writeLeBytes(header + 10, kBmpHeaderBytes, 4);
    writeLeBytes(header + 14, 40, 4);
    writeLeBytes(header + 18, width, 4);
    // A positive height marks the rows as bottom-up, so the loop below has to start with the last
    // row. Rows need no padding, as four bytes per pixel already keeps them aligned.
    writeLeBytes(header + 22, height, 4);
    writeLeBytes(header + 26, 1, 2);   // planes
    writeLeBytes(header + 28, 32, 2);  // bits per pixel
    writeLeBytes(header + 34, static_cast<uint32_t>(pixelBytes), 4);
    OwnedHostFile file = HostFile::openOwned(path.c_str(), "wb");
    if (!file || std::fwrite(header, 1, sizeof(header), file.get()) != sizeof(header))
        return false;
    std::vector<uint8_t> row(size_t{width} * 4);
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* src = pixels + size_t{y} * pitch;
        for (uint32_t x = 0; x < width; x++) {
            uint8_t* out = &row[x * 4];
            if (kind == GSImageKind::Grey) {
                out[0] = out[1] = out[2] = src[x];
                out[3] = 0xFF;
            } else {
                out[0] = src[x * 4 + 2];
                out[1] = src[x * 4 + 1];
                out[2] = src[x * 4 + 0];
                out[3] = kind == GSImageKind::RGB ? 0xFF : src[x * 4 + 3];
            }
        }
        if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size())
            return false;
    }
    // Buffered data may fail to reach the disk only at this point, so the flush decides whether
    // the write succeeded.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

void PngError(const char* message)
{
    GSErrorPrintf("PNG: %s", message);
}

bool WriteImageFile(const std::string& path, GSImageKind kind, uint32_t width, uint32_t height,
                    const uint8_t* pixels, uint32_t pitch, uint8_t compression)
{
    if (!pixels || width == 0 || height == 0 || width > 0x100000 || height > 0x100000)
        return false;
    // The pixel choice further down treats whatever is neither Grey nor RGB as RGBA, so other
    // values must stop here.
    if (kind != GSImageKind::Grey && kind != GSImageKind::RGB && kind != GSImageKind::RGBA)
        return false;
    if (HasExtension(path, ".bmp", ".BMP"))
        return WriteBmp(path, kind, width, height, pixels, pitch);
    if (!HasExtension(path, ".png", ".PNG"))
        return false;
    OwnedHostFile file = HostFile::openOwned(path.c_str(), "wb");
    if (!file)
        return false;

    // Rows of the RGB kind lose their alpha byte.
    std::vector<uint8_t> row(kind == GSImageKind::RGB ? size_t{width} * 3 : 0);
    lyr_png::PngImage image;
    image.width = width;
    image.height = height;
    image.pixels = kind == GSImageKind::Grey  ? lyr_png::PngPixels::Grey
                   : kind == GSImageKind::RGB ? lyr_png::PngPixels::Rgb
                                              : lyr_png::PngPixels::Rgba;
    image.compression = compression <= 9 ? compression : 6;
    image.onError = PngError;
    // RGB rows are packed into one shared buffer, so a returned row is valid only until the next
    // call. The other kinds point straight into the caller's pixels.
    image.row = [&](uint32_t y) {
        const uint8_t* src = pixels + size_t{y} * pitch;
        if (kind != GSImageKind::RGB)
            return src;
        for (uint32_t x = 0; x < width; x++) {
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        return static_cast<const uint8_t*>(row.data());
    };
    if (!lyr_png::writePng(file.get(), image))
        return false;
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

} // namespace

bool GSWriteImage(const std::string& path, GSImageKind kind, uint32_t width, uint32_t height, const uint8_t* pixels,
                  uint32_t pitch, uint8_t compression, bool)
{
    // Whole or not at all: a failed dump leaves no part of an image behind.
    return HostFile::writeReplacing(path, [&](const char* temporary) {
        // The format is picked from the temporary path, so that name must carry the extension.
        return WriteImageFile(temporary, kind, width, height, pixels, pitch, compression);
    });
}
