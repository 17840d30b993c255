// The draw path's debug dumps: the images a draw reads and writes and its
// hardware configuration, one set of files per dumped draw. They read the
// draw's state and never change what is drawn (but for the colour-clip
// resolve before the after-draw image).
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSState.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace {

// Writes a draw's images and settings to files whose names are built from the draw number, frame
// number and memory addresses. Each dump entry point first checks that the draw is selected and
// that the option for its kind of output is on, then builds a name and hands the texture to Save.
// DumpBeforeDraw and DumpAfterDraw form a pair around the draw, using rt0/rz0 and rt1/rz1 as tags
// so that the files sort side by side. DumpShuffleBatch takes over the rt1 image when several
// draws were gathered into one target. Registers come from m_draw_ctx, so the draw must have been
// captured first.
bool Switch(uint32_t bit) { return ActiveGSConfig.testOption(bit); }

bool Dumped(int64_t draw) { return ActiveGSConfig.shouldDumpDraw(draw, GSDumpFrameNumber); }

void Save(GSTexture* t, const std::string& name)
{
    // A missing texture is skipped, so callers can pass optional images such as a palette
    // unchecked. The name goes through "%s" so that it is not read as a format string.
    if (t)
        t->Save(GSGetDumpPath("%s", name.c_str()));
}

}  // namespace

std::string GSRendererHW::DumpTargetName(const char* tag, int64_t draw, int64_t frame, uint32_t block, uint32_t base,
                                         uint32_t psm)
{
    // Zero padding keeps files in draw order: draw 12 of frame 3 with tag rt1 and block and base
    // 0x8c0 begins 00012_f00003_rt1_008c0_(008c0)_. The block is where the draw addresses memory,
    // the base where the target found for it starts.
    return fmt::format("{:05d}_f{:05d}_{}_{:05x}_({:05x})_{}.bmp", draw, frame, tag, block, base, GSPsmName(psm));
}

std::string GSRendererHW::DumpDepthAfterName(int64_t draw, int64_t frame, uint32_t block, uint32_t psm)
{
    // Unlike DumpTargetName, this leaves out the target's base block, so rz0 and rz1 names differ
    // in more than the tag.
    return fmt::format("{:05d}_f{:05d}_rz1_{:05x}_{}.bmp", draw, frame, block, GSPsmName(psm));
}

std::string GSRendererHW::DumpTextureName(int64_t draw, int64_t frame, bool fromTarget, uint32_t tbp, uint32_t base,
                                          uint32_t psm, uint64_t clamp)
{
    const CLAMPRegister c(clamp);
    // The two wrap modes are printed as adjoining digits, followed by the region limits in hex.
    // Two digits is a minimum width, so a 10-bit limit such as 0x3ff prints as three.
    return fmt::format("{:05d}_f{:05d}_itex_{}_{:05x}({:05x})_{}_{}{}_{:02x}_{:02x}_{:02x}_{:02x}.dds", draw, frame,
                       fromTarget ? "tgt" : "gs", tbp, base, GSPsmName(psm), static_cast<uint32_t>(c.WMS),
                       static_cast<uint32_t>(c.WMT), static_cast<uint32_t>(c.MINU), static_cast<uint32_t>(c.MAXU),
                       static_cast<uint32_t>(c.MINV), static_cast<uint32_t>(c.MAXV));
}

std::string GSRendererHW::DumpPaletteName(int64_t draw, int64_t frame, uint32_t cbp, uint32_t cpsm)
{
    return fmt::format("{:05d}_f{:05d}_itpx_{:05x}_{}.dds", draw, frame, cbp, GSPsmName(cpsm));
}

std::string GSRendererHW::DumpConfigName(int64_t draw) { return fmt::format("{:05d}_hwconfig.txt", draw); }

void GSRendererHW::DumpShuffleBatch()
{
    // The batch's last draw belonged to the draw before this one.
    const int64_t draw = drawSerial - 1;
    if (!Dumped(draw) || !m_shuffle_batch_target || !Switch(GSOptionDumpRenderTargets))
        return;
    // The format is read from the captured registers, whereas the block address is the one held
    // for the batch.
    const uint32_t psm = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM);
    Save(m_shuffle_batch_target->texture, DumpTargetName("rt1", draw, GSDumpFrameNumber, m_shuffle_batch_frame_block,
                                                         m_shuffle_batch_target->BaseBlock(), psm));
}

GSTexture* GSRendererHW::DepthDumpImage(const GSTextureCache::Target* ds) const
{
    // A non-null result implies that ds is non-null, which lets callers read ds->BaseBlock()
    // without another test.
    if (!ds || !Switch(GSOptionDumpDepthTargets))
        return nullptr;
    // While a temporary depth buffer is active the draw's depth is in that texture, so dumping the
    // target's own would show other contents.
    return m_temp_depth_active ? textureCache->TemporaryTexture() : ds->texture;
}

void GSRendererHW::DumpBeforeDraw(const GSTextureCache::Source* src, const GSTextureCache::Target* rt,
                                  const GSTextureCache::Target* ds)
{
    if (!Dumped(drawSerial))
        return;
    const int64_t frameNo = GSDumpFrameNumber;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    if (src && Switch(GSOptionDumpDrawTextures)) {
        // Both conditions are needed, since the base block is read through src->target; otherwise
        // the source's own block is used and the file is tagged gs.
        const bool fromTarget = src->fromTarget && src->target;
        const uint32_t base = fromTarget ? src->target->BaseBlock() : src->BaseBlock();
        Save(src->texture, DumpTextureName(drawSerial, frameNo, fromTarget, static_cast<uint32_t>(tex0.TBP0), base,
                                           static_cast<uint32_t>(tex0.PSM), m_draw_ctx.CLAMP));
        // The palette shares the texture option, and Save drops it when the source has none.
        Save(src->paletteTexture, DumpPaletteName(drawSerial, frameNo, static_cast<uint32_t>(tex0.CBP),
                                                  static_cast<uint32_t>(tex0.CPSM)));
    }
    // FBP and ZBP count pages, and times 32 gives the block address used in names: FBP 0x46
    // becomes block 0x8c0.
    if (rt && Switch(GSOptionDumpRenderTargets))
        Save(rt->texture, DumpTargetName("rt0", drawSerial, frameNo, static_cast<uint32_t>(frame.FBP) * 32,
                                         rt->BaseBlock(), static_cast<uint32_t>(frame.PSM)));
    if (GSTexture* image = DepthDumpImage(ds))
        Save(image, DumpTargetName("rz0", drawSerial, frameNo, static_cast<uint32_t>(zbuf.ZBP) * 32, ds->BaseBlock(),
                                   static_cast<uint32_t>(zbuf.PSM)));
}

void GSRendererHW::DumpDrawConfig()
{
    if (!Switch(GSOptionDumpDrawConfig) || !Dumped(drawSerial))
        return;
    // The temporary name string lives until the whole call ends, so its c_str() stays valid while
    // the path is built.
    GSDevice::DumpHWDrawConfig(GSGetDumpPath("%s", DumpConfigName(drawSerial).c_str()), m_draw_setup,
                               HWDumpSections{});
}

void GSRendererHW::DumpAfterDraw(const GSTextureCache::Target* rt, const GSTextureCache::Target* ds)
{
    if (!Dumped(drawSerial))
        return;
    const int64_t frameNo = GSDumpFrameNumber;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    // The resolve writes the clip target's colours into rt's texture and has to come before the
    // save below, or the image would miss them. It depends on the draw being dumped, not on the
    // render target option.
    GSDevice* device = GSGetCurrentDevice();
    // The after-draw image shows the clipped colours.
    if (device && device->colclipTarget && rt && rt->texture)
        HWDrawHelpers::ResolveColourClipInto(*device, device->colclipTarget, m_draw_setup.colclip_update_area,
                                             rt->texture);
    // While a shuffle batch target is set, rt1 is left to DumpShuffleBatch, which saves the
    // finished batch once instead of once for each draw.
    if (rt && !m_shuffle_batch_target && Switch(GSOptionDumpRenderTargets))
        Save(rt->texture, DumpTargetName("rt1", drawSerial, frameNo, static_cast<uint32_t>(frame.FBP) * 32,
                                         rt->BaseBlock(), static_cast<uint32_t>(frame.PSM)));
    // Depth is saved even during a shuffle batch, from the temporary texture if one is active.
    if (GSTexture* image = DepthDumpImage(ds))
        Save(image, DumpDepthAfterName(drawSerial, frameNo, static_cast<uint32_t>(zbuf.ZBP) * 32,
                                       static_cast<uint32_t>(zbuf.PSM)));
}
