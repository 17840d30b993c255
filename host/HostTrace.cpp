// The display trace and GIF dumps of chosen frames, and the periodic
// screenshots.
#include "SdlHost.h"

#include "FrameDumps.h"
#include "GS/GSRegisterNumbers.h"
#include "HostPrintf.h"
#include "KelvaneGs.h"
#include "common/GifTag.h"
#include "common/RegularFile.h"
#include "graphics/GSRasterFields.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kelvanegs {

namespace {

constexpr std::uint64_t kTraceHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// Both ends are inclusive: bits(v, 48, 53) shifts by 48 and masks with 0x3F. The range must stay
// narrower than 64 bits, as a shift by 64 is undefined.
std::uint64_t bits(std::uint64_t value, unsigned first, unsigned last)
{
    return (value >> first) & ((std::uint64_t(1) << (last - first + 1)) - 1);
}

// One A+D register write as the trace names it; empty for registers not traced.
std::string describeRegister(std::uint32_t path, std::uint8_t address, std::uint64_t v)
{
    char text[96];
    // A scratch context that only serves to decode the fields for printing. Both drawing contexts'
    // registers share one letter, so equal values written to either give the same text and are
    // counted together.
    GSRasterContext c;
    switch (address) {
    case gs_registers::kRegTex0_1:
    case gs_registers::kRegTex0_2:
        raster_fields::setTex0(c.tex0, v);
        std::snprintf(text, sizeof(text), "T%u:%x/%u/%x", path, c.tex0.TBP0, unsigned(c.tex0.TBW),
                      unsigned(c.tex0.PSM));
        break;
    case gs_registers::kRegXyoffset1:
    case gs_registers::kRegXyoffset2:
        // The whole pixels of the 12.4 offsets.
        raster_fields::setXyoffset(c, v);
        // Four fraction bits are dropped: a raw offset of 32768 prints as 2048.
        std::snprintf(text, sizeof(text), "O%u:%u,%u", path, unsigned(c.OFX >> 4), unsigned(c.OFY >> 4));
        break;
    case gs_registers::kRegScissor1:
    case gs_registers::kRegScissor2:
        raster_fields::setScissor(c, v);
        std::snprintf(text, sizeof(text), "S%u:%u-%u,%u-%u", path, unsigned(c.SCAX0), unsigned(c.SCAX1),
                      unsigned(c.SCAY0), unsigned(c.SCAY1));
        break;
    case gs_registers::kRegFrame1:
    case gs_registers::kRegFrame2:
        raster_fields::setFrame(c, v);
        std::snprintf(text, sizeof(text), "F%u:%x/%u/%x", path, c.FBP, c.FBW, unsigned(c.PSM));
        break;
    case gs_registers::kRegZbuf1:
    case gs_registers::kRegZbuf2:
        raster_fields::setZbuf(c, v);
        std::snprintf(text, sizeof(text), "Z%u:%x/%x/%u", path, c.ZBP, unsigned(c.ZPSM & 0xF), unsigned(c.ZMSK));
        break;
    case gs_registers::kRegTest1:
    case gs_registers::kRegTest2:
        // TEST has fields only in bits 0 to 18. Masking the rest keeps stray upper bits from
        // splitting one state into two entries.
        std::snprintf(text, sizeof(text), "E%u:%llx", path, (unsigned long long)bits(v, 0, 18));
        break;
    case gs_registers::kRegBitbltbuf:
        // Only the destination half of the transfer is named: base, width and format. The source
        // fields in the low 32 bits are left out.
        std::snprintf(text, sizeof(text), "U%u:%llx/%llu/%llx", path, (unsigned long long)bits(v, 32, 45),
                      (unsigned long long)bits(v, 48, 53), (unsigned long long)bits(v, 56, 61));
        break;
    default:
        return {};
    }
    return text;
}

} // namespace

// Steps from tag to tag and adds one to `drawn` for each traced A+D write. Data of any format
// other than PACKED is skipped by its length, so registers set that way are not counted.
void walkGifTags(std::uint32_t path, const std::uint8_t* data, std::uint64_t size,
                 std::map<std::string, std::uint32_t>& drawn)
{
    std::uint64_t at = 0;
    // The subtraction is unsigned and would wrap to a huge number if `at` had passed `size`; the
    // second test rules that case out.
    while (size - at >= 16 && at <= size) {
        const GifTag tag = GifTag::read(data + at);
        at += GifTag::kBytes;
        if (tag.flg() != kGifFlgPacked) {
            at += tag.dataBytes();
        } else {
            const std::uint64_t count = tag.dataQwords();
            // The tag may promise more quadwords than the packet holds, so the remaining bytes are
            // checked for each one.
            for (std::uint64_t i = 0; i < count && size - at >= 16 && at <= size; ++i, at += 16) {
                // The tag's register list repeats over the data: with two registers, quadword 5
                // uses entry 1.
                if (tag.reg(std::uint32_t(i % tag.nreg())) != gs_registers::kPackedAd)
                    continue;
                // An A+D quadword carries the register value in its low 8 bytes and the register
                // address in byte 8.
                const std::string d = describeRegister(path, data[at + 8], load64(data + at));
                if (!d.empty())
                    ++drawn[d];
            }
        }
        // A skipped payload can end beyond the packet: in 32 bytes, a tag announcing 48 bytes of
        // data moves `at` to 64.
        if (at > size)
            break;
    }
}

void SdlHost::traceGifPacket(std::uint32_t path, const std::uint8_t* data, std::uint64_t size)
{
    PathTrace& t = pathTraces[path & 3];
    // Zero stands for a hash not yet started, which is also how writeDisplayTrace leaves it.
    if (t.hash == 0)
        t.hash = kTraceHashStart;
    // FNV-1a order, XOR before multiply. The hash runs on across packets, so the same bytes split
    // differently change the packet count but not the hash.
    for (std::uint64_t i = 0; i < size; ++i)
        t.hash = (t.hash ^ data[i]) * kFnvPrime;
    t.bytes += std::uint32_t(size);
    ++t.packets;

    // The variable is looked up at the first packet only; changing it later has no effect.
    if (!dumpFolderRead) {
        dumpFolderRead = true;
        if (const char* folder = env("LY1_DISPDUMP"))
            dumpFolder = folder;
    }
    if (!dumpFolder.empty()) {
        if (std::FILE* f = openFrameDump(dumpFolder, "gif", frames, "ab")) {
            // Each record starts with its path and byte count, so a reader can step through the
            // records appended to one file.
            const std::uint32_t header[2] = {path, std::uint32_t(size)};
            std::fwrite(header, sizeof(header), 1, f);
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    walkGifTags(path, data, size, drawnStates);
}

// Prints one line for everything gathered since the previous call and resets it, so consecutive
// lines do not overlap.
void SdlHost::writeDisplayTrace(const std::uint8_t* r)
{
    std::string text;
    char part[80];
    for (std::uint32_t p = 1; p <= 3; ++p) {
        PathTrace& t = pathTraces[p];
        std::snprintf(part, sizeof(part), " P%u:%up/%ub/%016llx", p, t.packets, t.bytes,
                      static_cast<unsigned long long>(t.hash));
        text += part;
        t = PathTrace{};
    }
    // The map is ordered by description, not by time of drawing, which keeps lines comparable
    // between runs. A texture state set five times reads like "T2:2800/8/13x5".
    for (const auto& [description, count] : drawnStates) {
        std::snprintf(part, sizeof(part), "x%u", count);
        text += " " + description + part;
    }
    drawnStates.clear();
    hostPrintf("[disp] %llu pmode %llx smode2 %llx dispfb1 %llx display1 %llx dispfb2 %llx display2 %llx csr %llx "
               "drew%s\n",
               static_cast<unsigned long long>(frames), (unsigned long long)load64(r + kBlockPmode),
               (unsigned long long)load64(r + kBlockSmode2), (unsigned long long)load64(r + kBlockDispfb1),
               (unsigned long long)load64(r + kBlockDisplay1), (unsigned long long)load64(r + kBlockDispfb2),
               (unsigned long long)load64(r + kBlockDisplay2), (unsigned long long)load64(r + kBlockCsr), text.c_str());
}

void SdlHost::takeScreenshot()
{
    // The zero test must come before the remainder, which would otherwise divide by zero. With an
    // interval of 60 and a first frame of 100, the first picture is taken at frame 120.
    if (!runtime || runtime->screenshotEvery == 0 || frames % runtime->screenshotEvery != 0 ||
        frames < firstShotFrame)
        return;
    savePicture(readFramebuffer, "frame");
    // The picture as the GS output holds it (no aspect correction), for
    // comparisons with the guest's own frame.
    if (const char* raw = env("LY1_SHOT_RAW"); raw && *raw && std::strcmp(raw, "0") != 0)
        savePicture(readDisplayPicture, "output");
}

void SdlHost::savePicture(PictureReader read, const char* stem)
{
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
    // The surface reads height rows of width * 4 bytes straight from this buffer, so a shorter one
    // is turned away: 640 x 480 needs 1228800 bytes.
    if (!read(&rgba, &width, &height) || rgba.empty() || rgba.size() < std::size_t(width) * height * 4)
        return;
    // SDL does not copy the pixels here, so `rgba` must outlive the surface.
    SDL_Surface* surface =
        SDL_CreateSurfaceFrom(int(width), int(height), SDL_PIXELFORMAT_ABGR8888, rgba.data(), int(width * 4));
    if (!surface)
        return;
    char name[48];
    // Zero padding makes the names sort by frame, as in "frame_000120.png".
    std::snprintf(name, sizeof(name), "%s_%06llu.png", stem, static_cast<unsigned long long>(frames));
    const std::string path = (std::filesystem::path(runtime->screenshotDir) / name).string();
    // Whole or not at all, and never into a FIFO named like the picture.
    const bool written =
        HostFile::writeReplacing(path, [surface](const char* temporary) { return SDL_SavePNG(surface, temporary); });
    SDL_DestroySurface(surface);
    // Shared by all calls and both kinds of picture, so only the first failure is printed.
    static bool failureSaid = false;
    if (!written && !failureSaid) {
        failureSaid = true;
        std::fprintf(stderr, "[host] cannot write screenshot %s; no further screenshot errors are reported\n",
                     path.c_str());
    }
}

} // namespace kelvanegs
