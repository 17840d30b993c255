// The parts of a hardware draw that are neither blend nor alpha test: depth
// state and clamps, AA1 coverage, the colour mask with the GS frame-buffer
// bit mask, the position mapping to clip space, and the primitive topology
// with its vertex expansion.
#include "GSRendererHW.h"
#include "GSRendererHWSelection.h"

#include "GSActiveConfig.h"
#include "GSLineWalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace GSTestCode;

constexpr uint32_t kUvRoundMask = 0x3FEF3FEF;  // clears the lowest integer bit and bits 14-15 of U and V
constexpr uint32_t kEqualTexture = 0xFu << 20;
constexpr uint32_t kMaxDepthPlanes = 32768;  // 2 MiB of planes: more triangles take the float interpolant

uint32_t DepthFormatClass(uint32_t psm) { return std::min<uint32_t>(GSLocalMemory::Format(psm).formatClass, 2); }

uint32_t ByteOf(uint32_t v, int i) { return (v >> (8 * i)) & 0xFF; }

}  // namespace

void GSRendererHW::SetupDepth(const GSTextureCache::Target* ds)
{
    HWDrawSetup& cfg = m_draw_setup;
    const TESTRegister test(m_draw_ctx.TEST);
    ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const int32_t cls = vertexTrace.primClass;
    if (ds && test.ZTE) {
        cfg.depth.ztst = static_cast<uint8_t>(test.ZTST);
        // AA1 lines never write depth: their coverage is blended over it.
        // (The draw latched the walk; the source's range since then can
        // only take it away.)
        if (zbuf.ZMSK || m_line_coverage_walk) {
            cfg.depth.zwe = 0;
            zbuf.ZMSK = 1;
            m_draw_ctx.ZBUF = zbuf.u64;
        } else {
            cfg.depth.zwe = 1;
        }
    } else {
        cfg.depth.ztst = DepthStencilSelector::Always;
    }
    cfg.cb_vs.max_depth = 0xFFFFFFFFu;
    cfg.cb_ps.TA_MaxDepth_Af[2] = 0.0f;
    const bool constantZ = vertexTrace.equal & VertexTrace::kEqualZ;
    const bool pointOrSprite = cls == GS_POINT_CLASS || cls == GS_SPRITE_CLASS;
    const bool written = DepthReallyWritten();
    // The pixel stage floors the depth it tests to the GS's own; a test
    // without writes needs that as much as a written one.
    const bool tested = test.ZTE && (test.ZTST == ZGreater || test.ZTST == ZGequal);
    cfg.ps.zfloor = (constantZ || pointOrSprite) ? 0 : (written || tested);
    cfg.ps.zclamp = 0;
    if (!written)
        return;
    // Depth past the format's range is clamped where it is interpolated.
    const DepthLimits limits = DrawDepthLimits();
    if (limits.Clamps()) {
        const uint32_t zmax = limits.formatMax;
        if (constantZ || pointOrSprite) {
            cfg.cb_vs.max_depth = zmax;
        } else {
            cfg.cb_ps.TA_MaxDepth_Af[2] = static_cast<float>(zmax) * (1.0f / 4294967296.0f);
            cfg.ps.zclamp = 1;
        }
    }
}

GSRendererHW::DepthLimits GSRendererHW::DrawDepthLimits() const
{
    const float zf = vertexTrace.max.xyzf[2];
    const uint32_t maxZ = !(zf > 0.0f) ? 0u : zf >= 2147483648.0f ? 0x80000000u : static_cast<uint32_t>(zf);
    const uint32_t psm = static_cast<uint32_t>(ZBUFRegister(m_draw_ctx.ZBUF).PSM);
    return {maxZ, 0xFFFFFFFFu >> (8 * DepthFormatClass(psm))};
}

// The GS walks an AA1 line's coverage only where the draw writes or tests
// the frame; without either it draws the line as a plain one, depth and all.
bool GSRendererHW::LineDrawnWithCoverage() const
{
    if (!PRIMRegister(drawnEnv.PRIM).AA1 || vertexTrace.primClass != GS_LINE_CLASS)
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TESTRegister test(m_draw_ctx.TEST);
    const uint32_t psm = static_cast<uint32_t>(frame.PSM);
    const uint32_t bits = GSLocalMemory::Format(psm).frameBitMask;
    const bool writes = (static_cast<uint32_t>(frame.FBMSK) & bits) != bits;
    const bool tests = (test.ATE && test.ATST != Always) || (test.DATE && psm != PSM_C_24);
    return writes || tests;
}

void GSRendererHW::SetupAA1()
{
    if (!IsCoverageAlphaSupported())
        return;
    HWDrawSetup& cfg = m_draw_setup;
    const PRIMRegister prim(drawnEnv.PRIM);
    cfg.ps.abe = prim.ABE;
    const int32_t cls = vertexTrace.primClass;
    if (cls == GS_TRIANGLE_CLASS) {
        if (!DepthReallyWritten()) {
            cfg.ps.aa1 = 2;
            return;
        }
        cfg.ps.aa1 = 3;
        if (DeviceCanReadFramebuffer())
            (DrawIsDisjoint() ? cfg.require_one_barrier : cfg.require_full_barrier) = true;
        const TESTRegister test(m_draw_ctx.TEST);
        if (test.ZTST == ZGequal || test.ZTST == ZGreater) {
            cfg.ps.ztst = static_cast<uint32_t>(test.ZTST);
            cfg.depth.ztst = DepthStencilSelector::Always;
        }
    } else if (cls == GS_LINE_CLASS) {
        cfg.depth.zwe = 0;
        ZBUFRegister zbuf(m_draw_ctx.ZBUF);
        zbuf.ZMSK = 1;
        m_draw_ctx.ZBUF = zbuf.u64;
        cfg.ps.aa1 = 1;
    }
}

void GSRendererHW::SelectChannelVariant(GSTextureCache::Target* rt, const GSTextureCache::Source* source)
{
    HWDrawSetup& cfg = m_draw_setup;
    HWPixelShaderKey& ps = cfg.ps;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    const bool fbmaskAllowed = ActiveGSConfig.BlendingAccuracy != 0;

    if (m_texture_shuffle.kind == 0) {
        const GSPixelFormatDesc& fmt = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
        ps.dst_fmt = std::min<uint32_t>(fmt.formatClass, 3);
        const uint32_t stored = fmt.frameBitMask, m = fbmsk & stored;
        uint8_t mask = cfg.colormask & 0xF0;
        bool partial = false, rgbPartial = false;
        for (int i = 0; i < 4; i++) {
            const uint32_t mi = ByteOf(m, i), si = ByteOf(stored, i);
            if (mi != si)
                mask |= 1u << i;
            if (mi != 0 && mi != si) {
                partial = true;
                rgbPartial |= i < 3;
            }
        }
        cfg.colormask = mask;
        if (!partial || !fbmaskAllowed) {
            ps.fbmask = 0;
            return;
        }
        ps.fbmask = 1;
        for (int i = 0; i < 4; i++)
            cfg.cb_ps.FbMask[i] = static_cast<int32_t>(ByteOf(m, i));
        // A blended draw (an AA1 one blends without ABE too) keeps the masked
        // bits only when the shader blends, from a target read per overlap.
        if (DrawBlends() && rgbPartial && DeviceCanReadFramebuffer())
            cfg.require_full_barrier = true;
        else
            cfg.require_one_barrier = true;
        return;
    }

    // A texture shuffle: 16-bit pixels read and written as pairs of channels,
    // drawn as one rectangle over the 32-bit target.
    if (vertexTrace.primClass == GS_SPRITE_CLASS || vertexTrace.primClass == GS_TRIANGLE_CLASS)
        ConvertTextureShuffleDraw(rt, source);
    const uint32_t d = m_texture_shuffle.mask;
    ps.dst_fmt = 0;
    ps.shuffle = 1;
    ps.shuffle_same = (d >> 8) & 1;
    ps.real16src = m_texture_shuffle.flag;
    ps.process_ba = ((d & 0x1C5) ? 2 : 0) + ((d & 0x1CA) ? 1 : 0);
    ps.process_rg = ((d & 0x3A) ? 2 : 0) + ((d & 0x35) ? 1 : 0);
    ps.shuffle_across = (d & 0x10F) != 0;
    ps.write_rg = (d & 0x3A) ? TESTRegister(m_draw_ctx.TEST).DATE : 0;
    ps.fbmask = 0;
    // FBMSK as the 16-bit pixel's mask: 5 bits per channel and the top bit.
    const uint32_t p16 = ((fbmsk >> 3) & 0x1F) | ((fbmsk >> 6) & 0x3E0) | ((fbmsk >> 9) & 0x7C00) |
                         ((fbmsk >> 16) & 0x8000);
    const uint32_t lo = p16 & 0xFF, hi = p16 >> 8;
    const uint32_t r = (d & 0x12) ? lo : 0xFF, g = (d & 0x28) ? hi : 0xFF, b = (d & 0x41) ? lo : 0xFF,
                   a = (d & 0x184) ? hi : 0xFF;
    const uint32_t v[4] = {r, g, b, a};
    uint8_t mask = cfg.colormask & 0xF0;
    bool partial = false;
    for (int i = 0; i < 4; i++) {
        if (v[i] != 0xFF)
            mask |= 1u << i;
        partial |= v[i] != 0 && v[i] != 0xFF;
    }
    cfg.colormask = mask;
    if (partial && fbmaskAllowed) {
        ps.fbmask = 1;
        for (int i = 0; i < 4; i++)
            cfg.cb_ps.FbMask[i] = static_cast<int32_t>(v[i]);
        cfg.require_one_barrier = true;
    }
    if ((mask & 8) && rt)
        rt->alphaLowValid = rt->alphaHighValid = 1;
    m_split_shuffle.pages = m_split_shuffle.rows = m_split_shuffle.startFbp = m_split_shuffle.startTbp = 0;
    CLAMPRegister clampReg(m_draw_ctx.CLAMP);
    // The rewritten rectangle samples plainly: region modes become their plain forms.
    clampReg.WMS = GSWrapPlain(clampReg.WMS);
    clampReg.WMT = GSWrapPlain(clampReg.WMT);
    m_draw_ctx.CLAMP = clampReg.u64;
    if (rt) {
        const GSRect& vr = rt->valid;
        coverageMode = (vr.x0 >= drawRect[0] && vr.y0 >= drawRect[1] && vr.x1 <= drawRect[2] && vr.y1 <= drawRect[3]) ? 3 : 1;
    }
}

bool GSRendererHW::CheckDepthSourceUse(const GSTextureCache::Target*)
{
    m_shuffle_batch_active = m_shuffle_batch_active || IsChannelShuffleDraw();
    return m_shuffle_batch_active;
}

void GSRendererHW::SetupVertexScaleOffset(const GSTextureCache::Target* rt, float s, const int32_t textureSize[2],
                                          const int32_t unscaledSize[2], float& scaleX, float& scaleY)
{
    HWDrawSetup& cfg = m_draw_setup;
    const PRIMRegister prim(drawnEnv.PRIM);
    cfg.vs.tme = m_texture_sampled;
    cfg.vs.fst = prim.FST;
    // Sizes are at least one pixel, whatever a broken target says.
    const float tw = static_cast<float>(std::max(textureSize[0], 1)), th = static_cast<float>(std::max(textureSize[1], 1));
    const float uw = static_cast<float>(std::max(unscaledSize[0], 1)), uh = static_cast<float>(std::max(unscaledSize[1], 1));
    const uint8_t halfPixel = ActiveGSConfig.HalfPixelMode;
    float scale[2], bias[2];
    if (s > 1.0f && (halfPixel <= 3 || m_texture_shuffle.kind != 0)) {
        scale[0] = 2.0f * s / (16.0f * tw);
        scale[1] = 2.0f * s / (16.0f * th);
        const float fval = std::max(1.0f, rt ? rt->carriedValue : GSRenderer::NudgedUpscaleFactor());
        bias[0] = -fval / tw;
        bias[1] = -fval / th;
    } else {
        scale[0] = 2.0f / (16.0f * uw);
        scale[1] = 2.0f / (16.0f * uh);
        if (halfPixel == 5) {
            bias[0] = -1.0f / (uw * s);
            bias[1] = -1.0f / (uh * s);
            if (s > 1.0f && vertexTrace.primClass == GS_SPRITE_CLASS && m_texture_sampled && prim.FST &&
                vertexQueue->tail >= 2) {
                const XYOFFSETRegister off(context->XYOFFSET);
                const int32_t dx = static_cast<int32_t>(vertexQueue->buffer[1].X) - static_cast<int32_t>(off.OFX);
                const int32_t dy = static_cast<int32_t>(vertexQueue->buffer[1].Y) - static_cast<int32_t>(off.OFY);
                // A vertex at least half a pixel into its pixel.
                if (dx & 8)
                    bias[0] *= 1.0f + static_cast<float>(16 - (dx & 15)) * 0.125f * s;
                if (dy & 8)
                    bias[1] *= 1.0f + static_cast<float>(16 - (dy & 15)) * 0.125f * s;
            }
        } else {
            bias[0] = -1.0f / uw;
            bias[1] = -1.0f / uh;
        }
    }
    scaleX = scale[0];
    scaleY = scale[1];
    const XYOFFSETRegister off(context->XYOFFSET);
    cfg.cb_vs.vertex_scale[0] = scale[0];
    cfg.cb_vs.vertex_scale[1] = scale[1];
    cfg.cb_vs.vertex_offset[0] = static_cast<float>(off.OFX) * scale[0] + bias[0] + 1.0f;
    cfg.cb_vs.vertex_offset[1] = static_cast<float>(off.OFY) * scale[1] + bias[1] + 1.0f;
    // The vertex stage takes a twentieth of a 12.4 unit off every position,
    // which the GPU snaps to 1/256 of a pixel. Triangles go in as they are:
    // a GS pixel centre lands on the target's pixel centre and the
    // rasterizer's top-left rule is the GS's, where the nudge would carry
    // sloped edges near a centre, and vertices on one, across it; their
    // texture coordinates are then those of the pixel itself, and the pixel
    // stage's texel bias puts a coordinate on a boundary in the texel above.
    // Sprites keep it (their edges on the 1/16 grid never cross a centre, and
    // ties on one break as the GS's do), and the pixel stage takes it back
    // from their texture coordinates by the same scale.
    if (vertexTrace.primClass == GS_TRIANGLE_CLASS) {
        cfg.cb_vs.vertex_offset[0] -= 0.05f * scale[0];
        cfg.cb_vs.vertex_offset[1] -= 0.05f * scale[1];
        // Nor is its depth plane moved: the pixel stage takes back as much as
        // this scale says the vertex stage moved it.
        cfg.cb_ps.ScaleFactor[2] = 0.0f;
    }
    // A GS point lands on the pixel nearest its position, and a line step on
    // the pixel nearest the line's minor coordinate, halves going down and
    // right; the GPU's one-pixel square and its lines take the pixel up and
    // left on such ties. Points and lines move the other way, down and right,
    // which breaks the tie as the GS does and moves no point across a centre
    // (positions lie on the 1/16 grid). The pixel stage's depth correction
    // turns round with them.
    if (vertexTrace.primClass == GS_POINT_CLASS || vertexTrace.primClass == GS_LINE_CLASS) {
        cfg.cb_vs.vertex_offset[0] -= 0.1f * scale[0];
        cfg.cb_vs.vertex_offset[1] -= 0.1f * scale[1];
        cfg.cb_ps.ScaleFactor[2] = -cfg.cb_ps.ScaleFactor[2];
    }
    cfg.vs.iip = !IsConstantColor();
}

void GSRendererHW::ExpandFlatShadedVertices()
{
    const GSDevice* device = GSGetCurrentDevice();
    if (m_draw_setup.vs.iip || (device && device->features.provokingVertex && !IsCoverageAlphaSupported()))
        return;
    const int32_t cls = vertexTrace.primClass;
    const uint32_t k = cls == GS_LINE_CLASS ? 2 : cls == GS_TRIANGLE_CLASS ? 3 : 0;
    if (k == 0)
        return;
    const uint32_t n = indexQueue->count / k * k;
    const uint16_t* idx = indexQueue->buffer;
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint32_t held = vertexQueue->tail;
    bool differs = false;
    for (uint32_t p = 0; p < n && !differs; p += k) {
        const uint16_t last = idx[p + k - 1];
        for (uint32_t j = 0; j < k - 1; j++) {
            // Indices past the queue are guest data gone wrong: no shading change.
            if (idx[p + j] < held && last < held && std::memcmp(v[idx[p + j]].RGBA, v[last].RGBA, 4) != 0)
                differs = true;
        }
    }
    if (!differs)
        return;
    while (vertexCapacity < n)
        GrowBuffer();
    GSVertexQueue& q = *vertexQueue;
    uint16_t* ix = indexQueue->buffer;
    for (uint32_t i = 0; i < n; i++) {
        const uint16_t src = ix[i] < q.tail ? ix[i] : 0;
        q.spareBuffer[i] = q.buffer[src];
        ix[i] = static_cast<uint16_t>(i);
    }
    std::swap(q.buffer, q.spareBuffer);
    q.head = q.tail = q.next = n;
    indexQueue->count = n;
    // GS flat shading takes each primitive's colour from its last vertex.
    for (uint32_t p = 0; p < n; p += k)
        for (uint32_t j = 0; j < k - 1; j++)
            std::memcpy(q.buffer[p + j].RGBA, q.buffer[p + k - 1].RGBA, 4);
}

// Each triangle's plane as the software rasterizer sets it up, in the same
// float and double steps: its vertices sorted by y (ties in their order),
// the gradient from float reciprocals of the cross product, the lower half's
// spans starting from the middle vertex, and each span's first pixel from
// the float edge walk, where the rasterizer's lane offsets start.
void GSRendererHW::BuildDepthPlanes()
{
    HWDrawSetup& cfg = m_draw_setup;
    const XYOFFSETRegister off(context->XYOFFSET);
    const GSVertexQueue& q = *vertexQueue;
    const uint32_t n = indexQueue->count / 3;
    m_depthPlanes.resize(n);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float overflow = DrawDepthLimits().Rounds() ? 1.0f : 0.0f;
    const float scissorLeft = static_cast<float>(std::clamp(context->pixelScissor[0], 0, 2048));
    auto slope = [](float dx, float dy) { return dx / dy; };
    for (uint32_t t = 0; t < n; t++) {
        float x[3], y[3];
        double z[3];
        for (int k = 0; k < 3; k++) {
            // Indices past the queue read its last vertex, as the devices do.
            const uint16_t i = indexQueue->buffer[3 * t + k];
            const GSDrawVertex& v = q.buffer[q.tail ? std::min<uint32_t>(i, q.tail - 1) : 0];
            x[k] = GSPixelCoordinate(v.X, static_cast<int32_t>(off.OFX));
            y[k] = GSPixelCoordinate(v.Y, static_cast<int32_t>(off.OFY));
            z[k] = static_cast<double>(v.Z);
        }
        auto order = [&](int a, int b) {
            if (y[b] < y[a]) {
                std::swap(x[a], x[b]);
                std::swap(y[a], y[b]);
                std::swap(z[a], z[b]);
            }
        };
        order(0, 1);
        order(1, 2);
        order(0, 1);
        HWDepthPlane& p = m_depthPlanes[t];
        p = HWDepthPlane{z[0], z[0], 0.0, 0.0, x[0], y[0], x[0], y[0], kInf, overflow, {0.0f, 0.0f},
                         0.0f, x[0], 0.0f, scissorLeft};
        const float d01x = x[1] - x[0], d01y = y[1] - y[0], d02x = x[2] - x[0], d02y = y[2] - y[0];
        const float cross = d01y * d02x - d01x * d02y;
        if ((y[0] == y[1] && y[1] == y[2]) || cross == 0.0f)
            continue;  // no pixel to draw
        const bool o = cross < 0.0f;
        const float qx1 = d01x / cross, qy1 = d01y / cross, qx2 = d02x / cross, qy2 = d02y / cross;
        const double dz01 = z[1] - z[0], dz02 = z[2] - z[0];
        p.gx = dz02 * qy1 - dz01 * qy2;
        p.gy = dz01 * qx2 - dz02 * qx1;
        p.z1 = z[1];
        p.x1 = x[1];
        p.y1 = y[1];
        const float s02 = slope(d02x, d02y), s12 = slope(x[2] - x[1], y[2] - y[1]);
        if (y[0] != y[1]) {
            p.split = y[1];
            p.topSlope = o ? s02 : slope(d01x, d01y);
            p.bottomX = x[0] + d01y * p.topSlope;
            p.bottomSlope = o ? s02 : s12;
        } else {
            // A flat top starts from its left vertex: the first above, the
            // second below.
            p.split = o ? kInf : -kInf;
            p.topSlope = s02;
            p.bottomX = x[1];
            p.bottomSlope = s12;
        }
    }
    cfg.zplanes = m_depthPlanes.data();
    cfg.nzplanes = n;
}

bool GSRendererHW::ExactDepthPlanesApply() const
{
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    return vertexTrace.primClass == GS_TRIANGLE_CLASS && m_draw_setup.ps.zfloor && f.exactDepth &&
           ActiveGSConfig.ExactDepth() && indexQueue->count / 3 <= kMaxDepthPlanes;
}

GSRendererHW::LineBand GSRendererHW::LineBandOf(float scale, bool noCoverage) const
{
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    if (!noCoverage && PRIMRegister(drawnEnv.PRIM).AA1 && f.coverageAlpha)
        return LineBand::Coverage;
    return scale == 1.0f && f.vsExpand ? LineBand::Walk : LineBand::None;
}

bool GSRendererHW::ExactLineDepthApplies(float scale, bool noCoverage) const
{
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    if (vertexTrace.primClass != GS_LINE_CLASS || !f.exactDepth || !ActiveGSConfig.ExactDepth() ||
        vertexQueue->tail > kMaxDepthPlanes)
        return false;
    const bool tested = TESTRegister(m_draw_ctx.TEST).ZTE && hwselect::DepthTestReads(m_draw_ctx.TEST);
    if (!DepthReallyWritten() && !tested)
        return false;
    // The bands' pixels are the GS's walk.
    return LineBandOf(scale, noCoverage) != LineBand::None;
}

// Each line's depth as the software rasterizer walks it, one record at the
// index of the line's first vertex (the line bands pull their second vertex
// from the next one): z at the first step the diamond rule leaves (from the
// first vertex by the float distance over the float major extent, in double
// precision; z0), the double step per pixel (gx), that step's major
// coordinate (x0), the axis (x1: 1 for y) and direction (y1), the clamps
// the GS's depth goes through (z1 the walk's, gy the format's), split set
// where the sums are exact and overflow where words round as past 2^31.
void GSRendererHW::BuildLineDepths()
{
    HWDrawSetup& cfg = m_draw_setup;
    const XYOFFSETRegister off(context->XYOFFSET);
    const GSVertexQueue& q = *vertexQueue;
    const DepthLimits limits = DrawDepthLimits();
    const double walkClamp = limits.formatMax == 0xFFFFFFFFu ? 4294967295.0 : 16777215.0;
    const double formatClamp = limits.Clamps() ? static_cast<double>(limits.formatMax) : 4294967295.0;
    // A draw reaching 2^31 rounds its words; the others truncate.
    const float overflow = limits.Rounds() ? 1.0f : 0.0f;
    m_depthPlanes.assign(q.tail, HWDepthPlane{});
    for (uint32_t i = 0; i + 1 < indexQueue->count; i += 2) {
        const uint16_t i0 = indexQueue->buffer[i], i1 = indexQueue->buffer[i + 1];
        if (i0 >= q.tail || i1 >= q.tail)
            continue;
        const GSDrawVertex& a = q.buffer[i0];
        const GSDrawVertex& b = q.buffer[i1];
        const GSLine line(a, b, static_cast<int32_t>(off.OFX), static_cast<int32_t>(off.OFY));
        const int M = line.M, sM = line.sM;
        const int m = line.Steps().first;
        const float adM = std::fabs(line.d[M]);
        const float dist = (static_cast<float>(m) - line.a[M]) * static_cast<float>(sM);
        const double dz = static_cast<double>(b.Z) - static_cast<double>(a.Z);
        HWDepthPlane& r = m_depthPlanes[i0];
        r.z0 = static_cast<double>(a.Z);
        if (adM > 0) {
            r.z0 += dz * (static_cast<double>(dist) / adM);
            r.gx = dz * (1.0 / adM);
        }
        r.z1 = walkClamp;
        r.gy = formatClamp;
        r.x0 = static_cast<float>(m);
        r.overflow = overflow;
        r.x1 = static_cast<float>(M);
        r.y1 = static_cast<float>(sM);
        // A start and step of 16 fraction bits whose sums stay below 2^33
        // sum exactly: the pixel stage takes the product as it is (split).
        auto onGrid = [](double v) { return std::fabs(v) < 8589934592.0 && v * 65536.0 == std::floor(v * 65536.0); };
        const double zEnd = r.z0 + r.gx * (static_cast<double>(adM) + 2.0);
        r.split = onGrid(r.z0) && onGrid(r.gx) && std::fabs(zEnd) < 8589934592.0 ? 1.0f : 0.0f;
    }
    cfg.zplanes = m_depthPlanes.data();
    cfg.nzplanes = q.tail;
}

void GSRendererHW::MoveDestinationAlphaIntoShader()
{
    HWDrawSetup& cfg = m_draw_setup;
    if (cfg.destination_alpha < HWDrawSetup::DAStencil || cfg.destination_alpha > HWDrawSetup::DAPrimIDTracking)
        return;
    cfg.destination_alpha = HWDrawSetup::DAFull;
    cfg.datm = HWDrawSetup::DATM0;
    cfg.depth.date = 0;
    cfg.depth.date_one = 0;
    cfg.ps.date = 5 + static_cast<uint32_t>(TESTRegister(m_draw_ctx.TEST).DATM);
}

void GSRendererHW::SetupDepthWords(const GSTextureCache::Target* ds)
{
    HWDrawSetup& cfg = m_draw_setup;
    HWPixelShaderKey& ps = cfg.ps;
    const GSDevice* device = GSGetCurrentDevice();
    const TESTRegister test(m_draw_ctx.TEST);
    if (!ds || !cfg.ds || !device || !device->features.depthWords || !ActiveGSConfig.ExactDepth() ||
        ds->Psm() != PSM_Z_32 || !test.ZTE || test.ZTST == ZNever)
        return;
    const bool written = DepthReallyWritten();
    const bool tested = test.ZTST == ZGequal || test.ZTST == ZGreater;
    if (!written && !tested)
        return;
    // Points, sprites and triangles of one Z take one word a primitive, other
    // triangles their planes, lines drawn as bands their walk's depth; other
    // lines keep the float. The fringe of an AA1 triangle tests the word of
    // its band's float depth and writes none.
    const int32_t cls = vertexTrace.primClass;
    const bool oneZ = cls == GS_POINT_CLASS || cls == GS_SPRITE_CLASS ||
                      (cls == GS_TRIANGLE_CLASS && (vertexTrace.equal & VertexTrace::kEqualZ));
    if (!oneZ && !ExactDepthPlanesApply() && !(cls == GS_LINE_CLASS && ps.zexact))
        return;
    // The shader's word store cannot be taken back: nothing may reject a
    // fragment after it, so destination alpha moves into the shader too (it
    // reads the target batch by batch, as the words). Second passes, of the
    // alpha test or of a blend, take the words as they take depth (RGB_ONLY
    // by dual-source blending too: its second pass writes depth).
    if (ps.shuffle || ps.rov_depth || ps.rov_color)
        return;
    // (Primitive-ID tracking's first pass writes ids: date 1 and 2.)
    MoveDestinationAlphaIntoShader();
    if (ps.date == 1 || ps.date == 2)
        return;
    ps.zint = test.ZTST == ZGequal ? 2 : test.ZTST == ZGreater ? 3 : 1;
    ps.zint_write = written;
    cfg.depth.ztst = DepthStencilSelector::Always;
    // Each primitive tests the words the ones before it left: overlapping
    // primitives go in batches with a barrier between them, and a device
    // that reads the float depth from a copy makes one before each.
    (DrawIsDisjoint() ? cfg.require_one_barrier : cfg.require_full_barrier) = true;
}

// The device clips a triangle at the edges of its viewport, and the cut
// moves an edge that runs through pixel centres off them by its rounding:
// the pixels on it go in or out unlike the GS's. A triangle draw reaching
// past its target is drawn into a viewport of an odd number of target sides
// (up to kMaxViewportSide pixels), the target in its middle, with positions
// scaled down by as much, so that every pixel lands where it did.
void GSRendererHW::WidenViewportPastTheTarget(float s)
{
    constexpr int32_t kMaxViewportSide = 8192;
    HWDrawSetup& cfg = m_draw_setup;
    const GSTexture* t = cfg.SpanTarget();
    if (!t || t->width <= 0 || t->height <= 0)
        return;
    // A GS position lands half a pixel down and right of its own in the
    // target: the last row's and column's lower edges are past its end.
    const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
    const bool inside = vertexTrace.min.xyzf[0] >= 0.0f && vertexTrace.min.xyzf[1] >= 0.0f &&
                        (vertexTrace.max.xyzf[0] + 0.5f) * s <= w && (vertexTrace.max.xyzf[1] + 0.5f) * s <= h;
    const int32_t span = (kMaxViewportSide / std::max(t->width, t->height) - 1) | 1;
    if (inside || span < 3)
        return;
    const int32_t capped = std::min<int32_t>(span, 255);
    const float f = static_cast<float>(capped);
    cfg.viewport_span = static_cast<uint8_t>(capped);
    for (int axis = 0; axis < 2; axis++) {
        cfg.cb_vs.vertex_scale[axis] /= f;
        cfg.cb_vs.vertex_offset[axis] /= f;
    }
}

void GSRendererHW::SetupTopology(float s, float scaleX, float scaleY, bool copyQueues, bool noCoverage)
{
    HWDrawSetup& cfg = m_draw_setup;
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    const PRIMRegister prim(drawnEnv.PRIM);
    GSVertexQueue& q = *vertexQueue;

    if (ActiveGSConfig.trackPackedUV() && !packedUVWritten && m_texture_sampled && prim.FST &&
        m_texture_shuffle.kind == 0 && q.tail > 0) {
        for (uint32_t i = 0; i < q.tail; i++)
            q.buffer[i].UV &= kUvRoundMask;
    }
    const bool native = s == 1.0f || ActiveGSConfig.DisableClearShortcuts;
    // Coverage alpha is one question for every class; for lines the answer
    // is a band, as ExactLineDepthApplies asks it.
    const LineBand band = LineBandOf(s, noCoverage);
    const bool aa1 = band == LineBand::Coverage;
    const float e[2] = {16.0f * scaleX, 16.0f * scaleY};
    auto setPointSize = [&](float x, float y) {
        cfg.cb_vs.point_size[0] = x;
        cfg.cb_vs.point_size[1] = y;
    };
    // The pixel stage repeats the GS's walks in window coordinates.
    auto setWindowOffset = [&] {
        const XYOFFSETRegister off(context->XYOFFSET);
        cfg.cb_ps.WindowOffset[0] = static_cast<float>(off.OFX);
        cfg.cb_ps.WindowOffset[1] = static_cast<float>(off.OFY);
    };
    uint32_t indexFactor = 1;
    if (aa1)
        setWindowOffset();

    switch (vertexTrace.primClass) {
    case GS_POINT_CLASS:
        cfg.topology = HWDrawSetup::Point;
        cfg.indices_per_prim = 1;
        if (native || f.pointExpand) {
            setPointSize(s, s);
            cfg.vs.point_size = 1;
        } else if (f.vsExpand) {
            // The device builds the quads from the vertices alone.
            cfg.vs.expand = HWVertexShaderKey::ExpandPoint;
            setPointSize(e[0], e[1]);
            cfg.topology = HWDrawSetup::Triangle;
            cfg.indices_per_prim = 6;
            cfg.verts = q.buffer;
            cfg.nverts = q.tail;
            cfg.indices = nullptr;
            cfg.nindices = 6 * indexQueue->count;
            return;
        }
        break;
    case GS_LINE_CLASS:
        cfg.topology = HWDrawSetup::Line;
        cfg.indices_per_prim = 2;
        if (aa1) {
            cfg.vs.expand = HWVertexShaderKey::ExpandLineAA1;
            setPointSize(e[0], e[1]);
            const bool unit = s == 1.0f;
            cfg.cb_vs.line_aa1_width = unit ? 1.0f : 0.5f + 1.0f / s;
            cfg.cb_ps.LineCovScale = unit ? 1.0f : (0.5f + 1.0f / s) / (2.0f / s);
            cfg.topology = HWDrawSetup::Triangle;
            cfg.indices_per_prim = 6;
            if (cfg.ps.zexact)
                BuildLineDepths();
            ExpandLineIndices();
        } else if (band == LineBand::Walk) {
            // The device's lines take other end pixels and ties than the GS's
            // walk (its diamond rule at both ends, its error term between):
            // the pixel stage keeps the walk's pixels of a band around each
            // line, whose attributes are those of the line at the pixel's
            // major coordinate.
            setWindowOffset();
            cfg.ps.line_walk = 1;
            // (The alpha test's second pass draws the same band.)
            cfg.alpha_second_pass.ps.line_walk = 1;
            // The walk breaks the ties, so the positions go in without the
            // nudge, as triangles' do: the band's colour, fog and texture
            // coordinates are the line's at the pixel's own coordinate.
            cfg.cb_vs.vertex_offset[0] += 0.05f * scaleX;
            cfg.cb_vs.vertex_offset[1] += 0.05f * scaleY;
            cfg.cb_ps.ScaleFactor[2] = 0.0f;
            cfg.vs.expand = HWVertexShaderKey::ExpandLineAA1;
            setPointSize(e[0], e[1]);
            // A pixel across: the walk's pixel lies within half of one.
            cfg.cb_vs.line_aa1_width = 0.5f;
            cfg.topology = HWDrawSetup::Triangle;
            cfg.indices_per_prim = 6;
            if (cfg.ps.zexact)
                BuildLineDepths();
            ExpandLineIndices();
        } else if (native) {
            // The GS steps a line's colour and fog along its major axis: the
            // pixel stage moves the interpolants there (LineSteps, the last
            // of the scale factors), from the line's position relative to the
            // window offset.
            cfg.cb_ps.ScaleFactor[3] = 1.0f;
            setWindowOffset();
        } else if (f.lineExpand) {
            cfg.line_expand = true;
        } else if (f.vsExpand) {
            cfg.vs.expand = HWVertexShaderKey::ExpandLine;
            setPointSize(e[0], e[1]);
            cfg.topology = HWDrawSetup::Triangle;
            cfg.indices_per_prim = 6;
            ExpandLineIndices();
        }
        break;
    case GS_TRIANGLE_CLASS:
        if (aa1) {
            cfg.vs.expand = HWVertexShaderKey::ExpandTriangleAA1;
            setPointSize(e[0], e[1]);
        } else {
            WidenViewportPastTheTarget(s);
        }
        cfg.topology = HWDrawSetup::Triangle;
        cfg.indices_per_prim = 3;
        // A float interpolant of depth is a few units off over a 24-bit
        // range: with the setting, where the device can, the pixel stage
        // evaluates each triangle's plane in double precision (it costs fill
        // rate, so it is off by default). An AA1 triangle's fringe keeps
        // its band's depth.
        if (ExactDepthPlanesApply()) {
            cfg.ps.zexact = 1;
            cfg.alpha_second_pass.ps.zexact = cfg.alpha_second_pass.ps.zfloor;
            // The GS's span start is a native column: at upscale, dropping
            // the device pixels left of it would snap left edges to columns.
            const bool spanStart = s == 1.0f && !aa1;
            cfg.ps.span_start = spanStart;
            cfg.alpha_second_pass.ps.span_start = spanStart && cfg.alpha_second_pass.ps.zexact;
            setWindowOffset();
            BuildDepthPlanes();
        }
        if (vertexTrace.nan == 1 && (vertexTrace.equal & kEqualTexture)) {
            for (uint32_t i = 0; i < q.tail; i++) {
                GSDrawVertex& v = q.buffer[i];
                v.S /= v.Q;
                v.T /= v.Q;
                v.Q = 1.0f;
            }
        }
        break;
    default:
        cfg.topology = HWDrawSetup::Triangle;
        cfg.indices_per_prim = 6;
        if (f.vsExpand && !vertexTrace.nan) {
            cfg.vs.expand = HWVertexShaderKey::ExpandSprite;
            indexFactor = 3;
            // The GS steps a sprite's texture coordinates from the later of
            // its first row and column and the scissor's, V or T a row and U
            // or S four pixels at a time: a step can end a rounding under a
            // texel boundary that interpolation lies on. Fused adds would
            // not repeat the steps.
            if (s == 1.0f && m_sprite_row_steps != 0 && f.preciseFloat) {
                cfg.ps.sprite_rows = m_sprite_row_steps;
                cfg.alpha_second_pass.ps.sprite_rows = m_sprite_row_steps;
                cfg.cb_ps.ScissorTop = static_cast<float>(std::clamp(context->pixelScissor[1], 0, 2048));
                cfg.cb_ps.ScissorLeft = static_cast<float>(std::clamp(context->pixelScissor[0], 0, 2048));
                cfg.cb_ps.SpriteLevelScale = std::ldexp(1.0f, m_lod_range[0]);
                setWindowOffset();
            }
        } else {
            ExpandSpritesToTriangles();
        }
        break;
    }

    if (copyQueues) {
        std::memcpy(workVertices, q.buffer, sizeof(GSDrawVertex) * q.tail);
        std::memcpy(workIndices, indexQueue->buffer, sizeof(uint16_t) * indexQueue->count);
        cfg.verts = workVertices;
        cfg.indices = workIndices;
    } else {
        cfg.verts = q.buffer;
        cfg.indices = indexQueue->buffer;
    }
    cfg.nverts = q.tail;
    cfg.nindices = indexQueue->count * indexFactor;
}
