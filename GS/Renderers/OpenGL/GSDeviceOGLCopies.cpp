// The OpenGL device's utility draws: one-quad copies through the convert
// programs, batched copies, CLUT and palette-index conversions, the filtered
// downsample, the display merge, interlace, FXAA, shade boost, CAS, texture
// copies and the present of a texture.
#include "GSDeviceOGL.h"

#include "Config.h"
#include "GSActiveConfig.h"
#include "GSPerfCounters.h"
#include "GSTextureOGL.h"
#include "Renderers/Common/GSQuadStrip.h"
#include "Renderers/Common/ShaderConvertVariant.h"

#include <algorithm>

namespace {

void Count(GSPerfCounters::Counter c) { GSDevicePerfCounters().Add(c, 1); }

// Writes four vertices, so out must have room for them. The size passed on is the target's, not
// the source's, because destinations are given in target pixels while source rectangles are in
// normalised coordinates.
void WriteQuad(QuadVertex* out, const GSRectF& source, const GSRectF& destination, int32_t tw, int32_t th)
{
    BuildQuad(source, destination, static_cast<float>(tw), static_cast<float>(th), out, QuadRows::BottomUp);
}

// Indices per entry of a batch run: five for the first quad, six after.
constexpr uint32_t kMaxBatchRun = 16384;

} // namespace

// Draws with whatever program, targets, texture, sampler and blend state are current, so callers
// must set all of those first. baseVertexStart and topology are left at the values of this draw.
void GSDeviceOGL::DrawStretchRect(const GSRectF& source, const GSRectF& destination, int32_t tw, int32_t th)
{
    Count(GSPerfCounters::TextureCopies);
    g_glState.BindVertexArray(m_mainVertexArray);
    // One quad is 4 vertices of 32 bytes, 128 bytes in all. Aligning to 32 lets the mapped offset
    // be given as a whole vertex index, which glDrawArrays takes as its first vertex.
    const GLStreamBuffer::MappingResult map = m_vertexStream->MapRange(32, 128);
    WriteQuad(static_cast<QuadVertex*>(map.pointer), source, destination, tw, th);
    baseVertexStart = map.indexAligned;
    m_vertexStream->UnmapRange(128);
    topology = GL_TRIANGLE_STRIP;
    Count(GSPerfCounters::DrawCalls);
    glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(baseVertexStart), 4);
}

// Sets no uniforms itself: callers give them to the program beforehand, and since they live in the
// program object, the further Use() here does not lose them. Targets, depth state, blend, mask,
// texture and sampler are all set again, so nothing is inherited from an earlier draw.
void GSDeviceOGL::StretchRectCore(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                  const GSRectF& destinationRect, const GLShaderProgram& program, bool alphaBlend,
                                  uint8_t colorMask, bool linear)
{
    // A cleared source may hold its clear only as a state, not yet as pixels, so the clear has to
    // reach the texture before the draw samples it.
    CommitClear(source, true);
    const bool depth = destination->IsDepthStencil();
    if (depth)
        SetRenderTargets(nullptr, nullptr, destination);
    else
        SetRenderTargets(destination, nullptr, nullptr);
    program.Use();
    SetDepthStencilState(depth ? m_copyWithDepth : m_copyNoDepth);
    g_glState.SetBlend(alphaBlend);
    if (alphaBlend) {
        g_glState.SetBlendEquation(GL_FUNC_ADD);
        // Colour is mixed by source alpha, while the stored alpha is simply the source's. With
        // source alpha 0.25, a colour of 1.0 over 0.2 gives 0.25 + 0.15 = 0.4, and 0.25 is written
        // as alpha.
        g_glState.SetBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    }
    g_glState.SetColorMask(colorMask);
    g_glState.BindTextureUnit(0, NameOf(source));
    g_glState.BindSampler0(linear ? m_linearSampler : m_pointSampler);
    DrawStretchRect(sourceRect, destinationRect, destination->width, destination->height);
}

// The same word picks the program variant and yields the colour write mask, so the two stay
// matched.
void GSDeviceOGL::StretchRectConvert(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                     const GSRectF& destinationRect, ConvertCopyWord word, bool linear)
{
    // A request for linear filtering is dropped when the conversion demands point sampling; a
    // request for points is never raised to linear.
    linear = linear && !ConvertSamplesPoints(word);
    StretchRectCore(source, sourceRect, destination, destinationRect, m_convertPrograms[ConvertVariantEntry(word)],
                    false, static_cast<uint8_t>(ConvertCopyWriteMask(word)), linear);
}

// Entries are drawn in order and only neighbours are merged. Textures A, A, B, A make three draws,
// because joining the last A to the first two would change the result where quads overlap. One
// program and one destination serve the whole batch.
void GSDeviceOGL::DrawStretchRectBatch(const StretchRectBatchEntry* entries, uint32_t count, GSTexture* destination,
                                       ConvertCopyWord word)
{
    if (count == 0)
        return;
    g_glState.BindVertexArray(m_mainVertexArray);
    topology = GL_TRIANGLE_STRIP;
    SetDepthStencilState((word & kConvertVariantDepthBit) ? m_copyWithDepth : m_copyNoDepth);
    g_glState.SetBlend(false);
    g_glState.SetColorMask(15);
    if (destination->IsDepthStencil())
        SetRenderTargets(nullptr, nullptr, destination);
    else
        SetRenderTargets(destination, nullptr, nullptr);
    m_convertPrograms[ConvertVariantEntry(word)].Use();

    // Runs share texture, option and mask; a run is split where 16-bit
    // indices relative to its first vertex would wrap and where the stream
    // buffers' chunks end, which only adds draw calls.
    const uint32_t byChunk =
        std::min(m_vertexStream->GetChunkSize() / 128, m_indexStream->GetChunkSize() / 12);
    // 16384 quads of 4 vertices use relative indices 0 to 65535, the full 16-bit range. If the
    // chunks allow it, 40000 alike entries go out as runs of 16384, 16384 and 7232; a vertex chunk
    // of 1 MiB would lower the limit to 8192.
    const uint32_t maxRun = std::max<uint32_t>(1, std::min(kMaxBatchRun, byChunk));
    uint32_t start = 0;
    while (start < count) {
        const StretchRectBatchEntry& first = entries[start];
        uint32_t end = start + 1;
        // Masks are compared by their low four bits, the same bits the run's draw uses, so 0x1F
        // and 0x0F can share a run.
        while (end < count && end - start < maxRun && entries[end].texture == first.texture &&
               entries[end].option == first.option && (entries[end].writeMask & 0xF) == (first.writeMask & 0xF))
            end++;
        DrawStretchRectBatchRun(entries + start, end - start, destination->width, destination->height);
        start = end;
    }
}

// Texture, sampler and mask are taken from entries[0] alone, so the entries passed must agree on
// them. There must be at least one entry, and few enough for 16-bit indices.
void GSDeviceOGL::DrawStretchRectBatchRun(const StretchRectBatchEntry* entries, uint32_t n, int32_t tw, int32_t th)
{
    Count(GSPerfCounters::TextureCopies);
    const GLStreamBuffer::MappingResult vmap = m_vertexStream->MapRange(32, n * 128);
    // Six 2-byte indices are reserved per quad, slightly more than needed. Two quads use 5 + 6 =
    // 11 indices, so 24 bytes are mapped here and 22 are reported as used when unmapping.
    const GLStreamBuffer::MappingResult imap = m_indexStream->MapRange(2, n * 12);
    baseVertexStart = vmap.indexAligned;
    baseIndexStart = imap.indexAligned;
    QuadVertex* vertices = static_cast<QuadVertex*>(vmap.pointer);
    uint16_t* indices = static_cast<uint16_t*>(imap.pointer);
    for (uint32_t i = 0; i < n; i++)
        WriteQuad(vertices + i * 4, entries[i].source, entries[i].destination, tw, th);
    WriteQuadStripIndices(n, indices);
    const uint32_t indexCount = QuadStripIndexCount(n);
    m_vertexStream->UnmapRange(4 * n * 32);
    m_indexStream->UnmapRange(indexCount * 2);
    g_glState.BindTextureUnit(0, NameOf(entries[0].texture));
    // Only option 1 selects linear filtering; any other value samples points.
    g_glState.BindSampler0(entries[0].option == 1 ? m_linearSampler : m_pointSampler);
    g_glState.SetColorMask(entries[0].writeMask & 0xF);
    Count(GSPerfCounters::DrawCalls);
    // The indices count from the run's own first vertex, and baseVertexStart moves them to where
    // the stream placed the vertices. baseIndexStart counts 16-bit indices, so it is doubled into
    // the byte offset GL expects.
    glDrawElementsBaseVertex(GL_TRIANGLE_STRIP, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(baseIndexStart) * 2),
                             static_cast<GLint>(baseVertexStart));
}

// The program and the render targets are left to the caller. The mask is opened to all four
// channels because an earlier draw may have narrowed it.
void GSDeviceOGL::SetOpaqueCopyState(const GLDepthStencilState& depthStencil, GSTexture* source, GLuint sampler)
{
    SetDepthStencilState(depthStencil);
    g_glState.SetBlend(false);
    g_glState.SetColorMask(15);
    g_glState.BindTextureUnit(0, NameOf(source));
    g_glState.BindSampler0(sampler);
}

// The program is not bound here: callers must already have made it current and set its uniforms.
void GSDeviceOGL::DrawPointSampledQuad(GSTexture* source, GSTexture* destination, const GLShaderProgram& program,
                                       const GSRectF& destinationRect)
{
    SetRenderTargets(destination, nullptr, nullptr);
    SetOpaqueCopyState(m_copyNoDepth, source, m_pointSampler);
    (void)program;
    // The empty source rectangle gives all four corners the same texture coordinate, so programs
    // drawn this way cannot find their texels from the interpolated coordinate.
    DrawStretchRect(GSRectF{0, 0, 0, 0}, destinationRect, destination->width, destination->height);
}

namespace {

const GLShaderProgram& ConvertEntryOf(const std::vector<GLShaderProgram>& programs, ShaderConvert shader)
{
    // The index table has four slots per shader, and multiplying by 4 picks the first of them:
    // shader number 5 reads slot 20.
    return programs[ShaderConvertVariantIndex[static_cast<uint32_t>(shader) * 4]];
}

} // namespace

// The result is a single row of count pixels at the target's origin. A count of 16 takes the
// CLUT_4 program and every other count takes CLUT_8.
void GSDeviceOGL::WriteClutToTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY,
                                     GSTexture* target, int32_t entryOffset, int32_t count, uint32_t csm)
{
    CommitClear(source, false);
    const GLShaderProgram& p =
        ConvertEntryOf(m_convertPrograms, count == 16 ? ShaderConvert::CLUT_4 : ShaderConvert::CLUT_8);
    p.Use();
    p.Uniform3ui(0, static_cast<uint32_t>(offsetX), static_cast<uint32_t>(offsetY), static_cast<uint32_t>(entryOffset));
    p.Uniform1f(1, scale);
    p.Uniform1ui(2, csm & 1);
    DrawPointSampledQuad(source, target, p, GSRectF{0, 0, static_cast<float>(count), 1});
}

void GSDeviceOGL::ConvertToPaletteIndexTexture(GSTexture* source, float scale, int32_t, int32_t,
                                               uint32_t sourceBufferWidth, uint32_t psm, GSTexture* destination,
                                               uint32_t destinationBufferWidth)
{
    CommitClear(source, false);
    // Bits 1 to 3 of psm decide. Values 0x00, 0x01 and 0x30 have none of them set and take
    // RGBA_TO_8I; 0x02, 0x0A and 0x32 take RGB5A1_TO_8I.
    const GLShaderProgram& p = ConvertEntryOf(
        m_convertPrograms, (psm & 0xE) == 0 ? ShaderConvert::RGBA_TO_8I : ShaderConvert::RGB5A1_TO_8I);
    p.Use();
    p.Uniform1ui(0, sourceBufferWidth);
    p.Uniform1ui(1, destinationBufferWidth);
    p.Uniform1ui(2, psm);
    p.Uniform1f(3, scale);
    DrawPointSampledQuad(source, destination, p,
                         GSRectF{0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)});
}

void GSDeviceOGL::DownsampleTextureFiltered(GSTexture* source, GSTexture* destination, uint32_t factor,
                                            const int32_t clampMin[2], const GSRectF& destinationRect)
{
    CommitClear(source, false);
    const GLShaderProgram& p = ConvertEntryOf(m_convertPrograms, ShaderConvert::DOWNSAMPLE_COPY);
    p.Use();
    p.Uniform2iv(0, clampMin);
    p.Uniform1i(1, static_cast<int32_t>(factor));
    // The square is the number of texels in a block of factor by factor: a factor of 4 passes 16.
    p.Uniform1f(2, static_cast<float>(factor * factor));
    p.Uniform1f(3, ActiveGSConfig.NativeScalingMode >= 3 ? 2.0f : 1.0f);
    DrawPointSampledQuad(source, destination, p, destinationRect);
}

// PlanMerge decides which passes are needed, and RunMergePasses is handed the two lambdas that do
// the drawing: the YUV write-back and the blend of sources[0] over the destination. sources[2] is
// written to by the write-back, although it is passed among the sources.
void GSDeviceOGL::MergeDisplayCircuits(GSTexture* const sources[3], const GSRectF sourceRects[3],
                                       GSTexture* destination, const GSRectF destinationRects[3], uint64_t pmode,
                                       uint64_t extbuf, uint32_t backgroundColor, bool linear)
{
    const MergePasses m = PlanMerge(sources, pmode, extbuf);
    // The write-back: the output so far, as YUV, into the feedback texture.
    const auto writeBack = [&] {
        const GLShaderProgram& yuv = ConvertEntryOf(m_convertPrograms, ShaderConvert::YUV);
        yuv.Use();
        yuv.Uniform2i(0, static_cast<int32_t>(m.emoda), static_cast<int32_t>(m.emodc));
        ConvertRect(destination, GSRectF{0, 0, 1, 1}, sources[2], destinationRects[2],
                    MakeConvertCopyWord(ShaderConvert::YUV), linear);
    };

    // The merge waits for the frame's draws anyway: the last frame's
    // read-back waits for nothing more here.
    ShowPresentedFrame();
    g_glState.SetColorMask(15);
    RunMergePasses(m, sources, sourceRects, destination, destinationRects, backgroundColor, linear, writeBack, [&] {
        const GLShaderProgram& p = m_mergePrograms[m.alphaFromRegister ? 1 : 0];
        if (m.alphaFromRegister) {
            p.Use();
            // Only program 1 is given the background colour. The temporary from ColourFloats lives
            // until the end of this statement, so its data() pointer is valid for the upload but
            // must not be kept.
            p.Uniform4fv(0, ColourFloats(backgroundColor).data());
        }
        // PMODE.AMOD keeps the full colour mask, as the console shows it.
        StretchRectCore(sources[0], sourceRects[0], destination, destinationRects[0], p, true, 15, linear);
    });
}

void GSDeviceOGL::ApplyInterlaceFilter(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                       const GSRectF& destinationRect, uint32_t shader, bool linear,
                                       const float constants[4])
{
    // Numbers above 4 are clamped to the last program, so 7 runs program 4 instead of reading past
    // it.
    const GLShaderProgram& p = m_interlacePrograms[std::min<uint32_t>(shader, 4)];
    p.Use();
    p.Uniform4fv(0, constants);
    StretchRectCore(source, sourceRect, destination, destinationRect, p, false, 15, linear);
}

// The program is built on first use. Without a vertex source the pass is skipped and a later call
// may still build it, while a failed build sets m_fxaaFailed so that it is not tried again on
// every call. In both cases the destination is left unwritten.
void GSDeviceOGL::ApplyFxaaPass(GSTexture* source, GSTexture* destination)
{
    if (!m_fxaaProgram.IsValid()) {
        if (m_fxaaFailed || m_convertVertexSource.empty())
            return;
        if (!CreateFxaaPipeline()) {
            m_fxaaFailed = true;
            return;
        }
    }
    // FXAA samples between texels to soften edges, so this pass needs the linear sampler.
    StretchRectCore(source, GSRectF{0, 0, 1, 1}, destination,
                    GSRectF{0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)},
                    m_fxaaProgram, false, 15, true);
}

// The whole source is stretched over the whole destination with point sampling, which reads each
// texel exactly once when both have the same size.
void GSDeviceOGL::ApplyShadeBoostPass(GSTexture* source, GSTexture* destination, const float parameters[4])
{
    m_shadeBoostProgram.Use();
    m_shadeBoostProgram.Uniform4fv(0, parameters);
    StretchRectCore(source, GSRectF{0, 0, 1, 1}, destination,
                    GSRectF{0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)},
                    m_shadeBoostProgram, false, 15, false);
}

// Runs as an ordinary full-target draw, with the constants given to the program before
// StretchRectCore uses it. It reports success in every case.
bool GSDeviceOGL::ApplyCasPass(GSTexture* source, GSTexture* destination, bool sharpenOnly,
                               const CasConstants& constants)
{
    const GLShaderProgram& p = m_casPrograms[sharpenOnly ? 1 : 0];
    p.Use();
    p.Uniform4uiv(0, constants.const0);
    p.Uniform4uiv(1, constants.const1);
    p.Uniform2iv(2, constants.sourceOffset);
    StretchRectCore(source, GSRectF{0, 0, 1, 1}, destination,
                    GSRectF{0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)}, p,
                    false, 15, false);
    return true;
}

// Copies texels one to one, without scaling. A source that is merely cleared may instead hand its
// clear on, and then no pixels move and no copy is counted.
void GSDeviceOGL::CopyTextureRect(GSTexture* source, GSTexture* destination, const GSRect& r, uint32_t dx,
                                  uint32_t dy)
{
    if (r.IsEmpty())
        return;
    if (destination->IsDepthStencil())
        ReleaseIfHeld(destination);
    const bool full = r.x0 == 0 && r.y0 == 0 && r.x1 == destination->width && r.y1 == destination->height;
    if (source->state == GSTexture::ContentState::Cleared) {
        // When the clear cannot be taken over, it is committed to the source so that the copy
        // below has real pixels to read.
        if (destination->IsRenderTargetOrDepth() && TakeOverClearState(source, destination, full))
            return;
        CommitClear(source, false);
    }
    Count(GSPerfCounters::TextureCopies);
    // The destination is marked Valid at the end, which forgets a pending clear. For a partial
    // copy the clear must therefore be carried out first, or the pixels outside the copied area
    // would keep stale contents. A full copy skips that work.
    if (!full && destination->state == GSTexture::ContentState::Cleared)
        CommitClear(destination, false);
    const GLuint src = NameOf(source), dst = NameOf(destination);
    if (GLAD_GL_VERSION_4_3 || GLAD_GL_ARB_copy_image) {
        glCopyImageSubData(src, GL_TEXTURE_2D, 0, r.x0, r.y0, 0, dst, GL_TEXTURE_2D, 0, static_cast<GLint>(dx),
                           static_cast<GLint>(dy), 0, r.Width(), r.Height(), 1);
    } else if (GLAD_GL_NV_copy_image) {
        glCopyImageSubDataNV(src, GL_TEXTURE_2D, 0, r.x0, r.y0, 0, dst, GL_TEXTURE_2D, 0, static_cast<GLint>(dx),
                             static_cast<GLint>(dy), 0, r.Width(), r.Height(), 1);
    } else {
        // Without an image copy call, the source is attached to the read framebuffer and
        // glCopyTextureSubImage2D reads from there. It names the destination directly, so dst need
        // not be bound.
        const bool depth = source->IsDepthStencil();
        const GLenum attachment = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, src, 0);
        // With a depth source there is no colour attachment to read, so the read buffer is set to
        // none. That setting belongs to the framebuffer object and is put back afterwards for
        // later colour copies.
        glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        glCopyTextureSubImage2D(dst, 0, static_cast<GLint>(dx), static_cast<GLint>(dy), r.x0, r.y0, r.Width(),
                                r.Height());
        if (depth)
            glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Detaching keeps the reused framebuffer from holding on to the source texture after the
        // copy.
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    destination->state = GSTexture::ContentState::Valid;
}

// No render target is bound here, so the window's framebuffer must already be current. The
// destination rectangle is in window pixels.
void GSDeviceOGL::PresentConvertRect(GSTexture* source, const GSRectF& destinationRect, ShaderConvert shader)
{
    CommitClear(source, true);
    m_convertPrograms[ConvertVariantEntry(MakeConvertCopyWord(shader))].Use();
    SetOpaqueCopyState(m_copyNoDepth, source, m_pointSampler);
    // The window's rows run bottom-up: the texture coordinates flip.
    DrawStretchRect(GSRectF{0, 1, 1, 0}, destinationRect, static_cast<int32_t>(window.surfaceWidth),
                    static_cast<int32_t>(window.surfaceHeight));
}

// The destination is asked only for its size, with null meaning the window's surface; the
// framebuffer to draw into must already be bound.
void GSDeviceOGL::PresentTextureRect(GSTexture* source, const GSRectF& sr, GSTexture* destination,
                                     const GSRectF& dr, DisplayShader shader, float shaderTime, bool linear)
{
    CommitClear(source, true);
    const float tw = destination ? static_cast<float>(destination->width) : static_cast<float>(window.surfaceWidth);
    const float th = destination ? static_cast<float>(destination->height) : static_cast<float>(window.surfaceHeight);
    const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
    // The remainder wraps an out-of-range shader number back into the program array.
    const GLShaderProgram& p = m_presentPrograms[static_cast<uint32_t>(shader) % static_cast<uint32_t>(DisplayShader::Count)];
    p.Use();
    const float sourceRect[4] = {sr.x0, sr.y0, sr.x1, sr.y1};
    const float targetRect[4] = {dr.x0, dr.y0, dr.x1, dr.y1};
    // sr is normalised and dr is in pixels, so only the source side is scaled. A rectangle from 0
    // to 0.5 across a source 640 texels wide gives a width of 320.
    const float sourceSize[2] = {sr.Width() * sw, sr.Height() * sh};
    const float targetSize[2] = {dr.Width(), dr.Height()};
    const float targetRes[2] = {tw, th};
    const float rcpTargetRes[2] = {1.0f / tw, 1.0f / th};
    const float sourceRes[2] = {sw, sh};
    const float rcpSourceRes[2] = {1.0f / sw, 1.0f / sh};
    // The program gets the source rectangle unflipped; only the quad's texture coordinates have y0
    // and y1 swapped.
    p.Uniform4fv(0, sourceRect);
    p.Uniform4fv(1, targetRect);
    p.Uniform2fv(2, sourceSize);
    p.Uniform2fv(3, targetSize);
    p.Uniform2fv(4, targetRes);
    p.Uniform2fv(5, rcpTargetRes);
    p.Uniform2fv(6, sourceRes);
    p.Uniform2fv(7, rcpSourceRes);
    p.Uniform1f(8, shaderTime);
    SetOpaqueCopyState(m_copyNoDepth, source, linear ? m_linearSampler : m_pointSampler);
    // The window's rows run bottom-up: the texture coordinates flip.
    DrawStretchRect(GSRectF{sr.x0, sr.y1, sr.x1, sr.y0}, dr, static_cast<int32_t>(tw), static_cast<int32_t>(th));
}
