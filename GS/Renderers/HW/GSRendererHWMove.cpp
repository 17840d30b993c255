// The renderer's side of local-to-local moves: the texture cache moves
// between targets on the GPU, and the in-place channel shift is one HLE draw.
#include "GSRendererHW.h"

namespace {

constexpr uint8_t kColorMaskRG = 0x3, kColorMaskBA = 0xC;

}  // namespace

bool GSRendererHW::MoveLocalToLocalOnGpu(const BITBLTBUFRegister& b, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                                         int32_t w, int32_t h)
{
    return textureCache->MoveLocalToLocal(static_cast<uint32_t>(b.SBP), static_cast<uint32_t>(b.SBW),
                                          static_cast<uint32_t>(b.SPSM), sx, sy, static_cast<uint32_t>(b.DBP),
                                          static_cast<uint32_t>(b.DBW), static_cast<uint32_t>(b.DPSM), dx, dy, w, h);
}

bool GSRendererHW::ShiftChannelsInTarget(GSTexture* t, float scale, const GSRect& r, bool left)
{
    if (!t)
        return false;
    const int32_t rect[4] = {static_cast<int32_t>(static_cast<float>(r.x0) * scale),
                             static_cast<int32_t>(static_cast<float>(r.y0) * scale),
                             static_cast<int32_t>(static_cast<float>(r.x1) * scale),
                             static_cast<int32_t>(static_cast<float>(r.y1) * scale)};
    HWDrawSetup& s = PrepareHLEHardwareDraw(t, nullptr, scale, t, scale, rect);
    // A C_16 pixel pair shares one 32-bit texel: a shift by 8 pixels moves
    // the low pair (red, green) or the high pair (blue, alpha) only.
    s.colormask = left ? kColorMaskRG : kColorMaskBA;
    s.ps.shuffle = 1;
    s.cb_ps.ChannelShuffleOffset[0] = 0.0f;
    s.cb_ps.ChannelShuffleOffset[1] = 128.0f / 255.0f;
    EndHLEHardwareDraw(false);
    return true;
}
