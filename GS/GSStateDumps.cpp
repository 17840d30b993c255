// The GS state's debug dumps of a draw: the context registers, the vertices
// with their trace, the transfers that came before it, their images and the
// draw statistics. Texts use the "C" locale whatever the host's is.
#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSPsm.h"
#include "GSRegisters.h"
#include "GSState.h"
#include "HostFile.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

// Writes what one draw looked like to text and image files whose names start with the draw's
// serial. DumpDraw covers the texts and transfer images, DumpDrawStatistics the counters; both are
// gated by DumpsWanted, which puts the serial and this frame number to the configuration. Texts
// are built whole in memory from live members such as the vertex queue, flushReason and
// dirtyRegisters, so they describe a draw until SubmitDraw resets the last two.
extern int64_t GSDumpFrameNumber;

namespace {

const char* kClassNames[] = {"POINT", "LINE", "TRIANGLE", "SPRITE"};

const char* ClassName(int32_t cls) { return cls >= 0 && cls < 4 ? kClassNames[cls] : "INVALID"; }

// Vertices per primitive, indexed by class in the order of kClassNames: a sprite, class 3, takes
// 2.
constexpr uint32_t kGroupSize[4] = {1, 2, 3, 2};

} // namespace

bool GSState::DumpsWanted(uint32_t option) const
{
    return ActiveGSConfig.shouldDumpDraw(drawSerial, GSDumpFrameNumber) && ActiveGSConfig.testOption(option);
}

// Lists the queued vertices, then the raw S, T and Q where they apply, then the trace's bounds and
// equality flags. Texture fields need TME and fog fields FGE.
std::string GSState::DumpDrawText() const
{
    std::ostringstream out;
    // A host locale with a decimal comma would print 1.5 as 1,5, which can't be told from the
    // commas between fields.
    out.imbue(std::locale::classic());
    const PRIMRegister prim(*primAttributes);
    const int32_t cls = kGSPrimClass[prim.PRIM & 7];
    const bool possibleContext = flushReason != GSFlushContextChange && dirtyRegisters != 0;
    out << "flush_reason: \"" << GSFlushReasonText(flushReason) << (possibleContext ? " AND POSSIBLE CONTEXT CHANGE" : "")
        << "\"\n\n";
    const TEX0Register tex0(context->TEX0);
    // TW and TH are exponents: TW 8 gives a width of 256. The cap of 15 keeps the shift in range.
    const float tw = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
    const float th = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
    // Offsets are in sixteenths of a pixel, like the vertex positions: with OFX 32768, an X of
    // 32792 leaves 24 / 16 = 1.5 pixels.
    const float ofx = static_cast<float>(context->XYOFFSET & 0xFFFF), ofy = static_cast<float>((context->XYOFFSET >> 32) & 0xFFFF);
    const uint32_t group = cls >= 0 && cls < 4 ? kGroupSize[cls] : 1;
    auto fixed4 = [&](float v) -> std::ostream& { return out << std::fixed << std::setprecision(4) << std::setw(10) << v; };
    // Format and precision stick to the stream while a width lasts for one value, so both helpers
    // set all three at each call.
    auto plain = [&](float v) -> std::ostream& { return out << std::defaultfloat << std::setprecision(6) << std::setw(15) << v; };

    // One section: a line per queued vertex, a blank line between primitives.
    auto section = [&](const char* name, auto vertexFields) {
        out << name << ": # " << ClassName(cls) << "\n";
        // Walks the indices, not the vertices, so a vertex shared by two primitives is printed
        // once for each.
        for (uint32_t i = 0; i < indexQueue->count; i++) {
            if (i && i % group == 0)
                out << "\n";
            out << "  - {";
            vertexFields(vertexQueue->buffer[indexQueue->buffer[i]]);
            out << "} # " << i << "\n";
        }
        out << "\n";
    };
    section("vertex", [&](const GSDrawVertex& v) {
        out << "X: ";
        fixed4((v.X - ofx) / 16.0f) << ", Y: ";
        fixed4((v.Y - ofy) / 16.0f) << ", Z: " << std::setw(10) << v.Z;
        if (prim.TME) {
            if (prim.FST) {
                out << ", U: ";
                // UV packs two 14-bit texel coordinates with 4 fraction bits: 0x0018 prints as
                // 1.5.
                fixed4((v.UV & 0x3FFF) / 16.0f) << ", V: ";
                fixed4(((v.UV >> 16) & 0x3FFF) / 16.0f);
            } else {
                out << ", U: ";
                // The perspective divide, scaled to texels: S 0.5 and Q 2 on a 256-wide texture
                // give 64.
                plain(v.S / v.Q * tw) << ", V: ";
                plain(v.T / v.Q * th);
            }
        }
        out << ", R: " << std::setw(3) << int(v.RGBA[0]) << ", G: " << std::setw(3) << int(v.RGBA[1])
            << ", B: " << std::setw(3) << int(v.RGBA[2]) << ", A: " << std::setw(3) << int(v.RGBA[3]);
        if (prim.FGE)
            out << ", F: " << std::setw(3) << (v.FOG & 0xFF);
    });
    // The section above shows S and T after the divide. This one keeps the raw values and their
    // bits, as rounded digits can hide a difference; 1.0 appears as 0x3f800000.
    if (prim.TME && !prim.FST) {
        auto hex = [&](float f) -> std::ostream& {
            char text[16];
            std::snprintf(text, sizeof(text), "0x%08x", GSFloatToBits(f));
            return out << std::setw(10) << text;
        };
        section("vertex_stq", [&](const GSDrawVertex& v) {
            out << "S: ";
            plain(v.S) << ", T: ";
            plain(v.T) << ", Q: ";
            plain(v.Q);
            out << ", Si: ";
            hex(v.S) << ", Ti: ";
            hex(v.T) << ", Qi: ";
            hex(v.Q);
        });
    }

    const VertexTrace& t = vertexTrace;
    // Pads the name to 10 columns, then restores right alignment, which would otherwise stay
    // changed for the numbers that follow.
    auto key = [&](const char* k) -> std::ostream& { return out << "  " << std::left << std::setw(10) << k << std::right; };
    out << "vertex_trace:\n";
    for (int m = 0; m < 2; m++) {
        const VertexTrace::Bounds& b = m ? t.max : t.min;
        key(m ? "max_xyz: " : "min_xyz: ") << "{X: ";
        fixed4(b.xyzf[0]) << ", Y: ";
        fixed4(b.xyzf[1]) << ", Z: " << std::setw(10) << static_cast<uint32_t>(b.xyzf[2]) << "}\n";
    }
    if (prim.TME) {
        for (int m = 0; m < 2; m++) {
            const VertexTrace::Bounds& b = m ? t.max : t.min;
            if (prim.FST) {
                key(m ? "max_uv: " : "min_uv: ") << "{U: ";
                fixed4(b.uvq[0]) << ", V: ";
                fixed4(b.uvq[1]) << "}\n";
            } else {
                key(m ? "max_uvq: " : "min_uvq: ") << "{S: ";
                plain(b.uvq[0]) << ", T: ";
                plain(b.uvq[1]) << ", Q: ";
                plain(b.uvq[2]) << "}\n";
            }
        }
    }
    for (int m = 0; m < 2; m++) {
        const VertexTrace::Bounds& b = m ? t.max : t.min;
        key(m ? "max_rgba: " : "min_rgba: ") << "{R: " << std::setw(3) << b.rgba[0] << ", G: " << std::setw(3)
                                             << b.rgba[1] << ", B: " << std::setw(3) << b.rgba[2] << ", A: "
                                             << std::setw(3) << b.rgba[3] << "}\n";
    }
    if (prim.FGE) {
        key("min_f: ") << "{F: " << std::setw(3) << static_cast<int>(t.min.xyzf[3]) << "}\n";
        key("max_f: ") << "{F: " << std::setw(3) << static_cast<int>(t.max.xyzf[3]) << "}\n";
    }
    // One set bit of the mask is enough for a 1: with equal at 0x20, the G mask 0xF0 gives 1 and
    // the R mask 0xF gives 0.
    auto bit = [&](uint32_t mask) { return (t.equal & mask) ? 1 : 0; };
    key("eq_xyz: ") << "{X: " << bit(VertexTrace::kEqualX) << ", Y: " << bit(VertexTrace::kEqualY)
                    << ", Z: " << bit(VertexTrace::kEqualZ) << "}\n";
    if (prim.TME) {
        if (prim.FST)
            key("eq_uv: ") << "{U: " << bit(1u << 20) << ", V: " << bit(1u << 21) << "}\n";
        else
            key("eq_uvq: ") << "{S: " << bit(1u << 20) << ", T: " << bit(1u << 21) << ", Q: " << bit(1u << 22)
                            << "}\n";
    }
    key("eq_rgba: ") << "{R: " << bit(0xF) << ", G: " << bit(0xF0) << ", B: " << bit(0xF00) << ", A: " << bit(0xF000)
                     << "}\n";
    if (prim.FGE)
        key("eq_f: ") << "{F: " << bit(VertexTrace::kEqualF) << "}\n";
    return out.str();
}

// Empty when no transfer belongs to this draw; WriteDrawTextDumps then writes no file.
std::string GSState::DumpTransfersText() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    bool first = true;
    for (const GSTransferRecord& r : recentTransfers) {
        // A record belongs to the draw whose serial is one higher: 41 goes with draw 42.
        if (r.drawSerial + 1 != drawSerial)
            continue;
        if (!first)
            out << "\n";
        first = false;
        const BITBLTBUFRegister& b = r.bitbltbuf;
        out << "- type: " << (r.kind == kTransferUpload ? "EE_to_GS" : r.kind == kTransferFill ? "clear" : "GS_to_GS") << "\n";
        // showbase puts 0x before hex values except zero, which prints as a bare 0. It and the hex
        // base stay set until reset after DPSM; without that the rectangle would print in hex.
        out << "  BITBLTBUF: {" << std::showbase;
        if (r.kind == kTransferMove)
            out << "SBP: " << std::hex << b.SBP << ", SBW: " << std::dec << b.SBW << ", SPSM: " << std::hex << b.SPSM
                << ", ";
        out << "DBP: " << std::hex << b.DBP << ", DBW: " << std::dec << b.DBW << ", DPSM: " << std::hex << b.DPSM
            << std::dec << std::noshowbase << "} # ";
        if (r.kind == kTransferMove)
            out << GSPsmName(static_cast<uint32_t>(b.SPSM)) << " -> ";
        out << GSPsmName(static_cast<uint32_t>(b.DPSM)) << "\n";
        out << "  rect: [" << r.rect.x0 << ", " << r.rect.y0 << ", " << r.rect.x1 << ", " << r.rect.y1 << "]\n";
    }
    return out.str();
}

void GSState::WriteDrawTextDumps(bool contextDump, bool vertexDump, bool transfersDump)
{
    if (!DumpsWanted(GSOptionDumpTexts))
        return;
    if (contextDump) {
        const std::string path = GSGetDumpPath("%05lld_context.txt", static_cast<long long>(drawSerial));
        DumpEnvironmentRegisters(env, path);
        DumpContextRegisters(*context, path);
    }
    if (vertexDump) {
        HostFile::writeTextQuietly(GSGetDumpPath("%05lld_vertex.txt", static_cast<long long>(drawSerial)).c_str(), DumpDrawText());
    }
    if (transfersDump) {
        const std::string text = DumpTransfersText();
        if (!text.empty())
            HostFile::writeTextQuietly(GSGetDumpPath("%05lld_transfers.txt", static_cast<long long>(drawSerial)).c_str(), text);
    }
}

// Reads the destination areas back from GS memory during this call, for moves too, so where two
// transfers overlap both images show the final contents.
void GSState::DumpTransferImages()
{
    if (!DumpsWanted(GSOptionDumpTransferImages))
        return;
    // Counts transfers without an image too, so the number in a file name is the zero-based
    // position of the entry in the transfers text.
    int number = 0;
    for (const GSTransferRecord& r : recentTransfers) {
        if (r.drawSerial + 1 != drawSerial)
            continue;
        const BITBLTBUFRegister& b = r.bitbltbuf;
        std::string path;
        if (r.kind == kTransferUpload || r.kind == kTransferFill)
            path = GSGetDumpPath("%05lld_transfer%02d_%s_%04x_%d_%s_%d_%d_%d_%d.png", static_cast<long long>(drawSerial),
                                 number, r.kind == kTransferUpload ? "EE_to_GS" : "clear", static_cast<unsigned>(b.DBP),
                                 static_cast<int>(b.DBW), GSPsmName(static_cast<uint32_t>(b.DPSM)), r.rect.x0,
                                 r.rect.y0, r.rect.x1, r.rect.y1);
        else
            path = GSGetDumpPath("%05lld_transfer%02d_GS_to_GS_%04x_%d_%s_%04x_%d_%s_%d_%d_%d_%d.bmp",
                                 static_cast<long long>(drawSerial), number, static_cast<unsigned>(b.SBP),
                                 static_cast<int>(b.SBW), GSPsmName(static_cast<uint32_t>(b.SPSM)),
                                 static_cast<unsigned>(b.DBP), static_cast<int>(b.DBW),
                                 GSPsmName(static_cast<uint32_t>(b.DPSM)), r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1);
        number++;
        // An inverted rectangle gives 0 and gets no image; a width of 2900 is cut to 2048.
        const int w = std::clamp(r.rect.x1 - r.rect.x0, 0, 2048), h = std::clamp(r.rect.y1 - r.rect.y0, 0, 2048);
        if (w && h && !r.suppressImage)
            mem.ReadImageToBuffer(path.c_str(), static_cast<uint32_t>(b.DBP), static_cast<uint32_t>(b.DBW),
                                  static_cast<uint32_t>(b.DPSM), w, h, r.rect.x0, r.rect.y0);
    }
}

// copy comes in as the counters at the previous dump, holds the difference while it is written,
// and leaves equal to perf, so the next call measures from this point.
void GSState::DumpStatistics(GSPerfCounters& copy, const std::string& path)
{
    copy = GSPerfCounters::Difference(perf, copy);
    GSPerfCounters::Dump(copy.counters, path, GSIsHardwareRenderer());
    copy = perf;
}

// A skipped draw still gets its transfers dumped: they match this serial alone and would appear
// under no other draw.
void GSState::DumpDraw(bool skipped)
{
    WriteDrawTextDumps(!skipped, !skipped, true);
    DumpTransferImages();
}

// perfAtLastDump moves on here when a dump is wanted, so after a run of undumped draws the next
// file covers the whole run.
void GSState::DumpDrawStatistics()
{
    if (DumpsWanted(GSOptionDumpDrawStats))
        DumpStatistics(perfAtLastDump, GSGetDumpPath("%05lld_draw_stats.txt", static_cast<long long>(drawSerial)));
}
