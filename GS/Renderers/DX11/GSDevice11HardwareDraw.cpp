// The Direct3D 11 device's hardware draw: one HWDrawSetup from the hardware
// renderer becomes the colour-clip target, destination alpha by stencil or
// primitive-ID image, ring uploads of vertices and indices, the shaders of
// its selectors, targets (kept bound when they fit), feedback copies, the
// output-merger states, and the main, blend and alpha passes.
#include "GSDevice11.h"
#include "GSDevice11Ring.h"

#include "GSDrawTypes.h"
#include "GSLog.h"
#include "GSPerfCounters.h"
#include "Renderers/Common/GSQuadStrip.h"
#include "Renderers/Common/HWDrawFeedback.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

void Count(GSPerfCounters::Counter c) { GSDevicePerfCounters().Add(c, 1); }

using HWDrawHelpers::ColorFeedback;
using HWDrawHelpers::DepthFeedback;
using HWDrawHelpers::Normalised;
using HWDrawHelpers::Pixels;
using HWDrawHelpers::SameSize;

// Where the pixel stage finds a feedback copy.
struct BindPixelResource {
    GSDevice11& d;
    void operator()(uint32_t slot, GSTexture* texture) const { d.SetPixelResource(slot, texture); }
};

// The widening cast comes before the shift because shifting a 32-bit key by 32 would be undefined.
// The selector fills the upper half and the write mask the lower, so a key of 5 with mask 0xF
// becomes 0x000000050000000F and no two pairs collide.
uint64_t BlendKey(const BlendSelector& blend, uint8_t colormask)
{
    return (static_cast<uint64_t>(blend.key) << 32) | colormask;
}

} // namespace

// The shared start and count change only after the ring has taken the data, so a failed upload
// leaves the values of the last good one.
bool GSDevice11::UploadExpandVertices(const void* vertices, uint32_t stride, uint32_t count)
{
    uint32_t start = 0;
    if (!WriteRing(m_context.get(), m_expandVertexBuffer.get(), &m_expandVertexPosition, kVertexBufferSize, vertices,
                   stride, count, &start))
        return false;
    vertexStart = start;
    vertexCount = count;
    return true;
}

bool GSDevice11::UploadVsIndices(const uint16_t* indices, uint32_t count)
{
    // The position of this ring counts bytes; the shader reads two indices a word.
    uint32_t start = 0;
    // The count is tested before the ring is touched. The start and count it then records are the
    // same pair the ordinary index path uses, so the later passes need not know which path filled
    // them.
    if (count > kIndexBufferIndices ||
        !WriteRing(m_context.get(), m_vsIndexBuffer.get(), &m_vsIndexPosition, kVsIndexBufferSize, indices,
                   sizeof(uint16_t), count, &start))
        return false;
    indexStart = start;
    indexCount = count;
    return true;
}

// Clears the stencil to 0, then draws one quad over the area with reference 1 and a shader chosen
// by datm that reads the source. No colour target is bound, so the result can land only in the
// depth target.
void GSDevice11::SetupStencilDate(GSTexture* source, GSTexture* depthTarget, uint8_t datm, const GSRect& area)
{
    Count(GSPerfCounters::TextureCopies);
    // The source is sampled by the quad, so a clear still recorded for it has to reach the device
    // first or the test would see old texels.
    ApplyPendingClear(source);
    ApplyPendingClear(depthTarget);
    // Only the stencil flag is passed, so the 0.0f is ignored and the stored depth survives for
    // the main draw.
    if (ID3D11DepthStencilView* view = static_cast<GSTexture11*>(depthTarget)->DepthStencilView())
        m_context->ClearDepthStencilView(view, D3D11_CLEAR_STENCIL, 0.0f, 0);
    SetDepthStencilState(m_destinationAlpha.depthStencil.get(), 1);
    SetBlendState(m_destinationAlpha.blend.get(), 0);
    BindRenderTargets(nullptr, nullptr, depthTarget);

    QuadVertex quad[4];
    // The texture coordinates are normalised by the depth target's size, so the source has to be
    // as large as the depth target for the texels to line up with the pixels.
    BuildQuad(Normalised(area, depthTarget), Pixels(area), static_cast<float>(depthTarget->width),
              static_cast<float>(depthTarget->height), quad);
    if (!UploadVertices(quad, sizeof(QuadVertex), 4)) {
        GSErrorPrintf("D3D11: Failed to upload vertices (%u)", 4u);
        return;
    }
    SetVertexBuffer(m_vertexRing.get(), sizeof(QuadVertex));
    SetInputLayout(m_convert.layout.get());
    SetTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    SetVertexShader(m_convert.vs.get(), nullptr);
    SetPixelResource(0, source);
    SetPixelSampler(m_convert.point.get());
    static constexpr ShaderConvert kDatmShaders[4] = {ShaderConvert::DATM_0, ShaderConvert::DATM_1,
                                                      ShaderConvert::DATM_0_RTA_CORRECTION,
                                                      ShaderConvert::DATM_1_RTA_CORRECTION};
    // The mask keeps the index inside the table of four, whatever higher bits datm carries: 5
    // selects entry 1.
    SetPixelShader(ConvertShaderFor(MakeConvertCopyWord(kDatmShaders[datm & 3])), nullptr);
    // The resource and sampler set above are only recorded until this call, and the draw below
    // goes straight to the context, so it has to come in between.
    SendPendingPixelState();
    m_context->Draw(4, vertexStart);
}

// The stencil reference is 1 here and in SetupStencilDate, so the passes compare with the same
// value that the marking quad used.
void GSDevice11::SetupOutputMerger(DepthStencilSelector depth, uint64_t blendKey, uint8_t constant)
{
    SetDepthStencilState(DepthStencilFor(depth), 1);
    SetBlendState(BlendFor(blendKey), constant);
}

// The shared helper cuts the draw into pieces and calls back through the hooks. The index count is
// read from the device at that moment, so the indices must have been uploaded before this is
// called.
void GSDevice11::SubmitHardwareDraw(const HWDrawSetup& setup, const HWDrawHelpers::FeedbackTargets& targets,
                                    bool oneBarrier, bool fullBarrier,
                                    const std::function<void(uint32_t, uint32_t)>& alsoDraw)
{
    // No texture barrier here: the copies always serve.
    struct Hooks {
        GSDevice11& d;
        const HWDrawSetup& setup;
        static bool Barriers() { return false; }
        static void Barrier() {}
        static void BeforePiece() {}
        void Draw(uint32_t offset, uint32_t count) { d.DrawIndexedRange(setup, offset, count); }
        uint32_t IndexCount() const { return d.indexCount; }
    } hooks{*this, setup};
    HWDrawHelpers::DrawPassWithFeedback(*this, hooks, setup, targets, oneBarrier, fullBarrier,
                                        BindPixelResource{*this}, alsoDraw);
    if (!fullBarrier && (setup.ps.rov_color || setup.ps.rov_depth))
        Count(GSPerfCounters::DrawCallsROV);
}

// The order matters: the colour target is settled first, then destination alpha is prepared,
// geometry uploaded, targets bound and passes run. The setup is changed on the way (the date
// selectors, and the pixel selector in the blend pass), so it doesn't describe the same draw
// afterwards.
void GSDevice11::ExecuteHardwareDraw(HWDrawSetup& setup)
{
    GSTexture* const rt = setup.rt;
    GSTexture* const tex = setup.tex;
    // Colour gives the size when there is one, otherwise depth does. A draw with neither target
    // has nothing to write and ends here.
    GSTexture* const sized = rt ? rt : setup.ds;
    if (!sized)
        return;
    const int32_t width = sized->width, height = sized->height;
    // Each target goes to exactly one of two pointers, so it is never bound as an ordinary output
    // and as a rasterizer-ordered view at once. With rov_color set, colourTarget is null and
    // rovColour is rt.
    GSTexture* colourTarget = setup.ps.rov_color ? nullptr : rt;
    GSTexture* rovColour = setup.ps.rov_color ? rt : nullptr;
    GSTexture* depthTarget = setup.ps.rov_depth ? nullptr : setup.ds;
    GSTexture* rovDepth = setup.ps.rov_depth ? setup.ds : nullptr;
    // When the main shader reads depth back, this helper is bound as a second colour target and
    // also stands in for the depth target as the source and format of the depth copy.
    GSTexture* const depthAsColour = DepthFeedback(setup.ps) ? held.helper : nullptr;

    if (!HWDrawHelpers::PrepareColourClip(*this, setup, width, height, m_rgba16Blending,
                                          "D3D11: Failed to allocate ColorClip render target, aborting draw."))
        return;
    // Read only after PrepareColourClip, which may just have allocated it. From here on the draw's
    // colour goes to the clip target and not to rt.
    if (setup.ps.colclip_hw)
        colourTarget = colclipTarget;

    const bool barrierFlag = HWDrawHelpers::DrawReadsTargets(setup, features);

    // The object owns the three temporaries and the references below only alias its fields, which
    // is why the early returns release nothing themselves.
    HWDrawHelpers::DrawTemporaries temporaries(*this);
    GSTexture*& primId = temporaries.primId;
    GSTexture*& colourCopy = temporaries.colourCopy;
    GSTexture*& depthCopy = temporaries.depthCopy;

    // Uses colourTarget and not rt, so the alpha test sees the clip target's contents when one is
    // in use.
    if (depthTarget && HWDrawHelpers::MarksStencilBeforeDraw(setup, barrierFlag))
        SetupStencilDate(colourTarget, depthTarget, setup.datm, setup.drawarea);
    if (setup.destination_alpha == HWDrawSetup::DAPrimIDTracking) {
        primId = AcquireRenderTarget(width, height, GSTexture::PixelFormat::PrimID, false);
        if (!primId) {
            GSWarningPrintf("D3D11: Failed to allocate DATE image, aborting draw.");
            return;
        }
        // The image gets its starting values over the draw area from a shader picked by datm,
        // which reads the colour this draw will land on. The primitive-ID pass further down then
        // lowers them.
        GSTexture* source = colclipTarget ? colclipTarget : rt;
        if (source)
            StretchRectCore(source, Normalised(setup.drawarea, source), primId, Pixels(setup.drawarea),
                            m_destinationAlpha.ps[setup.datm & 3].get(), nullptr, nullptr, false);
    }

    const uint32_t expand = setup.vs.expand;
    SetRasterizer(setup.vs.ClampsDepth() ? m_hw.depthClampingRasterizer.get() : m_hw.rasterizer.get());
    // Expanded primitives are built by a vertex shader that fetches its vertices from a buffer.
    // The others go through the vertex ring and the input assembler.
    if (expand != HWVertexShaderKey::ExpandNone) {
        if (!UploadExpandVertices(setup.verts, sizeof(GSDrawVertex), setup.nverts)) {
            GSErrorPrintf("D3D11: Failed to upload structured vertices (%u)", setup.nverts);
            return;
        }
    } else {
        if (!UploadVertices(setup.verts, sizeof(GSDrawVertex), setup.nverts)) {
            GSErrorPrintf("D3D11: Failed to upload vertices (%u)", setup.nverts);
            return;
        }
        SetVertexBuffer(m_vertexRing.get(), sizeof(GSDrawVertex));
    }

    // Points and sprites use a ready-made index buffer, so nothing is uploaded. The draw starts at
    // its first index, and only the count comes from the setup.
    if (expand == HWVertexShaderKey::ExpandPoint || expand == HWVertexShaderKey::ExpandSprite) {
        SetIndexBuffer(m_expandIndexBuffer.get());
        indexStart = 0;
        indexCount = setup.nindices;
    } else if (expand == HWVertexShaderKey::ExpandTriangleAA1) {
        // Ends the draw like the other index path rather than drawing with
        // the count of an earlier draw.
        if (!UploadVsIndices(setup.indices, setup.nindices)) {
            GSErrorPrintf("D3D11: Failed to upload indices (%u)", setup.nindices);
            return;
        }
        // Here the shader fetches vertices and indices itself, so a vertex buffer left by an
        // earlier draw is taken off.
        if (m_state.vertexBuffer)
            SetVertexBuffer(nullptr, 0);
    } else if (!UploadIndices(setup.indices, setup.nindices)) {
        GSErrorPrintf("D3D11: Failed to upload indices (%u)", setup.nindices);
        return;
    }
    if (setup.ps.zexact && setup.zplanes) {
        // The triangles' depth planes go where the pixel stage reads them.
        uint32_t start = 0;
        if (!WriteRing(m_context.get(), m_depthPlaneBuffer.get(), &m_depthPlanePosition, kDepthPlaneBufferSize,
                       setup.zplanes, kDepthPlaneStride, setup.nzplanes, &start)) {
            GSErrorPrintf("D3D11: Failed to upload depth planes (%u)", setup.nzplanes);
            return;
        }
        depthPlaneStart = start;
    }

    static constexpr D3D11_PRIMITIVE_TOPOLOGY kTopologies[3] = {
        D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, D3D11_PRIMITIVE_TOPOLOGY_LINELIST, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST};
    // Values 0, 1 and 2 map to points, lines and triangles in table order; a larger value gives
    // the undefined topology and not a read past the table.
    SetTopology(setup.topology < 3 ? kTopologies[setup.topology] : D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);

    const HWPixelShaderKey& second = setup.alpha_second_pass.ps;
    ID3D11DepthStencilView* readOnlyDepth = nullptr;
    // Direct3D 11 lets a depth texture be sampled while it is bound for testing only through a
    // read-only view. That excludes draws that write depth, feed it back in either pass, or treat
    // the texture as a depth hazard; those leave the pointer null.
    if (tex && tex == setup.ds && features.depthTestSample && !setup.depth.zwe && !DepthFeedback(setup.ps) &&
        !DepthFeedback(second) && setup.tex_hazard != HWDrawSetup::HazardDepth)
        readOnlyDepth = static_cast<GSTexture11*>(setup.ds)->ReadOnlyDepthStencilView();

    FindOrCompileVertexShader(setup.vs, setup.cb_vs);
    FindOrCompilePixelShader(setup.ps, &setup.cb_ps, setup.sampler);

    // Needed after each change of render targets, because binding a resource as an output makes
    // the runtime drop it as an input. With a hazard the texture is itself a target, so slot 0 is
    // left for the feedback copy.
    auto bindSources = [&] {
        if (tex && setup.tex_hazard == HWDrawSetup::HazardNone) {
            ApplyPendingClear(tex);
            SetPixelResource(0, tex);
        }
        if (setup.pal) {
            ApplyPendingClear(setup.pal);
            SetPixelResource(1, setup.pal);
        }
    };

    if (primId) {
        DepthStencilSelector depth = setup.depth;
        // This pass must leave depth alone, or the main draw would be tested against its own
        // geometry.
        depth.zwe = 0;
        // The smallest primitive index that passes, per pixel.
        BlendSelector minimum;
        minimum.enable = 1;
        // Minimum blending ignores the factors, and mask 1 writes red alone. If primitives 7 and 4
        // both reach a pixel whose starting value is higher, 4 remains.
        minimum.op = BlendSelector::OpMin;
        minimum.src_factor = minimum.dst_factor = BlendSelector::One;
        minimum.src_factor_alpha = BlendSelector::One;
        minimum.dst_factor_alpha = BlendSelector::Zero;
        SetupOutputMerger(depth, BlendKey(minimum, 1), 0);
        BindRenderTargets(primId, nullptr, setup.ds, nullptr, nullptr, &setup.scissor, readOnlyDepth);
        bindSources();
        DrawIndexedRange(setup, 0, indexCount);
        // Both passes now need the shader variant that works with the finished image. The selector
        // is changed only after the image has been drawn, and the main shader is looked up again.
        setup.ps.date = 3;
        setup.alpha_second_pass.ps.date = 3;
        FindOrCompilePixelShader(setup.ps, nullptr, setup.sampler);
    }

    // Keep a fitting bound target so that the output merger does not change.
    if (!colourTarget && !rovColour && !depthAsColour && depthTarget) {
        // Bound targets have to agree in size, and a texture being sampled can't also be an
        // output, hence both tests. A bound 640x448 colour target stays for a 640x448 depth target
        // but not for a 512x448 one.
        GSTexture* bound = m_state.colourTexture;
        if (bound && bound != tex && SameSize(bound, depthTarget))
            colourTarget = bound;
    } else if (colourTarget && !depthTarget && !rovDepth && !depthAsColour) {
        GSTexture* bound = m_state.depthTexture;
        if (bound && bound != tex && SameSize(bound, colourTarget))
            depthTarget = bound;
    }
    if (!colourTarget && !rovColour && !depthAsColour && rovDepth && m_state.rovColourTexture &&
        m_state.rovColourTexture != tex)
        rovColour = m_state.rovColourTexture;
    else if (!depthTarget && !rovDepth && !depthAsColour && rovColour && m_state.rovDepthTexture &&
             m_state.rovDepthTexture != tex)
        rovDepth = m_state.rovDepthTexture;

    const bool hazardRT = setup.tex_hazard == HWDrawSetup::HazardRT;
    const bool hazardDepth = setup.tex_hazard == HWDrawSetup::HazardDepth;
    // A pass needs a copy when its shader reads the target or when the sampled texture is that
    // target. The texture is common to both passes, so a hazard counts for both.
    const bool mainColour = ColorFeedback(setup.ps) || hazardRT;
    const bool secondColour = ColorFeedback(second) || hazardRT;
    // Z_32 words take the float depth beside them to see whether they own it.
    GSTexture* const depthWords = setup.ps.zint ? DepthWordsOf(setup.ds, true) : nullptr;
    const bool mainDepth = DepthFeedback(setup.ps) || hazardDepth || depthWords;
    const bool secondDepth = DepthFeedback(second) || hazardDepth || (second.zint && depthWords);
    if (barrierFlag) {
        // A rasterizer-ordered view can be read in place, so only ordinary targets get a copy. A
        // failed allocation is only a warning: the draw goes on with a null copy.
        if (colourTarget && !rovColour && (mainColour || secondColour)) {
            colourCopy = AcquireTexture(width, height, 1, colourTarget->format);
            if (!colourCopy)
                GSWarningPrintf("D3D11: Failed to allocate temp texture for RT copy.");
        }
        if (depthTarget && !rovDepth && (mainDepth || secondDepth)) {
            // The format follows whichever texture the copy is taken from, since a Direct3D copy
            // needs matching formats.
            depthCopy = AcquireTexture(width, height, 1, depthAsColour ? depthAsColour->format : depthTarget->format);
            if (!depthCopy)
                GSWarningPrintf("D3D11: Failed to allocate temp texture for DS copy.");
        }
    }

    // Replaces the primitive-ID image as output, if that pass ran, which frees it to be read by
    // the main draw.
    BindRenderTargets(colourTarget, depthAsColour, depthTarget, rovColour, rovDepth, &setup.scissor, readOnlyDepth,
                      depthWords);
    bindSources();
    // Has to follow the target change above: while the image was still bound as an output it
    // couldn't be a shader input.
    if (primId)
        SetPixelResource(3, primId);
    SetupOutputMerger(HWDrawHelpers::FirstPassDepth(setup), BlendKey(setup.blend, setup.colormask),
                      setup.blend.constant);
    // The clear value equals the stencil reference of SetupOutputMerger, so the pass starts with a
    // matching stencil everywhere.
    if (depthTarget && HWDrawHelpers::ClearsStencilToOne(setup, barrierFlag)) {
        if (ID3D11DepthStencilView* view = static_cast<GSTexture11*>(depthTarget)->DepthStencilView())
            m_context->ClearDepthStencilView(view, D3D11_CLEAR_STENCIL, 0.0f, 1);
    }

    // The passes with this device's shaders and output-merger states.
    struct Passes {
        // Both members are references, so a selector changed by one pass is seen by the passes
        // after it.
        GSDevice11& d;
        HWDrawSetup& setup;

        void UseMainPass(const HWPixelConstants* constants)
        {
            // Sets the same states as before the first pass, from the same setup fields, so the
            // main pass can be taken up again after another one has changed them.
            d.FindOrCompilePixelShader(setup.ps, constants, setup.sampler);
            d.SetupOutputMerger(HWDrawHelpers::FirstPassDepth(setup), BlendKey(setup.blend, setup.colormask),
                                setup.blend.constant);
        }
        void UseAlphaPass(const HWPixelConstants* constants)
        {
            // Shader, depth state and write mask are the alpha pass's own, while the blend
            // equation and its constant stay those of the main pass.
            const HWDrawSetup::AlphaSecondPass& pass = setup.alpha_second_pass;
            d.FindOrCompilePixelShader(pass.ps, constants, setup.sampler);
            d.SetupOutputMerger(pass.dss, BlendKey(setup.blend, pass.colormask), setup.blend.constant);
        }
        void BlendPass(const HWDrawHelpers::FeedbackTargets& t)
        {
            // Overwrites the main selector, so a later UseMainPass would pick this shader. The
            // main pass has to be finished by then.
            setup.ps = HWDrawHelpers::SecondBlendPassShader(setup);
            // The words it reads own the float the first pass left.
            if (setup.ps.zint && t.depthCopy)
                HWDrawHelpers::CopyTargetsOnce(d, setup, {nullptr, nullptr, t.depthSource, t.depthCopy},
                                               BindPixelResource{d});
            d.FindOrCompilePixelShader(setup.ps, &setup.cb_ps, setup.sampler);
            d.SetupOutputMerger(setup.depth, BlendKey(setup.blend_multi_pass.blend, setup.colormask),
                                setup.blend_multi_pass.blend.constant);
            d.DrawIndexedRange(setup, 0, d.indexCount);
        }
        void Draw(uint32_t offset, uint32_t count) { d.DrawIndexedRange(setup, offset, count); }
        void Submit(const HWDrawHelpers::FeedbackTargets& t, bool oneBarrier, bool fullBarrier,
                    const std::function<void(uint32_t, uint32_t)>& alsoDraw)
        {
            d.SubmitHardwareDraw(setup, t, oneBarrier, fullBarrier, alsoDraw);
        }
    } passes{*this, setup};
    // A barrier asked for by the alpha pass counts only on a device that reads its targets back.
    const bool secondOneBarrier =
        setup.alpha_second_pass.require_one_barrier && HWDrawHelpers::ReadsBackTargets(features);
    HWDrawHelpers::DrawPasses(passes, setup,
                              {colourTarget, colourCopy, depthAsColour ? depthAsColour : depthTarget, depthCopy},
                              {mainColour, mainDepth, secondColour, secondDepth}, secondOneBarrier);
    // Comes after all passes, because until then the clip target may hold the draw's only
    // up-to-date colour.
    HWDrawHelpers::FinishColourClip(*this, setup, colourTarget);
}
