// Texture shuffles: the boxes of a shuffle draw snapped to the 8-pixel
// columns it moves, before the draw is rewritten as one rectangle.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kShuffleKind2x2 = 8;

}  // namespace

void GSRendererHW::SnapShuffleBox(float box[4], int32_t kind)
{
    if (kind != kShuffleKind2x2 || box[2] - box[0] >= 8.0f) {
        for (int e = 0; e < 4; e++) {
            // Nearest multiple of 8, halves to even.
            const float c = std::nearbyint(box[e] / 8.0f) * 8.0f;
            box[e] = (e & 1) ? c + std::trunc(box[e] - c) : c;
        }
    } else {
        for (int e = 0; e < 4; e++)
            box[e] = std::floor(box[e]) + (e >= 2 ? 1.0f : 0.0f);
    }
    const int32_t left = static_cast<int32_t>(box[0]), right = static_cast<int32_t>(box[2]);
    const int32_t width = right - left;
    if (!(width & 8) || width < 8) {
        if (left & 8) {
            box[0] -= 8.0f;
            box[2] -= 8.0f;
        } else if (right & 8) {
            box[0] = static_cast<float>(left | 8);
            box[2] += 8.0f;
        }
    } else {
        box[0] = static_cast<float>(left & ~15);
        box[2] = static_cast<float>((right + 15) & ~15);
    }
}

const GSDrawContext& GSRendererHW::KickContext() const
{
    const int live = static_cast<int>(PRIMRegister(env.PRIM).CTXT);
    return env.ctxt[drawnContextIndex == 0 || drawnContextIndex == 1 ? drawnContextIndex : live];
}

bool GSRendererHW::TryFoldSplitDraw(uint64_t targetWord, const GSRect& valid)
{
    const GSDrawContext& c = *context;
    if (!dirtyRegisters || !SameDrawSettings(NextDrawContext(), c) ||
        (vertexQueue->buffer[0].UV & 0x3FFF) != (currentVertex.UV & 0x3FFF))
        return false;
    const VertexTrace::Bounds& lo = vertexTrace.min;
    const VertexTrace::Bounds& hi = vertexTrace.max;
    const int32_t x0 = static_cast<int32_t>(lo.xyzf[0]), y0 = static_cast<int32_t>(lo.xyzf[1]);
    const int32_t x1 = static_cast<int32_t>(hi.xyzf[0] + 0.5f), y1 = static_cast<int32_t>(hi.xyzf[1] + 0.5f);
    const int32_t s0 = static_cast<int32_t>(lo.uvq[0]), t0 = static_cast<int32_t>(lo.uvq[1]);
    const int32_t s1 = static_cast<int32_t>(hi.uvq[0]), t1 = static_cast<int32_t>(hi.uvq[1]);
    // A plain copy, the texture at most 8 pixels beside the position.
    if (std::abs((x1 - x0) - (s1 - s0)) > 8 || y1 - y0 != t1 - t0)
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const GSPixelFormatDesc& ff = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
    const int32_t pageW = ff.pageSize[0], pageH = ff.pageSize[1];
    const int32_t left = std::min(x0, s0), top = std::min(y0, t0);
    const int32_t right = std::max(x1, s1), bottom = std::max(y1, t1);
    if (left >= 9 || left % 8 != 0 || top != 0 || right % 8 != 0 || bottom % pageH != 0)
        return false;
    if (ActiveGSConfig.TextureInsideTargetLevel && x1 - x0 <= pageW && y1 - y0 <= pageH)
        return false;
    const int32_t cl = std::max(left, c.pixelScissor[0]), cr = std::min(right, c.pixelScissor[2]);
    const int32_t ct = std::max(top, c.pixelScissor[1]), cb = std::min(bottom, c.pixelScissor[3]);
    const int32_t clampedW = cr - cl;
    if (clampedW <= 0 || cb <= ct)
        return false;
    uint32_t rows = static_cast<uint32_t>((cb - ct) / pageH);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP), fbw = static_cast<uint32_t>(frame.FBW);
    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    uint32_t drawn = fbw * rows;
    const TEX0Register layout(targetWord);
    const uint32_t ltbp = static_cast<uint32_t>(layout.TBP0), ltbw = static_cast<uint32_t>(layout.TBW);
    const int32_t lpageH = GSLocalMemory::Format(static_cast<uint32_t>(layout.PSM)).pageSize[1];
    const uint32_t halfRows = static_cast<uint32_t>((valid.y1 - valid.y0) / lpageH / 2);
    const uint32_t halfway = ltbp / 32 + ltbw * halfRows;

    const GSDrawContext& k = KickContext();
    const uint32_t ktbp = static_cast<uint32_t>(TEX0Register(k.TEX0).TBP0);
    const uint32_t kfbp = static_cast<uint32_t>(FRAMERegister(k.FRAME).FBP);
    const uint32_t so = m_split_shuffle.pages;
    const uint32_t across = fbw * 64 / static_cast<uint32_t>(clampedW);
    const bool texNext = ktbp == tbp + (so + drawn) * 32 || ktbp == tbp + (tbw * 64 / static_cast<uint32_t>(clampedW)) * 32 ||
                         ktbp == halfway * 32;
    const bool frameNext = kfbp == fbp + so + drawn || kfbp == fbp || kfbp == fbp + across || kfbp == halfway;
    if (!texNext || !frameNext)
        return false;
    if (so == 0) {
        m_split_shuffle.startFbp = fbp;
        m_split_shuffle.startTbp = tbp;
        // FBW 0 and a target of TBW 0 leave no width to divide by.
        m_split_shuffle.width = std::max<uint32_t>(fbw == 1 ? ltbw : fbw, 1);
    }
    if (kfbp == halfway && halfway - ltbp / 32 < drawn) {
        rows = halfRows;
        drawn = ltbw * halfRows;
    }
    if (so % m_split_shuffle.width == 0)
        m_split_shuffle.rows += rows;
    m_split_shuffle.pages += drawn;
    return true;
}

void GSRendererHW::ApplyPendingSplit()
{
    if (m_split_shuffle.pages == 0)
        return;
    GSDrawContext& c = *context;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const GSPixelFormatDesc& ff = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
    const int32_t pageW = ff.pageSize[0], pageH = ff.pageSize[1];
    const uint32_t width = std::max<uint32_t>(m_split_shuffle.width, 1);
    int32_t top = std::max(static_cast<int32_t>(vertexTrace.min.xyzf[1]), c.pixelScissor[1]);
    int32_t right = std::min(static_cast<int32_t>(vertexTrace.max.xyzf[0] + 0.5f), c.pixelScissor[2]);
    int32_t bottom = std::min(static_cast<int32_t>(vertexTrace.max.xyzf[1] + 0.5f), c.pixelScissor[3]);
    if (FRAMERegister(c.FRAME).FBP != m_split_shuffle.startFbp)
        bottom = ((bottom - top + pageH - 1) / pageH + static_cast<int32_t>(m_split_shuffle.rows)) * pageH;
    right = std::clamp((right + pageW - 1) / pageW * pageW, 0, 2048);
    bottom = std::clamp((bottom + pageH - 1) / pageH * pageH, 0, 2048);
    auto setRect = [&](int32_t r, int32_t b) {
        drawRect[0] = drawRect[1] = 0;
        drawRect[2] = r;
        drawRect[3] = b;
        c.pixelScissor[0] = c.pixelScissor[1] = 0;
        c.pixelScissor[2] = r;
        c.pixelScissor[3] = b;
    };
    setRect(right, bottom);
    TEX0Register tex0(m_draw_ctx.TEX0);
    tex0.TBP0 = m_split_shuffle.startTbp;
    m_draw_ctx.TEX0 = tex0.u64;
    const uint32_t cfbw = static_cast<uint32_t>(FRAMERegister(c.FRAME).FBW);
    SetDrawFrame(m_split_shuffle.startFbp * 32, cfbw, static_cast<uint32_t>(frame.PSM));

    if (m_split_shuffle.pages <= 1 || SameDrawSettings(NextDrawContext(), c))
        return;
    if (cfbw != width && tex0.TBW == 1) {
        if (cfbw == 1) {
            setRect(std::min<int32_t>(static_cast<int32_t>(width) * pageW, 2048),
                    std::min<int32_t>(pageH * static_cast<int32_t>(m_split_shuffle.rows), 1024));
            SetDrawFrame(m_split_shuffle.startFbp * 32, width, static_cast<uint32_t>(frame.PSM));
        }
        const uint32_t t = m_split_shuffle.pages + 1 < width ? 1 : (m_split_shuffle.pages + 1) / width;
        const GSPixelFormatDesc& tf = GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM));
        auto log2Up = [](uint32_t v) { return static_cast<uint32_t>(std::ceil(std::log2(std::max<uint32_t>(v, 1)))); };
        tex0.TW = log2Up(std::min<uint32_t>(width * static_cast<uint32_t>(tf.pageSize[0]), 1024));
        tex0.TH = log2Up(std::min<uint32_t>(t * static_cast<uint32_t>(tf.pageSize[1]), 1024));
        tex0.TBW = width;
        m_draw_ctx.TEX0 = tex0.u64;
    }
    vertexTrace.min.xyzf[0] = vertexTrace.min.uvq[0] = static_cast<float>(drawRect[0]);
    vertexTrace.min.xyzf[1] = vertexTrace.min.uvq[1] = static_cast<float>(drawRect[1]);
    vertexTrace.max.xyzf[0] = vertexTrace.max.uvq[0] = static_cast<float>(drawRect[2]);
    vertexTrace.max.xyzf[1] = vertexTrace.max.uvq[1] = static_cast<float>(drawRect[3]);
}
