// The renderer's per-vsync debug dumps: the privileged registers, the
// transfer text and images, and the frame statistics.
#include "GSRenderer.h"

#include "GSActiveConfig.h"
#include "HostFile.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Takes count bits starting at bit low. Field(0x1400, 9, 6) shifts 5120 down to 10 and masks with
// 63, giving 10. The count must stay below 64, as a shift by the full width is undefined, and
// results are cut to 32 bits.
constexpr unsigned Field(uint64_t value, int low, int count)
{
    return static_cast<unsigned>((value >> low) & ((uint64_t{1} << count) - 1));
}

} // namespace

// Formats the privileged registers as text, one line per register, without changing them. The
// result is empty when no register block is attached.
std::string GSRenderer::VSyncRegisterText() const
{
    if (!privileged)
        return {};
    const GSPrivilegedRegisters& r = *privileged;
    std::string text;
    char line[512];
    // snprintf returns the length it wanted, which can exceed the buffer. The clamp to 511 keeps
    // the append inside line, and a negative error result adds nothing.
    auto add = [&](int n) {
        if (n > 0)
            text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
    };
    const uint64_t dispfb[2] = {r.DISPFB1, r.DISPFB2}, displayRegs[2] = {r.DISPLAY1, r.DISPLAY2};
    for (int i = 0; i < 2; i++) {
        // PMODE bit i switches circuit i on, and a circuit that is off gets no lines. The text
        // numbers circuits from 0, so DISPFB1 is printed as DISPFB0.
        if (!Field(r.PMODE, i, 1))
            continue;
        // The base field counts in units of 32 blocks and is printed as a block address: a field
        // of 3 appears as 0x00060.
        add(std::snprintf(line, sizeof(line), "DISPFB%d: { BP: 0x%05x, BW: %u, PSM: %u, DBX: %u, DBY: %u }\n", i,
                          Field(dispfb[i], 0, 9) * 32, Field(dispfb[i], 9, 6), Field(dispfb[i], 15, 5),
                          Field(dispfb[i], 32, 11), Field(dispfb[i], 43, 11)));
        add(std::snprintf(line, sizeof(line), "DISPLAY%d: { DX: %u, DY: %u, DW: %u, DH: %u, MAGH: %u, MAGV: %u }\n", i,
                          Field(displayRegs[i], 0, 12), Field(displayRegs[i], 12, 11), Field(displayRegs[i], 32, 12),
                          Field(displayRegs[i], 44, 11), Field(displayRegs[i], 23, 4), Field(displayRegs[i], 27, 2)));
    }
    const uint64_t p = r.PMODE;
    add(std::snprintf(line, sizeof(line), "PMODE: { EN1: %u, EN2: %u, CRTMD: %u, MMOD: %u, AMOD: %u, SLBG: %u, ALP: %u }\n",
                      Field(p, 0, 1), Field(p, 1, 1), Field(p, 2, 3), Field(p, 5, 1), Field(p, 6, 1), Field(p, 7, 1),
                      Field(p, 8, 8)));
    const uint64_t s = r.SMODE1;
    // The fields are listed alphabetically, not by bit position, so the offsets below jump about.
    // Labels and arguments pair up by order alone; adding or moving one means changing both lists
    // alike.
    add(std::snprintf(line, sizeof(line),
                      "SMODE1: { CLKSEL: %u, CMOD: %u, EX: %u, GCONT: %u, LC: %u, NVCK: %u, PCK2: %u, PEHS: %u, PEVS: %u, "
                      "PHS: %u, PRST: %u, PVS: %u, RC: %u, SINT: %u, SLCK: %u, SLCK2: %u, SPML: %u, T1248: %u, VCKSEL: %u, "
                      "VHP: %u, XPCK: %u }\n",
                      Field(s, 30, 2), Field(s, 13, 2), Field(s, 15, 1), Field(s, 25, 1), Field(s, 3, 7), Field(s, 32, 1),
                      Field(s, 19, 2), Field(s, 28, 1), Field(s, 29, 1), Field(s, 26, 1), Field(s, 16, 1), Field(s, 27, 1),
                      Field(s, 0, 3), Field(s, 17, 1), Field(s, 12, 1), Field(s, 33, 1), Field(s, 21, 4), Field(s, 10, 2),
                      Field(s, 34, 2), Field(s, 36, 1), Field(s, 18, 1)));
    add(std::snprintf(line, sizeof(line), "SMODE2: { INT: %u, FFMD: %u, DPMS: %u }\n", Field(r.SMODE2, 0, 1),
                      Field(r.SMODE2, 1, 1), Field(r.SMODE2, 2, 2)));
    // These registers are not split into fields; the low word is printed first, then the high
    // word.
    const std::pair<const char*, uint64_t> halves[] = {{"SRFSH", r.SRFSH}, {"SYNCH1", r.SYNCH1}, {"SYNCH2", r.SYNCH2}};
    for (const auto& [name, value] : halves)
        add(std::snprintf(line, sizeof(line), "%s: { U32_0: 0x%08x, U32_1: 0x%08x }\n", name,
                          static_cast<unsigned>(value), static_cast<unsigned>(value >> 32)));
    const uint64_t v = r.SYNCV;
    // The printed order differs from the layout here too: VFP sits in the lowest bits and VS fills
    // the top 11, up to bit 63.
    add(std::snprintf(line, sizeof(line), "SYNCV: { VBP: %u, VBPE: %u, VDP: %u, VFP: %u, VFPE: %u, VS: %u }\n",
                      Field(v, 20, 12), Field(v, 32, 10), Field(v, 42, 11), Field(v, 0, 10), Field(v, 10, 10),
                      Field(v, 53, 11)));
    const uint64_t csr = r.CSR;
    add(std::snprintf(line, sizeof(line), "CSR: { U32_0: 0x%08x, U32_1: 0x%08x }\n", static_cast<unsigned>(csr),
                      static_cast<unsigned>(csr >> 32)));
    // Printed blue first, although red is in the lowest byte.
    add(std::snprintf(line, sizeof(line), "BGCOLOR: { B: %u, G: %u, R: %u }\n", Field(r.BGCOLOR, 16, 8),
                      Field(r.BGCOLOR, 8, 8), Field(r.BGCOLOR, 0, 8)));
    const uint64_t e = r.EXTBUF;
    // Unlike the DISPFB base above, BP is printed as stored, without scaling.
    add(std::snprintf(line, sizeof(line),
                      "EXTBUF: { BP: 0x%05x, BW: %u, FBIN: %u, WFFMD: %u, EMODA: %u, EMODC: %u, WDX: %u, WDY: %u }\n",
                      Field(e, 0, 14), Field(e, 14, 6), Field(e, 20, 2), Field(e, 22, 1), Field(e, 23, 2),
                      Field(e, 25, 2), Field(e, 32, 11), Field(e, 43, 11)));
    const uint64_t d = r.EXTDATA;
    add(std::snprintf(line, sizeof(line), "EXTDATA: { SX: %u, SY: %u, SMPH: %u, SMPV: %u, WW: %u, WH: %u }\n",
                      Field(d, 0, 12), Field(d, 12, 11), Field(d, 23, 4), Field(d, 27, 2), Field(d, 32, 12),
                      Field(d, 44, 11)));
    add(std::snprintf(line, sizeof(line), "EXTWRITE: { EN: %u }\n", Field(r.EXTWRITE, 0, 1)));
    return text;
}

// Writes the dumps of one vsync if the dump settings select the current draw and frame. Texts and
// statistics each need their own option, while the transfer images are handled for every selected
// vsync.
void GSRenderer::OnVSyncDumps()
{
    if (!ActiveGSConfig.shouldDumpDraw(drawSerial, GSDumpFrameNumber))
        return;
    // The casts match the %lld in the file-name formats. Serial 123 in frame 7 gives names
    // starting with 00123_f00007, so the files of one vsync sort together.
    const long long serial = static_cast<long long>(drawSerial), frame = static_cast<long long>(perf.frame);
    if (DumpsWanted(GSOptionDumpTexts)) {
        const std::string path = GSGetDumpPath("%05lld_f%05lld_vsync_gs_reg.txt", serial, frame);
        HostFile::writeTextQuietly(path.c_str(), VSyncRegisterText());
        WriteDrawTextDumps(false, false, true);
    }
    DumpTransferImages();
    if (DumpsWanted(GSOptionDumpFrameStats))
        DumpStatistics(perfAtFrameDump, GSGetDumpPath("%05lld_f%05lld_frame_stats.txt", serial, frame));
}

// Reaches the transfer images directly, without the draw and frame check that OnVSyncDumps makes
// first.
void GSRenderer::OnVSyncTransferImages() { DumpTransferImages(); }
