// The CPU back end's displayed picture: the two display circuits read from GS
// memory, merged and field-doubled into one RGBA frame.
#include "GSCpuBackend.h"

#include "GraphicsPathStats.h"
#include "VifUnpack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Frames have this size whatever the picture's width and height; rows are kGsFrameStride bytes
// apart and the unused part is padding.
constexpr uint32_t kFrameBytes = kGsFrameStride * kGsFrameMaxHeight;

// source.base is in pages and source.width in units of 64 pixels, as DISPFB gives them.
struct Circuit {
    GSRasterBuffer source;
    uint32_t startX, startY, width, height;
    bool enabled;
};

// n is 1 or 2 and picks the circuit's enable bit in PMODE.
Circuit decodeCircuit(uint64_t dispfb, uint64_t display, uint64_t pmode, int n)
{
    Circuit c{};
    c.source.base = uint32_t(dispfb & 0x1FF);
    c.source.width = uint32_t((dispfb >> 9) & 0x3F);
    c.source.PSM = uint8_t((dispfb >> 15) & 0x1F);
    c.startX = uint32_t((dispfb >> 32) & 0x7FF);
    c.startY = uint32_t((dispfb >> 43) & 0x7FF);
    const uint32_t dw = uint32_t((display >> 32) & 0xFFF), magh = uint32_t((display >> 23) & 0xF);
    const uint32_t dh = uint32_t((display >> 44) & 0x7FF);
    // DW counts clock units less one, and MAGH is the units for each pixel less one: DW 2559 with
    // MAGH 3 gives 2560 / 4 = 640 pixels.
    const uint32_t w = (dw + 1) / (magh + 1);
    // A width under 64 or a height under 64 lines is not taken as a real picture size, and 640 by
    // 448 stands in. This also covers a DISPLAY register that is still 0.
    if (w < 64 || dh < 63) {
        c.width = 640;
        c.height = 448;
    } else {
        c.width = std::min<uint32_t>(w, 640);
        // DH is the height less one, so 447 gives 448 lines, and the limit gives at most 512.
        c.height = std::min<uint32_t>(dh, 511) + 1;
    }
    // The PMODE bit alone is not enough: a circuit with zero FBW, DW, DH and MAGH counts as not
    // set up and stays off.
    c.enabled = ((pmode >> (n - 1)) & 1) && (c.source.width || ((display >> 32) & 0x7FFFFF) || magh);
    return c;
}

bool sameBuffer(const GSRasterBuffer& a, const GSRasterBuffer& b)
{
    return a.base == b.base && a.width == b.width && a.PSM == b.PSM;
}

// Looks at red, green and blue and ignores alpha. It does not limit width and height as
// readCircuitPixels does, so they must fit the frame.
bool hasColour(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels.data() + size_t(y) * kGsFrameStride + x * 4;
            if (p[0] | p[1] | p[2])
                return true;
        }
    return false;
}

void setOpaque(std::vector<uint8_t>& pixels)
{
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
}

}  // namespace

// Converts a rectangle of GS memory to RGBA in a full-size, zeroed frame. On failure, for want of
// an image or because the format is not a colour one, pixels is left empty. The format test also
// keeps the table index below in range.
bool GSCpuBackend::readCircuitPixels(const GSRasterBuffer& source, bool blockBase, uint32_t startX, uint32_t startY,
                                     uint32_t width, uint32_t height, bool keepAlpha, std::vector<uint8_t>& pixels)
{
    pixels.assign(kFrameBytes, 0);
    const uint32_t psm = source.PSM;
    const bool c32 = psm == kPsmC32, c24 = psm == kPsmC24, c16 = psm == kPsmC16 || psm == kPsmC16S;
    if (!image_ || (!c32 && !c24 && !c16)) {
        pixels.clear();
        return false;
    }
    // An FBW of 0 is read as 10, that is 640 pixels.
    const uint32_t fbw = source.width ? source.width : 10;
    const uint32_t base = blockBase ? source.base : source.base * 32;
    const GsPixelReader read = readers_[psm];
    // Keeps the writes below inside the fixed-size frame.
    width = std::min(width, kGsFrameMaxWidth);
    height = std::min(height, kGsFrameMaxHeight);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = read(image_, base, fbw, startX + x, startY + y);
            uint8_t* p = pixels.data() + size_t(y) * kGsFrameStride + x * 4;
            if (c16) {
                // Repeating the top bits at the bottom stretches 5 bits over the full range: 31
                // becomes 255 and 16 becomes 132.
                auto expand = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
                p[0] = expand(v & 0x1F);
                p[1] = expand((v >> 5) & 0x1F);
                p[2] = expand((v >> 10) & 0x1F);
                // 0x80 is full alpha on the GS; composeDisplay doubles it when it blends.
                p[3] = (v & 0x8000) ? 0x80 : 0;
            } else {
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
                p[3] = c24 ? 255 : uint8_t(v >> 24);
            }
            if (!keepAlpha)
                p[3] = 255;
        }
    return true;
}

// Chooses the buffer to show for one circuit. A valid copy whose destination is the circuit's base
// is read from its source instead, if allowed; otherwise the circuit's own buffer is read. chosen
// and fromCopy report the outcome. False means that no buffer could be read.
bool GSCpuBackend::readCircuit(const GSRasterDisplayInput& d, const GSRasterBuffer& source, uint32_t startX,
                               uint32_t startY, uint32_t width, uint32_t height, bool allowCopy, bool keepAlpha,
                               std::vector<uint8_t>& pixels, GSRasterBuffer& chosen, uint8_t& fromCopy)
{
    chosen = source;
    fromCopy = 0;
    bool read = false;
    // The read is the last condition, so a copy source in an unreadable format falls through to
    // the circuit's own buffer. Copies are read from their top left corner, without the circuit's
    // start offset.
    if (allowCopy && d.copyValid && d.copyDestination == source.base &&
        (d.copySource.width != 0 || d.copySource.base != d.copyDestination) &&
        readCircuitPixels(d.copySource, true, 0, 0, width, height, keepAlpha, pixels)) {
        chosen = d.copySource;
        fromCopy = 1;
        read = true;
    }
    if (!read && !readCircuitPixels(source, false, startX, startY, width, height, keepAlpha, pixels))
        return false;
    if (fromCopy || source.base != 0)
        return true;
    // A circuit at FBP 0 that shows only black: the game may draw elsewhere
    // and point the circuit there only later; show a drawing buffer instead.
    if (hasColour(pixels, width, height))
        return true;
    std::vector<uint8_t> candidate;
    for (const GSRasterBuffer* frame : {&d.frame1, &d.frame2}) {
        if (sameBuffer(*frame, chosen))
            continue;
        // A candidate must be readable and show some colour. If neither frame qualifies, the black
        // picture already in pixels stays and still counts as success.
        if (readCircuitPixels(*frame, false, 0, 0, width, height, keepAlpha, candidate) && width && height &&
            hasColour(candidate, width, height)) {
            pixels.swap(candidate);
            chosen = *frame;
            return true;
        }
    }
    return true;
}

void GSCpuBackend::doubleFieldLines(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t field)
{
    if (height <= 1 || width == 0)
        return;
    // Reading from a copy keeps source and target apart: in place, one row of each pair would be
    // copied onto itself, which memcpy does not allow.
    const std::vector<uint8_t> copy = pixels;
    const size_t row = size_t(width) * 4;
    auto copyRow = [&](uint32_t to, uint32_t from) {
        std::memcpy(pixels.data() + size_t(to) * kGsFrameStride, copy.data() + size_t(from) * kGsFrameStride, row);
    };
    uint32_t k = 0;
    for (; 2 * k + 1 < height; ++k) {
        const uint32_t from = std::min(2 * k + field, height - 1);
        copyRow(2 * k, from);
        copyRow(2 * k + 1, from);
    }
    // The unpaired last row keeps its own line: height 5 and field 1 give 5, which the limit
    // brings back to 4.
    if (height & 1)
        copyRow(height - 1, std::min(field | ((height - 1) & ~1u), height - 1));
}

// Locks mutex_ itself, so the caller must not hold it. The present count is shared by all
// instances, since each presenting thread has a composer of its own.
void GSCpuBackend::traceDisplay(const GSRasterDisplayInput& d)
{
    static std::atomic<uint64_t> presents{0};
    GsDrawStats& s = gsDrawStats();
    const uint64_t n = presents.fetch_add(1, std::memory_order_relaxed) + 1;
    // Prints the first 40 presents in full and then one in 120, to keep the log short.
    if (n <= 40 || n % 120 == 0) {
        std::lock_guard lock(mutex_);
        auto ld = [](const std::atomic<uint32_t>& a) { return a.load(std::memory_order_relaxed); };
        std::fprintf(stderr,
                     "[gs-trace] present %llu: prims=%u tex=%u pt/ln/ls/tr/ts/tf/sp=%u/%u/%u/%u/%u/%u/%u fbp%u:%u "
                     "fbp%u:%u bbox=(%.0f,%.0f)-(%.0f,%.0f) last rgba=%08x\n",
                     static_cast<unsigned long long>(n), ld(s.primitives), ld(s.textured), ld(s.perType[0]),
                     ld(s.perType[1]), ld(s.perType[2]), ld(s.perType[3]), ld(s.perType[4]), ld(s.perType[5]),
                     ld(s.perType[6]), ld(s.fbp[0]), ld(s.fbpCount[0]), ld(s.fbp[1]), ld(s.fbpCount[1]),
                     double(s.minX.load()), double(s.minY.load()), double(s.maxX.load()), double(s.maxY.load()),
                     ld(s.lastColour));
    }
    // Every present takes the path counters, printed or not.
    GraphicsPathStats& g = graphicsPathStats();
    auto take = [](std::atomic<uint32_t>& c) { return GraphicsPathStats::take(c); };
    uint32_t unpack = 0;
    for (uint32_t code = kVifUnpackFirstCode; code < std::size(g.vif1Commands); ++code)
        unpack += take(g.vif1Commands[code]);
    auto command = [&](uint32_t code) { return take(g.vif1Commands[code]); };
    const uint32_t direct = command(vif_cmd::kDirect), directHl = command(vif_cmd::kDirectHl);
    const uint32_t mpg = command(vif_cmd::kMpg), mscal = command(vif_cmd::kMscal);
    const uint32_t mscalf = command(vif_cmd::kMscalf), mscnt = command(vif_cmd::kMscnt);
    const uint32_t flushE = command(vif_cmd::kFlushE), flush = command(vif_cmd::kFlush);
    const uint32_t flushA = command(vif_cmd::kFlushA), mskpath3 = command(vif_cmd::kMskpath3);
    const uint32_t xgkick = take(g.vu1Xgkicks);
    const uint32_t p1 = take(g.gifPackets[1]), p2 = take(g.gifPackets[2]), p3 = take(g.gifPackets[3]);
    uint32_t tags[8];
    for (int i = 0; i < 8; ++i)
        tags[i] = take(g.mfifoTags[i]);
    // Goes over all codes, including those with no figure in the print, and drops the results; it
    // follows the named ones so that they are read first.
    for (auto& c : g.vif1Commands)
        take(c);
    take(g.gifPackets[0]);
    if (n <= 40 || n % 120 == 0) {
        std::fprintf(stderr,
                     "[gs-trace]   vif1 direct=%u directhl=%u unpack=%u mpg=%u mscal=%u mscalf=%u mscnt=%u "
                     "flush=%u/%u/%u mskpath3=%u | xgkick=%u | gif p1/p2/p3=%u/%u/%u\n",
                     direct, directHl, unpack, mpg, mscal, mscalf, mscnt, flushE, flush, flushA, mskpath3, xgkick, p1,
                     p2, p3);
        std::fprintf(stderr, "[gs-trace]   mfifo tags refe/cnt/next/ref/refs/call/ret/end=%u/%u/%u/%u/%u/%u/%u/%u\n",
                     tags[0], tags[1], tags[2], tags[3], tags[4], tags[5], tags[6], tags[7]);
    }
    // Done on each present, so a printed line covers the draws since the previous present and not
    // since the last print.
    s.clear();
    const uint64_t set[5] = {d.PMODE, d.DISPFB1, d.DISPFB2, d.DISPLAY1, d.DISPLAY2};
    // The registers are printed only when one of the five differs from the last set this instance
    // traced.
    if (std::memcmp(set, lastTracedDisplay_, sizeof set) != 0) {
        std::memcpy(lastTracedDisplay_, set, sizeof set);
        const Circuit c1 = decodeCircuit(d.DISPFB1, d.DISPLAY1, d.PMODE, 1);
        const Circuit c2 = decodeCircuit(d.DISPFB2, d.DISPLAY2, d.PMODE, 2);
        std::fprintf(stderr,
                     "[gs-trace] display pmode=%llx crt1=%d crt2=%d dispfb1 fbp=%u fbw=%u psm=%u %ux%u dispfb2 fbp=%u "
                     "fbw=%u psm=%u %ux%u\n",
                     static_cast<unsigned long long>(d.PMODE), int(d.PMODE & 1), int((d.PMODE >> 1) & 1),
                     c1.source.base, c1.source.width, unsigned(c1.source.PSM), c1.width, c1.height, c2.source.base,
                     c2.source.width, unsigned(c2.source.PSM), c2.width, c2.height);
    }
}

// Decodes both circuits and builds one opaque frame. Two enabled circuits are merged; if either
// cannot be read, or only one is enabled, a single circuit is shown. With none enabled, out stays
// an empty frame.
void GSCpuBackend::composeDisplay(GSRasterFrame& out, const GSRasterDisplayInput& d)
{
    const Circuit c1 = decodeCircuit(d.DISPFB1, d.DISPLAY1, d.PMODE, 1);
    const Circuit c2 = decodeCircuit(d.DISPFB2, d.DISPLAY2, d.PMODE, 2);
    // SMODE2 bit 0 is interlace and bit 1 is frame mode, so lines are doubled only for interlaced
    // output in field mode; the vblank count's lowest bit picks the field.
    const bool fieldDoubling = (d.SMODE2 & 1) && !(d.SMODE2 & 2);
    const uint32_t field = uint32_t(d.vblankCount & 1);
    if (gsTraceEnabled())
        traceDisplay(d);
    out = GSRasterFrame{};
    if (!c1.enabled && !c2.enabled)
        return;

    GSRasterBuffer chosen;
    uint8_t fromCopy = 0;
    if (c1.enabled && c2.enabled) {
        std::vector<uint8_t> p1, p2;
        GSRasterBuffer chosen2;
        uint8_t copy2 = 0;
        // The merge needs the alpha from memory for blending, so it is kept here, and copies are
        // not substituted.
        if (readCircuit(d, c1.source, c1.startX, c1.startY, c1.width, c1.height, false, true, p1, chosen, fromCopy) &&
            readCircuit(d, c2.source, c2.startX, c2.startY, c2.width, c2.height, false, true, p2, chosen2, copy2)) {
            const uint32_t w = std::max(c1.width, c2.width), h = std::max(c1.height, c2.height);
            out.pixels.assign(kFrameBytes, 0);
            const uint32_t alp = uint32_t((d.PMODE >> 8) & 0xFF);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t* p = out.pixels.data() + size_t(y) * kGsFrameStride + x * 4;
                    p[0] = uint8_t(d.BGCOLOR);
                    p[1] = uint8_t(d.BGCOLOR >> 8);
                    p[2] = uint8_t(d.BGCOLOR >> 16);
                    p[3] = uint8_t(alp);
                    // Circuit 2 replaces the background colour inside its own area, unless PMODE
                    // bit 7 asks for the background alone beneath circuit 1.
                    if (!(d.PMODE & 0x80) && x < c2.width && y < c2.height)
                        std::memcpy(p, p2.data() + size_t(y) * kGsFrameStride + x * 4, 4);
                    if (x < c1.width && y < c1.height) {
                        const uint8_t* q = p1.data() + size_t(y) * kGsFrameStride + x * 4;
                        // PMODE bit 5 selects the fixed ALP value. Otherwise the pixel's alpha is
                        // doubled, as 0x80 means full: 0x40 gives 128 and 0x80 is limited to 255.
                        const int a = (d.PMODE & 0x20) ? int(alp) : std::min(2 * int(q[3]), 255);
                        // Moves from the lower colour towards circuit 1 by a / 255: from 100
                        // towards 200 with a 128 gives 150.
                        for (int i = 0; i < 3; ++i)
                            p[i] = uint8_t(std::clamp(p[i] + (q[i] - p[i]) * a / 255, 0, 255));
                    }
                }
            setOpaque(out.pixels);
            if (fieldDoubling)
                doubleFieldLines(out.pixels, w, h, field);
            out.width = w;
            out.height = h;
            // displayBase is what the registers name and sourceBase is the buffer really read;
            // they differ when another buffer was shown in its place.
            out.displayBase = c1.source.base;
            out.sourceBase = chosen.base;
            out.fromCopy = 0;
            return;
        }
    }
    // Circuit 1 goes first here too, even after a failed merge, and this time a copy's source may
    // replace it.
    const Circuit& c = c1.enabled ? c1 : c2;
    if (!readCircuit(d, c.source, c.startX, c.startY, c.width, c.height, true, false, out.pixels, chosen, fromCopy)) {
        out = GSRasterFrame{};
        return;
    }
    if (fieldDoubling)
        doubleFieldLines(out.pixels, c.width, c.height, field);
    // The reader set alpha only inside the picture; this makes the padding opaque as well.
    setOpaque(out.pixels);
    out.width = c.width;
    out.height = c.height;
    out.displayBase = c.source.base;
    out.sourceBase = chosen.base;
    out.fromCopy = fromCopy;
}
