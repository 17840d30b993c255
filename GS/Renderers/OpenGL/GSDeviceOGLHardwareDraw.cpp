// The OpenGL device's hardware draw: one HWDrawSetup from the hardware
// renderer becomes the colour-clip target, destination alpha by stencil or
// primitive-ID image, streamed vertices, indices and constants, the program
// of its selectors, texture units and attachments, feedback by barrier or
// target copies, and the main, blend and alpha passes.
#include "GSDeviceOGL.h"

#include "GSDrawTypes.h"
#include "GSLog.h"
#include "GSPerfCounters.h"
#include "GSTextureOGL.h"
#include "Renderers/Common/HWDrawFeedback.h"
#include "Renderers/Common/HWDrawHelpers.h"
#include "Renderers/Common/ShaderConvertVariant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void Count(GSPerfCounters::Counter c, uint32_t n = 1) { GSDevicePerfCounters().Add(c, n); }

using HWDrawHelpers::ColorFeedback;
using HWDrawHelpers::DepthFeedback;
using HWDrawHelpers::Normalised;
using HWDrawHelpers::Pixels;
using HWDrawHelpers::SameSize;

// Where the pixel stage finds a feedback copy.
struct BindTextureUnit {
    void operator()(uint32_t slot, GSTexture* texture) const { g_glState.BindTextureUnit(slot, NameOf(texture)); }
};

// A topology past the known ones is drawn as triangles.
HWDrawSetup::Topology DrawnTopology(const HWDrawSetup& setup)
{
    return std::min(setup.topology, HWDrawSetup::Triangle);
}

// The copies also serve a source texture that is the depth target: without
// them unit 0 would hold whatever the previous draw left.
bool DepthFeedbackOrHazard(const HWPixelShaderKey& ps, HWDrawSetup::TexHazard hazard)
{
    return DepthFeedback(ps) || hazard == HWDrawSetup::HazardDepth;
}

// The blend selector's factor codes index this table directly, so the order is fixed: code 8 is
// GL_DST_ALPHA and code 14 is GL_ONE. The four SRC1 entries read the pixel shader's second output.
// The lookup does not clamp, so codes must stay below 16.
constexpr GLenum kBlendFactors[16] = {
    GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,  GL_DST_COLOR,      GL_ONE_MINUS_DST_COLOR,
    GL_SRC1_COLOR,     GL_ONE_MINUS_SRC1_COLOR, GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,  GL_SRC1_ALPHA,     GL_ONE_MINUS_SRC1_ALPHA,
    GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_ONE,        GL_ZERO,
};
// Code 3 (MIN) is what the primitive-ID pass and the other device use; an
// empty entry would reach glBlendEquation as 0 and keep the last equation.
constexpr GLenum kBlendOps[4] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN};

// ExecuteHardwareDraw clamps its vertex count to kReachableVertices and maps them in one go. This
// bound is what lets it do so without a size check at run time, unlike the indices.
static_assert(GSDeviceOGL::kVertexBufferSize / GLStreamBuffer::kFencedBlocks >=
                  GSDeviceOGL::kReachableVertices * sizeof(GSDrawVertex),
              "a draw's vertices fit one chunk of the vertex stream");

// Vertices drawn per index for each expansion.
constexpr uint32_t kExpandMultiplier[6] = {1, 4, 4, 2, 4, 7};

} // namespace

// Keeps a copy of the last block sent in last, which must hold at least size bytes. An unchanged
// block returns early and relies on the range bound by the earlier upload still being in place at
// that binding.
void GSDeviceOGL::UploadConstantBlock(GLStreamBuffer& buffer, uint8_t* last, const void* block, uint32_t size,
                                      GLuint binding)
{
    if (std::memcmp(last, block, size) == 0)
        return;
    std::memcpy(last, block, size);
    // glBindBufferRange rejects offsets that are not multiples of the driver's uniform alignment,
    // so the mapping starts on one.
    const GLStreamBuffer::MappingResult map = buffer.MapRange(m_uniformOffsetAlignment, size);
    std::memcpy(map.pointer, block, size);
    buffer.UnmapRange(size);
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer.GetGLBufferId(), map.bufferOffset, size);
}

// m_lastConstants holds both shadow copies, the vertex block first and the pixel block after its
// kVertexConstantsSize bytes. The pixel block is bound at 0 and the vertex block at 1.
void GSDeviceOGL::UploadPixelConstants(const HWPixelConstants& cb)
{
    UploadConstantBlock(*m_pixelConstants, m_lastConstants + kVertexConstantsSize, &cb, kPixelConstantsSize, 0);
}

// The first selector supplies the state to set, while effectTest alone decides whether blending is
// on at all. They differ in the second blend pass, which sets its own factors but is judged by the
// draw's main blend.
void GSDeviceOGL::ApplyHardwareBlend(const BlendSelector& blend, const BlendSelector& effectTest, uint8_t colorMask)
{
    // ONE/ZERO or masked-off channels blend to what the shader wrote.
    if (!BlendTouchesChannels(effectTest, colorMask)) {
        g_glState.SetBlend(false);
        // The depth copy may be a second target.
        g_glState.DropSecondSourceFactors();
        return;
    }
    g_glState.SetBlend(true);
    // The cached constant is left as it was when the selector does not use one.
    if (blend.constant_enable)
        g_glState.SetBlendConstant(blend.constant);
    g_glState.SetBlendEquation(static_cast<uint16_t>(blend.op < 4 ? kBlendOps[blend.op] : GL_FUNC_ADD));
    g_glState.SetBlendFactors(static_cast<uint16_t>(kBlendFactors[blend.src_factor]),
                              static_cast<uint16_t>(kBlendFactors[blend.dst_factor]),
                              static_cast<uint16_t>(kBlendFactors[blend.src_factor_alpha]),
                              static_cast<uint16_t>(kBlendFactors[blend.dst_factor_alpha]));
}

// Takes a range in the setup's own index numbering. When all indices already sit in the stream the
// range is drawn from there; otherwise m_indicesPerRange names the buffer through which it is
// streamed piece by piece.
void GSDeviceOGL::DrawHardwareRange(const HWDrawSetup& setup, uint32_t offset, uint32_t count)
{
    if (!m_indicesPerRange) {
        DrawUploadedRange(setup, offset, count);
        return;
    }
    // A multiple of six ends on whole points, lines, triangles and quads.
    const uint32_t piece = m_indicesPerRange->GetChunkSize() / 2 / 6 * 6;
    // Each piece is mapped, filled and drawn before the next one is mapped. With a chunk of 1000
    // bytes there is room for 500 indices, rounded down to 498, so a range of 1000 goes out as
    // 498, 498 and 4.
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(piece, count - done);
        const GLStreamBuffer::MappingResult map = m_indicesPerRange->MapRange(2, n * 2);
        std::memcpy(map.pointer, setup.indices + offset + done, size_t{n} * 2);
        m_indicesPerRange->UnmapRange(n * 2);
        baseIndexStart = map.indexAligned;
        // The piece now begins at baseIndexStart in the buffer, so it is drawn with offset 0. Its
        // place in the whole draw is kept here, because the triangle and primitive numbering must
        // go on across pieces.
        m_rangeIndexStart = offset + done;
        DrawUploadedRange(setup, 0, n);
        done += n;
    }
    // Indices uploaded whole are numbered from their offset alone, so a value left here would
    // shift the numbering of later draws.
    m_rangeIndexStart = 0;
}

// Draws indices that are already in the bound index buffer, with offset counted from
// baseIndexStart. Unexpanded primitives are issued here, in parts if asked; expanded ones go to
// DrawIndexedRange with the number of vertices each index stands for.
void GSDeviceOGL::DrawUploadedRange(const HWDrawSetup& setup, uint32_t offset, uint32_t count)
{
    const uint32_t expand = setup.vs.expand;
    const uint32_t perPrimitive = VerticesPerPrimitive(DrawnTopology(setup));
    if (expand == HWVertexShaderKey::ExpandNone) {
        Count(GSPerfCounters::DrawCalls);
        const GLState& s = g_glState;
        // A spanned target gets its viewport by a direct GL call that goes round the state cache,
        // which is why it has to be put back after the last part.
        const GSTexture* spanned = setup.viewport_span > 1 ? setup.SpanTarget() : nullptr;
        if (spanned) {
            const SpannedViewport v(spanned->width, spanned->height, setup.viewport_span);
            glViewport(v.x, v.y, v.width, v.height);
        }
        // Whole points, lines and triangles in each part, each part handed
        // to the rasterizer before the next is binned.
        const uint32_t part = drawPartIndices / 6 * 6;
        // A drawPartIndices of 100 gives parts of 96, so 210 indices are drawn as 96, 96 and 18.
        // Below 6 the part rounds down to 0 and the whole range goes in one call.
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = part != 0 ? std::min(part, count - done) : count;
            // The pixel stage numbers its triangles (and, for primitive ids,
            // its primitives) from this call's first.
            const uint32_t first = m_rangeIndexStart + offset + done;
            // GL restarts its primitive count at 0 in each call, so the shader needs the start. A
            // call beginning at index 30 starts at triangle 10, or, for lines of two vertices, at
            // primitive 15.
            if (setup.ps.zexact || HWDrawHelpers::TracksPrimitiveIds(setup))
                SetVertexOffsetsBlock(m_depthPlaneStart, first / 3, false, 0, first / perPrimitive);
            // The index pointer is a byte offset into the bound buffer, hence the doubling for
            // 16-bit indices. m_rangeIndexStart has no part in it, since baseIndexStart already
            // points at the streamed piece.
            glDrawElementsBaseVertex(
                topology, static_cast<GLsizei>(n), GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(baseIndexStart + offset + done) * 2),
                static_cast<GLint>(baseVertexStart));
            done += n;
            if (done < count)
                glFlush();
        }
        // The state cache keeps the target's viewport.
        if (spanned)
            glViewport(0, 0, static_cast<GLsizei>(s.viewport[0]), static_cast<GLsizei>(s.viewport[1]));
        return;
    }
    // The clamp keeps an expansion code past 5 inside the six-entry table.
    DrawIndexedRange(offset, count, expand == HWVertexShaderKey::ExpandTriangleAA1,
                     kExpandMultiplier[std::min<uint32_t>(expand, 5)], perPrimitive);
}

// Clears the stencil of depthTarget to 0 and then draws area with a shader that reads the alpha of
// source, under the m_datmStencil state and with no colour target. It replaces the bound targets,
// program and depth-stencil state, so ExecuteHardwareDraw calls it before setting up its own.
void GSDeviceOGL::SetupDestinationAlphaStencil(GSTexture* source, GSTexture* depthTarget, uint8_t datm,
                                               const GSRect& area)
{
    // The alpha read is the target's after a clear still pending on it.
    CommitClear(source, true);
    const GLState& s = g_glState;
    const GSRect scissor = {s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]};
    SetRenderTargets(nullptr, nullptr, depthTarget, &scissor);
    static constexpr GLint kZero[1] = {0};
    glClearBufferiv(GL_STENCIL, 0, kZero);
    static constexpr ShaderConvert kDatmShaders[4] = {ShaderConvert::DATM_0, ShaderConvert::DATM_1,
                                                      ShaderConvert::DATM_0_RTA_CORRECTION,
                                                      ShaderConvert::DATM_1_RTA_CORRECTION};
    // Bit 0 of datm picks the alpha value tested and bit 1 the RTA correction variant, so 3 gives
    // DATM_1_RTA_CORRECTION. Values past 3 fall back to DATM_0.
    const ShaderConvert shader = datm <= 3 ? kDatmShaders[datm] : ShaderConvert::DATM_0;
    m_convertPrograms[ConvertVariantEntry(MakeConvertCopyWord(shader))].Use();
    SetOpaqueCopyState(m_datmStencil, source, m_pointSampler);
    // Counts the copy and the draw call.
    DrawStretchRect(Normalised(area, depthTarget), Pixels(area), depthTarget->width, depthTarget->height);
}

// Hands one pass to the shared DrawPassWithFeedback, which decides how the draw is split and when
// a barrier or a copy comes between the pieces. It calls back through Hooks for what is specific
// to GL.
void GSDeviceOGL::SendHardwareDraws(const HWDrawSetup& setup, const HWDrawHelpers::FeedbackTargets& targets,
                                    bool oneBarrier, bool fullBarrier,
                                    const std::function<void(uint32_t, uint32_t)>& alsoDraw)
{
    struct Hooks {
        GSDeviceOGL& d;
        const HWDrawSetup& setup;
        bool Barriers() const { return d.features.textureBarrier; }
        static void Barrier() { glTextureBarrier(); }
        void BeforePiece() const
        {
            // The depth words are written by the shader as image stores, which a texture barrier
            // does not order. Without this barrier a piece could load words from before the
            // previous piece's writes.
            if (setup.ps.zint)
                glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        }
        // Offsets arrive in the setup's index numbering, so a piece still works when its indices
        // have to be streamed in parts.
        void Draw(uint32_t offset, uint32_t count) { d.DrawHardwareRange(setup, offset, count); }
        uint32_t IndexCount() const { return d.baseIndexCount; }
    } hooks{*this, setup};
    HWDrawHelpers::DrawPassWithFeedback(*this, hooks, setup, targets, oneBarrier, fullBarrier, BindTextureUnit{},
                                        alsoDraw);
}

// Runs one draw from start to finish. The early returns for a missing target, colour-clip target
// or primitive-ID image all come before any vertex is streamed. The setup is not constant: the
// primitive-ID path rewrites the date field of its shader keys, so a caller must not expect to
// find it unchanged.
void GSDeviceOGL::ExecuteHardwareDraw(HWDrawSetup& setup)
{
    GLState& s = g_glState;
    s.SetScissor(setup.scissor.x0, setup.scissor.y0, setup.scissor.x1, setup.scissor.y1);
    GSTexture* const rt = setup.rt;
    GSTexture* ds = setup.ds;
    GSTexture* const tex = setup.tex;
    // Without texture barriers a source that is also the colour target is not sampled directly, so
    // its pending clear is not committed here.
    if (tex && (features.textureBarrier || tex != rt))
        CommitClear(tex, true);
    if (setup.pal)
        CommitClear(setup.pal, true);
    // The words the pixel stage tests, in step with the float, at image unit 0.
    if (setup.ps.zint && ds)
        SyncDepthWords(ds);

    // Both targets are taken to share one size, the colour target's when there is one. The copies
    // made further down use it too.
    GSTexture* const sized = rt ? rt : ds;
    if (!sized)
        return;
    const int32_t width = sized->width, height = sized->height;
    // Stays null when the pixel stage does not read depth, and the depth reads below then fall
    // back to ds.
    GSTexture* depthAsColor = DepthFeedback(setup.ps) ? held.helper : nullptr;

    if (!HWDrawHelpers::PrepareColourClip(*this, setup, width, height, m_rgba16BlendingUsable,
                                          "GL: Failed to allocate ColorClip render target, aborting draw."))
        return;
    // With colour clip on, the draw goes to the clip target in place of rt. It is picked up only
    // after PrepareColourClip, which may have just allocated it, and the passes below draw to
    // colorTarget, not rt.
    GSTexture* colorTarget = setup.ps.colclip_hw ? colclipTarget : rt;

    // This can be true without texture barriers as well; it then calls for the target copies made
    // below.
    const bool barrierFlag = HWDrawHelpers::DrawReadsTargets(setup, features);

    // The three textures are held by reference, so whatever is assigned to them belongs to this
    // object on every way out, the early returns included.
    HWDrawHelpers::DrawTemporaries temporaries(*this);
    GSTexture*& primId = temporaries.primId;
    GSTexture*& colorCopy = temporaries.colourCopy;
    GSTexture*& depthCopy = temporaries.depthCopy;

    // With framebuffer fetch the alpha test's depth pass alone tests
    // primitive ids (date 3): the colour pass before it overwrites the alpha.
    const bool passPrimIds = setup.destination_alpha == HWDrawSetup::DAFull && setup.alpha_second_pass.enable &&
                             setup.alpha_second_pass.ps.date == 3;
    // Reads the target's alpha as it stands before this draw, so it has to run before any pass
    // writes colour.
    if (ds && HWDrawHelpers::MarksStencilBeforeDraw(setup, barrierFlag))
        SetupDestinationAlphaStencil(colorTarget, ds, setup.datm, setup.drawarea);
    if (setup.destination_alpha == HWDrawSetup::DAPrimIDTracking || passPrimIds) {
        // The image takes the colour target's size because it is later attached together with ds.
        // A draw with no colour target has no alpha to test and ends here as well.
        primId = colorTarget ? AcquireRenderTarget(colorTarget->width, colorTarget->height,
                                                   GSTexture::PixelFormat::PrimID, false)
                             : nullptr;
        if (!primId) {
            GSWarningPrintf("GL: Failed to allocate DATE image, aborting draw.");
            return;
        }
        // Fills the image from the target's present alpha over the draw area. The primitive-ID
        // pass further down then lowers these values with a minimum blend.
        StretchRectCore(colorTarget, Normalised(setup.drawarea, colorTarget), primId, Pixels(setup.drawarea),
                        m_datmInitPrograms[setup.datm & 3], false, 15, false);
    }

    const bool sprite = setup.vs.expand == HWVertexShaderKey::ExpandSprite;
    // Every expansion reads its vertices through 16-bit indices from the
    // start: no draw reaches past 65,536 vertices, which is one chunk.
    const uint32_t vertexCount = std::min(setup.nverts, kReachableVertices);
    const uint32_t vertexBytes = vertexCount * static_cast<uint32_t>(sizeof(GSDrawVertex));
    // The start comes back counted in units of the alignment. A mapping at byte 640 is 10 for
    // sprites, which the doubling below turns into 20, the same number that 640 / 32 gives for the
    // other draws.
    GLStreamBuffer::MappingResult map = m_vertexStream->MapRange(sprite ? 64 : 32, vertexBytes);
    std::memcpy(map.pointer, setup.verts, vertexBytes);
    // Sprites map pairs of vertices; the start still counts 32-byte ones.
    baseVertexStart = sprite ? map.indexAligned * 2 : map.indexAligned;
    baseVertexCount = setup.nverts;
    m_vertexStream->UnmapRange(vertexBytes);

    baseIndexCount = setup.nindices;
    if (setup.ps.zexact && setup.zplanes) {
        // The triangles' depth planes go where the pixel stage reads them.
        constexpr uint32_t stride = sizeof(HWDepthPlane);
        // The room in a chunk is rounded down to whole planes, so the copy neither leaves the
        // mapping nor ends inside a plane.
        const uint32_t planeBytes =
            std::min<uint32_t>(setup.nzplanes * stride, m_vertexStream->GetChunkSize() / stride * stride);
        // The planes share the vertex stream, so this mapping must wait until the vertices have
        // been unmapped. Aligning it to the plane size makes indexAligned a plane number, to which
        // the shader's triangle numbers relate.
        const GLStreamBuffer::MappingResult planes = m_vertexStream->MapRange(stride, planeBytes);
        std::memcpy(planes.pointer, setup.zplanes, planeBytes);
        m_vertexStream->UnmapRange(planeBytes);
        m_depthPlaneStart = planes.indexAligned;
    }
    // Null means that the indices are in the buffer as a whole. DrawHardwareRange tests this to
    // choose its path, so it has to be cleared before the upload below decides.
    m_indicesPerRange = nullptr;
    if (setup.vs.expand == HWVertexShaderKey::ExpandPoint || sprite) {
        // The static quad index table serves these.
        s.BindVertexArray(m_expansionVertexArray);
        // The setup's own indices are not uploaded in this case, and the table is read from its
        // first entry.
        baseIndexStart = 0;
    } else {
        // The buffer mapped must be the one the bound vertex array reads its indices from, so the
        // two are chosen together.
        GLStreamBuffer* buffer = m_indexStream.get();
        if (setup.vs.expand == HWVertexShaderKey::ExpandTriangleAA1) {
            s.BindVertexArray(m_coverageVertexArray);
            buffer = m_coverageIndexBuffer.get();
        } else {
            s.BindVertexArray(m_mainVertexArray);
        }
        // The size is worked out in 64 bits because 0x80000000 indices doubled would wrap to 0 in
        // 32 bits and pass the test.
        if (uint64_t{setup.nindices} * 2 <= buffer->GetChunkSize()) {
            const uint32_t indexBytes = setup.nindices * 2;
            map = buffer->MapRange(2, indexBytes);
            std::memcpy(map.pointer, setup.indices, indexBytes);
            baseIndexStart = map.indexAligned;
            buffer->UnmapRange(indexBytes);
        } else {
            // Mapping more than a chunk would write past the mapped space.
            m_indicesPerRange = buffer;
        }
    }
    // DrawnTopology limits the index to the three entries here.
    static constexpr GLenum kTopologies[3] = {GL_POINTS, GL_LINES, GL_TRIANGLES};
    topology = kTopologies[DrawnTopology(setup)];

    // With barriers the live targets themselves are bound to units 2 and 4. Without them those
    // units are left alone here, and the feedback pass binds the copies.
    const bool targetBarriers = features.textureBarrier && (setup.require_one_barrier || setup.require_full_barrier);
    // A source that is also a target may be sampled directly only where barriers exist. Otherwise
    // unit 0 is left for its copy.
    if (tex && (features.textureBarrier || setup.tex_hazard == HWDrawSetup::HazardNone))
        s.BindTextureUnit(0, NameOf(tex));
    if (setup.pal)
        s.BindTextureUnit(1, NameOf(setup.pal));
    if (targetBarriers) {
        s.BindTextureUnit(2, NameOf(colorTarget));
        if (DepthFeedback(setup.ps))
            s.BindTextureUnit(4, NameOf(features.depthFeedback ? ds : depthAsColor));
    }
    s.BindSampler0(m_samplerTable[setup.sampler.key]);

    UploadConstantBlock(*m_vertexConstants, m_lastConstants, &setup.cb_vs, kVertexConstantsSize, 1);
    UploadPixelConstants(setup.cb_ps);
    FindOrLinkProgram(GLProgramKey(setup.ps, setup.vs));

    // This has to be worked out before the draw's targets are bound, since it asks whether rt is
    // still the attachment left by earlier work. It is false when the draw already asks for one
    // barrier.
    const bool vendorBarrier = (m_driverFlags & GLDriverFlags::kNvidia) &&
                               (ColorFeedback(setup.ps) || setup.ps.blend_c == 1 ||
                                setup.tex_hazard == HWDrawSetup::HazardRT) &&
                               s.colorAttachment0 == rt && !setup.require_one_barrier && features.textureBarrier;
    s.SetProgramPointSize(setup.vs.point_size);
    s.SetDepthClamp(setup.vs.ClampsDepth());
    if (setup.topology == HWDrawSetup::Line)
        // The nudge scale is negative where lines move down and right.
        s.SetLineWidth(setup.line_expand ? std::fabs(setup.cb_ps.ScaleFactor[2]) : 1.0f);

    // Draws everything once into the primitive-ID image, so that the later pass can compare each
    // pixel's own primitive with the one recorded there.
    if (primId) {
        SetRenderTargets(primId, nullptr, ds, &setup.scissor);
        s.SetColorMask(1);
        s.SetBlend(true);
        // GL_MIN keeps the lowest value written to a pixel whatever the order of the primitives,
        // and it ignores the blend factors.
        s.SetBlendEquation(GL_MIN);
        s.SetBlendFactors(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        DepthStencilSelector depth = setup.depth;
        // Depth is tested but not written, so the main pass still finds the depth values this pass
        // was tested against.
        depth.zwe = 0;
        SetDepthStencilState(m_depthStencilTable[depth.key & 31]);
        if (passPrimIds) {
            HWPixelShaderKey ids = setup.ps;
            // A datm of 0 or 2 gives date 1, and 1 or 3 gives date 2. The change is made on a
            // copy, as the colour pass keeps its own key.
            ids.date = 1 + (setup.datm & 1);
            FindOrLinkProgram(GLProgramKey(ids, setup.vs));
            DrawHardwareRange(setup, 0, baseIndexCount);
        } else {
            DrawHardwareRange(setup, 0, baseIndexCount);
            // The recording is done, so both remaining passes switch to the shader that reads the
            // image. The program is looked up again below because the key has changed.
            setup.ps.date = 3;
            setup.alpha_second_pass.ps.date = 3;
        }
        FindOrLinkProgram(GLProgramKey(setup.ps, setup.vs));
        s.BindTextureUnit(3, NameOf(primId));
    }

    ApplyHardwareBlend(setup.blend, setup.blend, setup.colormask);

    // A draw without a source leaves unit 0 as the last draw set it. If that texture is now about
    // to be attached, it is taken off so that no texture is sampled and drawn to at once.
    if (!tex && s.textureUnits[0] != 0 &&
        (s.textureUnits[0] == NameOf(colorTarget) || s.textureUnits[0] == NameOf(ds)))
        s.BindTextureUnit(0, 0);

    // Keep the other attachment bound when it fits, so that the framebuffer
    // does not change between draws.
    if (!colorTarget && !depthAsColor && ds && s.colorAttachment0 && s.colorAttachment0 != tex &&
        SameSize(s.colorAttachment0, ds)) {
        colorTarget = s.colorAttachment0;
        if (ds == s.depthAttachment && !s.attachmentChanged[0] && vendorBarrier) {
            Count(GSPerfCounters::Barriers);
            glTextureBarrier();
        }
    } else if (colorTarget && !depthAsColor && !ds && s.depthAttachment && s.depthAttachment != tex &&
               SameSize(s.depthAttachment, colorTarget)) {
        // From here on ds names the kept depth target, so the depth source and the attachments
        // below include it.
        ds = s.depthAttachment;
        if (colorTarget == s.colorAttachment0 && !s.attachmentChanged[2] && vendorBarrier) {
            Count(GSPerfCounters::Barriers);
            glTextureBarrier();
        }
    }

    const HWPixelShaderKey& second = setup.alpha_second_pass.ps;
    if (!features.textureBarrier && barrierFlag) {
        if (colorTarget && (ColorFeedback(setup.ps) || ColorFeedback(second) ||
                            setup.tex_hazard == HWDrawSetup::HazardRT)) {
            colorCopy = AcquireTexture(width, height, 1, colorTarget->format);
            // Unlike the primitive-ID image, a failed copy does not stop the draw; it goes on with
            // a null copy.
            if (!colorCopy)
                GSWarningPrintf("GL: Failed to allocate temp texture for RT copy.");
        }
        // Without depth feedback the pixel stage writes its depth into the
        // depth kept as colour too, and reads it from there.
        const bool depthRead =
            ((features.depthFeedback || depthAsColor) && (DepthFeedback(setup.ps) || DepthFeedback(second))) ||
            setup.tex_hazard == HWDrawSetup::HazardDepth;
        if (ds && depthRead) {
            // The copy takes the format of whichever texture the shader reads depth from, the
            // colour one if it is in use.
            depthCopy = AcquireTexture(width, height, 1, (depthAsColor ? depthAsColor : ds)->format);
            if (!depthCopy)
                GSWarningPrintf("GL: Failed to allocate temp texture for DS copy.");
        }
    }

    // The real targets are bound only now, after the stencil and primitive-ID passes, which each
    // bound their own.
    SetRenderTargets(colorTarget, depthAsColor, ds, &setup.scissor);
    GSTexture* const depthSource = depthAsColor ? depthAsColor : ds;
    s.SetColorMask(setup.colormask);
    SetDepthStencilState(m_depthStencilTable[HWDrawHelpers::FirstPassDepth(setup).key & 31]);
    // glClearBufferiv acts on the bound framebuffer, so this has to follow SetRenderTargets.
    if (HWDrawHelpers::ClearsStencilToOne(setup, barrierFlag)) {
        static constexpr GLint kOne[1] = {1};
        glClearBufferiv(GL_STENCIL, 0, kOne);
    }

    // The passes with this device's programs, blend and depth-stencil states.
    struct Passes {
        GSDeviceOGL& d;
        HWDrawSetup& setup;

        // Null constants leave the pixel block of the previous pass in place. The blend is judged
        // with the mask of this pass, so one that writes fewer channels may run with blending off.
        void UsePass(const HWPixelConstants* constants, const HWPixelShaderKey& ps, uint8_t colormask,
                     DepthStencilSelector depth)
        {
            if (constants)
                d.UploadPixelConstants(*constants);
            d.FindOrLinkProgram(GLProgramKey(ps, setup.vs));
            g_glState.SetColorMask(colormask);
            d.ApplyHardwareBlend(setup.blend, setup.blend, colormask);
            d.SetDepthStencilState(d.m_depthStencilTable[depth.key & 31]);
        }
        void UseMainPass(const HWPixelConstants* constants)
        {
            UsePass(constants, setup.ps, setup.colormask, HWDrawHelpers::FirstPassDepth(setup));
        }
        void UseAlphaPass(const HWPixelConstants* constants)
        {
            const HWDrawSetup::AlphaSecondPass& pass = setup.alpha_second_pass;
            UsePass(constants, pass.ps, pass.colormask, pass.dss);
        }
        // Draws all indices a second time over the first result. It uses the draw's full depth
        // state, not the first-pass one, and goes straight to DrawHardwareRange without feedback
        // between pieces.
        void BlendPass(const HWDrawHelpers::FeedbackTargets&)
        {
            d.ApplyHardwareBlend(setup.blend_multi_pass.blend, setup.blend, setup.colormask);
            d.SetDepthStencilState(d.m_depthStencilTable[setup.depth.key & 31]);
            d.FindOrLinkProgram(GLProgramKey(HWDrawHelpers::SecondBlendPassShader(setup), setup.vs));
            d.DrawHardwareRange(setup, 0, d.baseIndexCount);
        }
        void Draw(uint32_t offset, uint32_t count) { d.DrawHardwareRange(setup, offset, count); }
        void Submit(const HWDrawHelpers::FeedbackTargets& t, bool oneBarrier, bool fullBarrier,
                    const std::function<void(uint32_t, uint32_t)>& alsoDraw)
        {
            d.SendHardwareDraws(setup, t, oneBarrier, fullBarrier, alsoDraw);
        }
    } passes{*this, setup};
    const bool hazardRT = setup.tex_hazard == HWDrawSetup::HazardRT;
    // In order these are colour and depth for the main pass, then colour and depth for the alpha
    // pass. A texture hazard counts for both passes, since both sample the same source.
    const HWDrawHelpers::TargetReads reads = {
        ColorFeedback(setup.ps) || hazardRT, DepthFeedbackOrHazard(setup.ps, setup.tex_hazard),
        ColorFeedback(second) || hazardRT, DepthFeedbackOrHazard(second, setup.tex_hazard)};
    const bool secondOneBarrier =
        setup.alpha_second_pass.require_one_barrier && HWDrawHelpers::ReadsBackTargets(features);
    HWDrawHelpers::DrawPasses(passes, setup, {colorTarget, colorCopy, depthSource, depthCopy}, reads,
                              secondOneBarrier);
    // This comes after the last pass, when the clip target holds the finished result.
    HWDrawHelpers::FinishColourClip(*this, setup, colorTarget);
    // Streaming by pieces is chosen anew for each draw.
    m_indicesPerRange = nullptr;
}
