// The Direct3D 11 device's utility draws: one textured quad per rectangle
// through the convert input layout, for copies, merges, interlace filters,
// post effects, presentation, palettes and batches of stretched rectangles.
#include "GSDevice11.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPerfCounters.h"
#include "HlslMacroList.h"
#include "Renderers/Common/GSQuadStrip.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds the device-wide counters. A stretch, a presentation quad and a batched group each add one
// copy, however many rectangles the group holds.
void Count(GSPerfCounters::Counter c) { GSDevicePerfCounters().Add(c, 1); }

} // namespace

// Puts one quad in the vertex ring and binds what a strip draw needs; the pixel stage is left to
// the caller. The upload comes first, so on false none of these bindings have changed and the
// caller has to skip its draw. On success the quad is drawn as four vertices from vertexStart.
bool GSDevice11::BindQuad(const GSRectF& sourceRect, const GSRectF& destinationRect, float width, float height,
                          ID3D11InputLayout* layout, ID3D11VertexShader* vertexShader)
{
    QuadVertex quad[4];
    BuildQuad(sourceRect, destinationRect, width, height, quad);
    if (!UploadVertices(quad, sizeof(QuadVertex), 4)) {
        GSErrorPrintf("D3D11: Failed to map the vertex buffer.");
        return false;
    }
    SetVertexBuffer(m_vertexRing.get(), sizeof(QuadVertex));
    SetInputLayout(layout);
    SetTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    SetVertexShader(vertexShader, nullptr);
    return true;
}

// The common path of the single-rectangle draws other than presentation. Source coordinates are
// fractions of the texture (0 to 1 covers it all), while the destination rectangle is in target
// pixels. A null shader constant buffer or blend state is passed on as it is, for shaders that
// read no constants and draws that don't blend.
void GSDevice11::StretchRectCore(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                 const GSRectF& destinationRect, ID3D11PixelShader* shader, ID3D11Buffer* constants,
                                 ID3D11BlendState* blend, bool linear)
{
    Count(GSPerfCounters::TextureCopies);
    // A clear still owed to the source has to land before the quad samples it, or the draw would
    // read the old contents.
    ApplyPendingClear(source);
    // With no destination, the quad goes to whatever target is already bound and is scaled to the
    // window surface. The caller must have bound that target beforehand.
    int32_t width = static_cast<int32_t>(window.surfaceWidth), height = static_cast<int32_t>(window.surfaceHeight);
    bool depthTarget = false;
    if (destination) {
        width = destination->width;
        height = destination->height;
        depthTarget = destination->IsDepthStencil();
        // A depth destination takes the depth slot with no colour target, so the shader's output
        // has to be depth. The matching depth state is entry 1 below; colour targets use entry 0.
        if (depthTarget)
            BindRenderTargets(nullptr, nullptr, destination);
        else
            BindRenderTargets(destination, nullptr, nullptr);
    }
    SetDepthStencilState(m_convert.depthStencil[depthTarget ? 1 : 0].get(), 0);
    SetBlendState(blend, 0);

    if (!BindQuad(sourceRect, destinationRect, static_cast<float>(width), static_cast<float>(height),
                  m_convert.layout.get(), m_convert.vs.get()))
        return;
    SetPixelResource(0, source);
    SetPixelSampler(linear ? m_convert.linear.get() : m_convert.point.get());
    SetPixelShader(shader, constants);
    // Must stay after the resource, sampler and shader calls and before Draw, so that the draw
    // runs with this quad's pixel state.
    SendPendingPixelState();
    m_context->Draw(4, vertexStart);
}

// The block is untyped, so its size is the caller's duty: each one in this file is 32 bytes,
// padded by hand into two 16-byte rows. They all share this one buffer, so a block has to be
// written before the draw that reads it and lasts only until the next caller overwrites it.
void GSDevice11::UpdateMiscConstants(const void* block)
{
    m_merge.constants.Update(m_context.get(), block);
}

// PlanMerge decides which passes are needed from the sources and registers, and RunMergePasses
// runs them, calling back here for the two that need Direct3D work: the feedback write-back and
// the blend of circuit 0. sources[2] is written to by the write-back, not just read.
void GSDevice11::MergeDisplayCircuits(GSTexture* const sources[3], const GSRectF sourceRects[3],
                                      GSTexture* destination, const GSRectF destinationRects[3], uint64_t pmode,
                                      uint64_t extbuf, uint32_t backgroundColor, bool linear)
{
    const MergePasses m = PlanMerge(sources, pmode, extbuf);
    // The write-back: the output so far, as YUV, into the feedback texture.
    const auto writeBack = [&] {
        StretchRectCore(destination, GSRectF{0, 0, 1, 1}, sources[2], destinationRects[2],
                        ConvertShaderFor(MakeConvertCopyWord(ShaderConvert::YUV)), m_merge.constants.buffer.get(),
                        nullptr, linear);
    };

    // Both callbacks read this one block, so a single upload before the passes serves them. When
    // neither will run, the shared buffer is left alone.
    if (m.writeBackAfter0 || m.writeBackAfter1 || m.blendCircuit0) {
        struct {
            std::array<float, 4> background;
            uint32_t emoda, emodc, pad[2];
        } block = {ColourFloats(backgroundColor), m.emoda, m.emodc, {0, 0}};
        UpdateMiscConstants(&block);
    }
    // Circuit 0 is blended over what the output already holds, so it depends on the passes run
    // before it. The plan's alphaFromRegister picks the second of the two merge shaders.
    RunMergePasses(m, sources, sourceRects, destination, destinationRects, backgroundColor, linear, writeBack, [&] {
        StretchRectCore(sources[0], sourceRects[0], destination, destinationRects[0],
                        m_merge.ps[m.alphaFromRegister ? 1 : 0].get(), m_merge.constants.buffer.get(),
                        m_merge.blend.get(), linear);
    });
}

// Takes exactly four floats of constants. A shader number above 4 is clamped to 4, so 7 runs the
// same filter as 4 instead of indexing past the array.
void GSDevice11::ApplyInterlaceFilter(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                      const GSRectF& destinationRect, uint32_t shader, bool linear,
                                      const float constants[4])
{
    m_interlace.constants.Update(m_context.get(), constants);
    StretchRectCore(source, sourceRect, destination, destinationRect,
                    m_interlace.ps[std::min<uint32_t>(shader, 4)].get(), m_interlace.constants.buffer.get(), nullptr,
                    linear);
}

// Builds the shader on first use and keeps it. While there is no shader the pass returns without
// drawing and without telling the caller, so the destination keeps its former contents.
void GSDevice11::ApplyFxaaPass(GSTexture* source, GSTexture* destination)
{
    if (!m_fxaa) {
        // A missing text is given up at once; a failed build is tried again
        // at the next pass, a few times per open, so that a shader that
        // never builds does not compile (and dump) at every frame.
        if (m_fxaaFailed)
            return;
        const auto text = GetShaderSource("shaders/common/fxaa.fx");
        if (!text) {
            GSErrorPrintf("D3D11: FXAA shader is missing");
            m_fxaaFailed = true;
            return;
        }
        HlslMacroList macros;
        macros.AddMacro("FXAA_HLSL", "1");
        m_fxaa = CompilePixelShader(*text, macros.GetMacroArray(), "main");
        if (!m_fxaa) {
            // Only failed builds are counted. Once the count reaches kFxaaBuildAttempts the flag
            // is set, and later passes return before they load the text.
            if (++m_fxaaBuildFailures >= kFxaaBuildAttempts)
                m_fxaaFailed = true;
            return;
        }
    }
    const GSRectF target = {0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)};
    StretchRectCore(source, GSRectF{0, 0, 1, 1}, destination, target, m_fxaa.get(), nullptr, nullptr, true);
}

// Source and destination are both covered in full; with point sampling, equal sizes give one
// source texel per output pixel.
void GSDevice11::ApplyShadeBoostPass(GSTexture* source, GSTexture* destination, const float parameters[4])
{
    m_shadeBoost.constants.Update(m_context.get(), parameters);
    const GSRectF target = {0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)};
    StretchRectCore(source, GSRectF{0, 0, 1, 1}, destination, target, m_shadeBoost.ps.get(),
                    m_shadeBoost.constants.buffer.get(), nullptr, false);
}

bool GSDevice11::ApplyCasPass(GSTexture* source, GSTexture* destination, bool sharpenOnly,
                              const CasConstants& constants)
{
    // Guards the memcpy below: if CasConstants grows beyond 48 bytes the build stops instead of
    // the copy overrunning the block.
    static_assert(sizeof(CasConstants) <= 48);
    // Zero-filled, so any bytes past the end of CasConstants reach the shader as zeros.
    // UpdateSubresource with a null box copies the buffer's whole width, which is why a padded
    // block is passed and not the structure itself.
    uint8_t block[48] = {};
    std::memcpy(block, &constants, sizeof(constants));
    m_context->UpdateSubresource(m_cas.constants.get(), 0, nullptr, block, 0, 0);
    const GSRectF target = {0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)};
    StretchRectCore(source, GSRectF{0, 0, 1, 1}, destination, target,
                    sharpenOnly ? m_cas.sharpen.get() : m_cas.upscale.get(), m_cas.constants.get(), nullptr, false);
    return true;
}

// Passes a null destination, so the quad lands on the target already bound, measured against the
// window surface.
void GSDevice11::PresentConvertRect(GSTexture* source, const GSRectF& destinationRect, ShaderConvert shader)
{
    PresentQuad(source, GSRectF{0, 0, 1, 1}, nullptr, destinationRect, ConvertShaderFor(MakeConvertCopyWord(shader)),
                0.0f, false);
}

void GSDevice11::PresentTextureRect(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                    const GSRectF& destinationRect, DisplayShader shader, float shaderTime,
                                    bool linear)
{
    // A value at or past Count falls back to the last display shader, which keeps the index inside
    // the array.
    const uint32_t index = std::min<uint32_t>(static_cast<uint32_t>(shader), static_cast<uint32_t>(DisplayShader::Count) - 1);
    PresentQuad(source, sourceRect, destination, destinationRect, m_present.ps[index].get(), shaderTime, linear);
}

// Like StretchRectCore, but for colour targets only, never blended, and with a constant block of
// its own that describes the rectangles and sizes. Source, window and destination sizes must be
// non-zero, since their reciprocals go into the block.
void GSDevice11::PresentQuad(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                             const GSRectF& destinationRect, ID3D11PixelShader* pixelShader, float shaderTime,
                             bool linear)
{
    Count(GSPerfCounters::TextureCopies);
    ApplyPendingClear(source);
    float width = static_cast<float>(window.surfaceWidth), height = static_cast<float>(window.surfaceHeight);
    if (destination) {
        BindRenderTargets(destination, nullptr, nullptr);
        width = static_cast<float>(destination->width);
        height = static_cast<float>(destination->height);
    }
    const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
    // Six rows of four floats, whose order is the layout the shaders read: source rectangle,
    // destination rectangle, their sizes in pixels, target size with reciprocals, source size with
    // reciprocals, and the time repeated. A 0 to 1 source rectangle on a 640x448 texture gives 640
    // and 448 at the start of the third row.
    const float block[24] = {
        sourceRect.x0, sourceRect.y0, sourceRect.x1, sourceRect.y1,
        destinationRect.x0, destinationRect.y0, destinationRect.x1, destinationRect.y1,
        (sourceRect.x1 - sourceRect.x0) * sw, (sourceRect.y1 - sourceRect.y0) * sh,
        destinationRect.x1 - destinationRect.x0, destinationRect.y1 - destinationRect.y0,
        width, height, 1.0f / width, 1.0f / height,
        sw, sh, 1.0f / sw, 1.0f / sh,
        shaderTime, shaderTime, shaderTime, shaderTime,
    };
    // Ties the array to the size of the cached copy, so adding a row here without enlarging the
    // buffer's structure fails to compile.
    static_assert(sizeof(block) == sizeof(m_present.constants.cached));
    m_present.constants.Update(m_context.get(), block);

    SetDepthStencilState(m_convert.depthStencil[0].get(), 0);
    SetBlendState(nullptr, 0);
    if (!BindQuad(sourceRect, destinationRect, width, height, m_convert.layout.get(), m_convert.vs.get()))
        return;
    SetPixelResource(0, source);
    SetPixelSampler(linear ? m_convert.linear.get() : m_convert.point.get());
    SetPixelShader(pixelShader, m_present.constants.buffer.get());
    SendPendingPixelState();
    m_context->Draw(4, vertexStart);
}

// Sets once the state that all records share, then cuts the list into runs and draws each as one
// group. Only neighbours are joined: textures A, B, A make three draws, which keeps the records in
// order where their rectangles overlap.
void GSDevice11::DrawStretchRectBatch(const StretchRectBatchEntry* entries, uint32_t count, GSTexture* destination,
                                      ConvertCopyWord word)
{
    if (!entries || !count || !destination)
        return;
    SetInputLayout(m_convert.layout.get());
    SetTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    SetVertexShader(m_convert.vs.get(), nullptr);
    SetPixelShader(ConvertShaderFor(word), nullptr);
    const bool colour = destination->usage & GSTexture::UsageRenderTarget;
    SetDepthStencilState(m_convert.depthStencil[colour ? 0 : 1].get(), 0);
    BindRenderTargets(colour ? destination : nullptr, nullptr, destination->IsDepthStencil() ? destination : nullptr);

    // Runs of records alike in texture, filter and mask, each split where
    // the 16-bit indices relative to its first vertex would wrap.
    uint32_t first = 0;
    // Runs one step past the end so that the last run is flushed too; the i < count test comes
    // first and keeps entries[count] from being read. With textures A, A, B, i = 2 draws two
    // records and moves first to 2, then i = 3 draws the last one.
    for (uint32_t i = 1; i <= count; i++) {
        const bool alike = i < count && entries[i].texture == entries[first].texture &&
                           entries[i].option == entries[first].option &&
                           (entries[i].writeMask & 0xF) == (entries[first].writeMask & 0xF) &&
                           i - first < kMaxBatchRecords;
        if (alike)
            continue;
        DrawStretchRectGroup(entries + first, i - first, destination->width, destination->height);
        first = i;
    }
}

// Relies on the layout, topology, shaders, targets and depth state set by DrawStretchRectBatch.
// Texture, filter and write mask are taken from the first record alone, so the caller must pass
// only records that agree on them.
void GSDevice11::DrawStretchRectGroup(const StretchRectBatchEntry* entries, uint32_t count, int32_t targetWidth,
                                      int32_t targetHeight)
{
    Count(GSPerfCounters::TextureCopies);
    std::vector<QuadVertex> vertices(size_t{count} * 4);
    for (uint32_t k = 0; k < count; k++)
        BuildQuad(entries[k].source, entries[k].destination, static_cast<float>(targetWidth),
                  static_cast<float>(targetHeight), &vertices[size_t{k} * 4]);
    // The quads are joined into one strip by indices, which count from the group's own first
    // vertex; that is what lets them stay 16-bit.
    std::vector<uint16_t> indices(QuadStripIndexCount(count));
    WriteQuadStripIndices(count, indices.data());
    // If either upload fails, this group is dropped and logged, and the batch goes on with the
    // next one.
    if (!UploadVertices(vertices.data(), sizeof(QuadVertex), count * 4) ||
        !UploadIndices(indices.data(), static_cast<uint32_t>(indices.size()))) {
        GSErrorPrintf("D3D11: Failed to map the rings for %u stretched rectangles.", count);
        return;
    }
    SetVertexBuffer(m_vertexRing.get(), sizeof(QuadVertex));
    ApplyPendingClear(entries[0].texture);
    SetPixelResource(0, entries[0].texture);
    SetPixelSampler((entries[0].option & 1) ? m_convert.linear.get() : m_convert.point.get());
    // The low four bits of the write mask select one of 16 blend states. The run test masks the
    // same bits, so records that differ only in higher bits still share a draw.
    SetBlendState(m_convert.blend[entries[0].writeMask & 0xF].get(), 0);
    DrawIndexedPrimitive();
}

// The source rectangle is all zeros, so the texture coordinates tell the shader nothing: it has to
// find its texels from the pixel position and the shared constants. UpdateMiscConstants must
// therefore be called with the matching block just before.
void GSDevice11::DrawPointSampledConvert(GSTexture* source, GSTexture* destination, ShaderConvert shader,
                                         const GSRectF& destinationRect)
{
    StretchRectCore(source, GSRectF{0, 0, 0, 0}, destination, destinationRect,
                    ConvertShaderFor(MakeConvertCopyWord(shader)), m_merge.constants.buffer.get(), nullptr, false);
}

// Draws a palette as a row one pixel high and count pixels wide. A count of 16 takes the CLUT_4
// shader and any other count takes CLUT_8, so 256 fills a 256x1 strip.
void GSDevice11::WriteClutToTexture(GSTexture* source, float scale, int32_t offsetX, int32_t offsetY,
                                    GSTexture* target, int32_t entryOffset, int32_t count, uint32_t csm)
{
    // pad0 fills out the first 16-byte row, so the four integers start at offset 16. Only the
    // lowest bit of csm is passed on.
    struct {
        float scale;
        uint32_t pad0[3];
        int32_t offsetX, offsetY, entryOffset, csm;
    } block = {scale, {0, 0, 0}, offsetX, offsetY, entryOffset, static_cast<int32_t>(csm & 1)};
    UpdateMiscConstants(&block);
    DrawPointSampledConvert(source, target, count == 16 ? ShaderConvert::CLUT_4 : ShaderConvert::CLUT_8,
                            GSRectF{0, 0, static_cast<float>(count), 1});
}

// The two unnamed offsets are ignored. The quad covers the whole destination, and the shader gets
// both buffer widths and the format through the constants.
void GSDevice11::ConvertToPaletteIndexTexture(GSTexture* source, float scale, int32_t, int32_t,
                                              uint32_t sourceBufferWidth, uint32_t destinationPsm,
                                              GSTexture* destination, uint32_t destinationBufferWidth)
{
    struct {
        float scale;
        uint32_t pad0[3];
        uint32_t first, second, psm, pad1;
    } block = {scale, {0, 0, 0}, sourceBufferWidth, destinationBufferWidth, destinationPsm, 0};
    UpdateMiscConstants(&block);
    // Tests bits 1 to 3 of the format: 0x02 and 0x0A leave a non-zero value and take the RGB5A1
    // shader, while 0x00 and 0x01 leave zero and take the RGBA one.
    const ShaderConvert shader = (destinationPsm & 0xE) ? ShaderConvert::RGB5A1_TO_8I : ShaderConvert::RGBA_TO_8I;
    DrawPointSampledConvert(source, destination, shader,
                            GSRectF{0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height)});
}

// Only destinationRect is drawn. area is the number of source texels in one factor by factor
// block, so a factor of 4 gives 16.0, and weight doubles to 2.0 from NativeScalingMode 3 up.
// clampMin has to start the second 16-byte row, hence the two words of padding before it.
void GSDevice11::DownsampleTextureFiltered(GSTexture* source, GSTexture* destination, uint32_t factor,
                                           const int32_t clampMin[2], const GSRectF& destinationRect)
{
    struct {
        float area, weight;
        uint32_t pad0[2];
        int32_t clampMin[2];
        uint32_t factor, pad1;
    } block = {static_cast<float>(factor * factor),
               ActiveGSConfig.NativeScalingMode >= 3 ? 2.0f : 1.0f,
               {0, 0},
               {clampMin[0], clampMin[1]},
               factor,
               0};
    UpdateMiscConstants(&block);
    DrawPointSampledConvert(source, destination, ShaderConvert::DOWNSAMPLE_COPY, destinationRect);
}
