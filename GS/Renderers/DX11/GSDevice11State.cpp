// The Direct3D 11 device's recorded context state: every binding compares
// with what was last sent and goes out only when it changed; target binding,
// pending clears, the indexed draw helpers and the plain copies.
#include "GSDevice11.h"
#include "GSDevice11Ring.h"

#include "GSPerfCounters.h"
#include "Renderers/Common/HWDrawHelpers.h"
#include "Renderers/Common/ShaderConvertVariant.h"

#include <cstring>
#include <vector>

namespace {

void Count(GSPerfCounters::Counter c) { GSDevicePerfCounters().Add(c, 1); }

// The cast relies on each texture given to this device being a GSTexture11. Null gives a null
// view, which empties a slot.
ID3D11ShaderResourceView* ViewOf(GSTexture* texture)
{
    return texture ? static_cast<GSTexture11*>(texture)->ShaderResourceView() : nullptr;
}

} // namespace

// Only records the binding; SendPendingPixelState sends it with the next draw. The texture is kept
// beside its view so that UnbindAliasedShaderResources can find it by identity. A slot out of
// range is ignored.
void GSDevice11::SetPixelResource(uint32_t slot, GSTexture* texture)
{
    if (slot >= kPixelResourceSlots)
        return;
    m_state.pendingResources[slot] = ViewOf(texture);
    m_state.pendingTextures[slot] = texture;
}

// Must run once before each draw: it sends the resources and the sampler recorded since the last
// one, and it also counts the draw call.
void GSDevice11::SendPendingPixelState()
{
    Count(GSPerfCounters::DrawCalls);
    // One changed slot resends the whole array in a single call.
    if (std::memcmp(m_state.pendingResources, m_state.boundResources, sizeof(m_state.boundResources)) != 0) {
        m_context->PSSetShaderResources(0, kPixelResourceSlots, m_state.pendingResources);
        std::memcpy(m_state.boundResources, m_state.pendingResources, sizeof(m_state.boundResources));
    }
    if (m_state.pendingSampler != m_state.boundSampler) {
        m_context->PSSetSamplers(0, 1, &m_state.pendingSampler);
        m_state.boundSampler = m_state.pendingSampler;
    }
}

// Null is a valid layout here: shaders that fetch their own vertices have none.
void GSDevice11::SetInputLayout(ID3D11InputLayout* layout)
{
    if (m_state.layout != layout) {
        m_state.layout = layout;
        m_context->IASetInputLayout(layout);
    }
}

void GSDevice11::SetRasterizer(ID3D11RasterizerState* state)
{
    if (m_state.rasterizer != state) {
        m_state.rasterizer = state;
        m_context->RSSetState(state);
    }
}

void GSDevice11::SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    if (m_state.topology != topology) {
        m_state.topology = topology;
        m_context->IASetPrimitiveTopology(topology);
    }
}

// The stride belongs to the comparison because the same ring can hold vertices of different sizes.
// The offset stays 0; draws reach their data through vertexStart, counted in whole vertices.
void GSDevice11::SetVertexBuffer(ID3D11Buffer* buffer, UINT stride)
{
    if (m_state.vertexBuffer != buffer || m_state.vertexStride != stride) {
        m_state.vertexBuffer = buffer;
        m_state.vertexStride = stride;
        const UINT offset = 0;
        m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    }
}

// Indices are 16-bit and the buffer is bound from its start, so draws must add indexStart.
void GSDevice11::SetIndexBuffer(ID3D11Buffer* buffer)
{
    if (m_state.indexBuffer != buffer) {
        m_state.indexBuffer = buffer;
        m_context->IASetIndexBuffer(buffer, DXGI_FORMAT_R16_UINT, 0);
    }
}

// Constant slot 0 belongs to this method and slot 1 to SetVertexPushConstants. Shader and buffer
// are compared apart, so a new shader with the same constants costs one call.
void GSDevice11::SetVertexShader(ID3D11VertexShader* shader, ID3D11Buffer* constants)
{
    if (m_state.vs != shader) {
        m_state.vs = shader;
        m_context->VSSetShader(shader, nullptr, 0);
    }
    if (m_state.vsConstants[0] != constants) {
        m_state.vsConstants[0] = constants;
        m_context->VSSetConstantBuffers(0, 1, &constants);
    }
}

void GSDevice11::SetPixelShader(ID3D11PixelShader* shader, ID3D11Buffer* constants)
{
    if (m_state.ps != shader) {
        m_state.ps = shader;
        m_context->PSSetShader(shader, nullptr, 0);
    }
    if (m_state.psConstants != constants) {
        m_state.psConstants = constants;
        m_context->PSSetConstantBuffers(0, 1, &constants);
    }
}

// The reference is part of the state sent, so the same state object with another reference must go
// out again.
void GSDevice11::SetDepthStencilState(ID3D11DepthStencilState* state, uint8_t reference)
{
    if (m_state.depthStencil != state || m_state.stencilReference != reference) {
        m_state.depthStencil = state;
        m_state.stencilReference = reference;
        m_context->OMSetDepthStencilState(state, reference);
    }
}

void GSDevice11::SetBlendState(ID3D11BlendState* state, uint8_t constant)
{
    // A non-zero recorded constant holds a factor the next state must reset.
    if (m_state.blend != state || m_state.blendConstant != constant) {
        m_state.blend = state;
        m_state.blendConstant = constant;
        // 128 stands for 1.0: 64 gives 0.5 and 255 about 1.99.
        const float factor = static_cast<float>(constant) / 128.0f;
        const float factors[4] = {factor, factor, factor, factor};
        m_context->OMSetBlendState(state, factors, 0xFFFFFFFFu);
    }
}

// Records the size of a viewport at the origin. DrawIndexedRange relies on this record to restore
// the viewport after a spanned draw.
void GSDevice11::SetViewport(int32_t width, int32_t height)
{
    if (m_state.viewportWidth != width || m_state.viewportHeight != height) {
        m_state.viewportWidth = width;
        m_state.viewportHeight = height;
        ApplyViewport(0, 0, width, height);
    }
}

// Sends without recording. A caller that uses it for anything but the recorded size must put that
// size back, or SetViewport will skip a change that is needed.
void GSDevice11::ApplyViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const D3D11_VIEWPORT viewport = {static_cast<float>(x),     static_cast<float>(y), static_cast<float>(width),
                                     static_cast<float>(height), 0.0f,                  1.0f};
    m_context->RSSetViewports(1, &viewport);
}

// x1 and y1 lie just past the last pixel, as in D3D11_RECT, so {0, 0, width, height} covers a
// whole target.
void GSDevice11::SetScissor(const GSRect& scissor)
{
    if (m_state.scissor != scissor) {
        m_state.scissor = scissor;
        const D3D11_RECT rect = {scissor.x0, scissor.y0, scissor.x1, scissor.y1};
        m_context->RSSetScissorRects(1, &rect);
    }
}

// Fills the four-word block in vertex constant slot 1. Pass force when the buffer may not hold
// what cachedPush says; otherwise equal words are not sent again.
void GSDevice11::SetVertexPushConstants(uint32_t first, uint32_t second, bool force, uint32_t third,
                                        uint32_t fourth)
{
    const uint32_t block[4] = {first, second, third, fourth};
    if (force || std::memcmp(block, m_hw.cachedPush, sizeof(block)) != 0) {
        std::memcpy(m_hw.cachedPush, block, sizeof(block));
        const D3D11_BOX box = {0, 0, 0, sizeof(block), 1, 1};
        m_context->UpdateSubresource(m_hw.pushConstants.get(), 0, &box, block, 0, 0);
    }
    // The binding is checked apart from the contents, since either can change without the other.
    if (m_state.vsConstants[1] != m_hw.pushConstants.get()) {
        ID3D11Buffer* buffer = m_hw.pushConstants.get();
        m_state.vsConstants[1] = buffer;
        m_context->VSSetConstantBuffers(1, 1, &buffer);
    }
}

// Drops the two textures from the pending pixel resources and sends the result at once, not with
// the next draw. Direct3D does not keep a subresource bound for reading and writing together and
// would clear a slot itself, leaving boundResources wrong. A dropped texture must be set again
// before it can be read.
void GSDevice11::UnbindAliasedShaderResources(GSTexture* first, GSTexture* second)
{
    if (!first && !second)
        return;
    for (uint32_t slot = 0; slot < kPixelResourceSlots; slot++) {
        GSTexture* bound = m_state.pendingTextures[slot];
        if (bound && (bound == first || bound == second)) {
            m_state.pendingResources[slot] = nullptr;
            m_state.pendingTextures[slot] = nullptr;
        }
    }
    // The context must not read a texture it is about to draw into.
    if (std::memcmp(m_state.pendingResources, m_state.boundResources, sizeof(m_state.boundResources)) != 0) {
        m_context->PSSetShaderResources(0, kPixelResourceSlots, m_state.pendingResources);
        std::memcpy(m_state.boundResources, m_state.pendingResources, sizeof(m_state.boundResources));
    }
}

// Brings a target's contents in line with its state before it is used. Dirty contents are
// discarded and a recorded clear is carried out. Null, other kinds of texture and targets already
// Valid return at once.
void GSDevice11::ApplyPendingClear(GSTexture* texture)
{
    if (!texture || !texture->IsRenderTargetOrDepth() || texture->state == GSTexture::ContentState::Valid)
        return;
    auto* t = static_cast<GSTexture11*>(texture);
    if (texture->state == GSTexture::ContentState::Dirty) {
        ID3D11View* view = texture->IsDepthStencil() ? static_cast<ID3D11View*>(t->DepthStencilView())
                                                     : static_cast<ID3D11View*>(t->RenderTargetView());
        if (view)
            m_context->DiscardView(view);
        // Words of the texture's last use must not own the new float.
        if (DepthWordsOf(texture, false)) {
            // One word per pixel, with the row length passed in words. The cast makes the product
            // 64-bit on 64-bit builds, so large sizes do not wrap.
            const std::vector<uint32_t> zero(static_cast<size_t>(texture->width) * texture->height, 0u);
            WriteDepthWords(texture, {0, 0, texture->width, texture->height}, zero.data(),
                            static_cast<uint32_t>(texture->width));
        }
    } else if (texture->IsDepthStencil()) {
        // Only depth is cleared: with D3D11_CLEAR_DEPTH alone, the final 0 is not used and the
        // stencil keeps its bits.
        if (ID3D11DepthStencilView* view = t->DepthStencilView())
            m_context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, texture->clearDepth, 0);
        // The words take the clear's own word, which the float may round.
        if (DepthWordsOf(texture, true)) {
            // A 32-bit float has 24 significant bits, so a word such as 0x01000001, which needs
            // 25, has no exact float.
            const std::vector<uint32_t> words(static_cast<size_t>(texture->width) * texture->height,
                                              texture->clearDepthWord);
            WriteDepthWords(texture, {0, 0, texture->width, texture->height}, words.data(),
                            static_cast<uint32_t>(texture->width));
        }
    } else if (ID3D11RenderTargetView* view = t->RenderTargetView()) {
        // A DepthColor target holds its clear as a float.
        if (texture->format == GSTexture::PixelFormat::DepthColor) {
            const float colour[4] = {texture->clearDepth, 0.0f, 0.0f, 0.0f};
            m_context->ClearRenderTargetView(view, colour);
        } else {
            m_context->ClearRenderTargetView(view, ColourFloats(texture->clearColor).data());
        }
    }
    // Without this the next bind would clear again and wipe what had been drawn.
    texture->state = GSTexture::ContentState::Valid;
}

// Binds colour, depth and unordered access targets as one pass. The order is fixed: pending
// clears, comparison with the record, removal of targets from the pixel resources, the binding
// itself, then viewport and scissor.
void GSDevice11::BindRenderTargets(GSTexture* rt, GSTexture* rt2, GSTexture* ds, GSTexture* rovColour,
                                   GSTexture* rovDepth, const GSRect* scissor, ID3D11DepthStencilView* readOnlyDepth,
                                   GSTexture* depthWords)
{
    // Without rt or rt2 the unordered views start at u0. The null texture fills u0 so that
    // rovDepth lands at u1, the register it also gets when rt takes slot 0.
    if (rovDepth && !rt && !rovColour)
        rovColour = m_nullTexture;

    // Each target's pending clear goes out before its view is bound.
    auto cleared = [this](GSTexture* t) {
        ApplyPendingClear(t);
        return static_cast<GSTexture11*>(t);
    };
    ID3D11RenderTargetView* const colour = rt ? cleared(rt)->RenderTargetView() : nullptr;
    ID3D11RenderTargetView* const colour2 = rt2 ? cleared(rt2)->RenderTargetView() : nullptr;
    ID3D11DepthStencilView* depth = nullptr;
    if (ds) {
        GSTexture11* const depthTexture = cleared(ds);
        // A read-only view lets the same depth be tested and sampled in one pass, which is why the
        // unbinding below passes over it.
        depth = readOnlyDepth ? readOnlyDepth : depthTexture->DepthStencilView();
        if (!rt2)
            ReleaseIfHeld(ds);
    }
    ID3D11UnorderedAccessView* const uavColour = rovColour ? cleared(rovColour)->UnorderedAccessView() : nullptr;
    ID3D11UnorderedAccessView* const uavDepth = rovDepth ? cleared(rovDepth)->UnorderedAccessView() : nullptr;

    // The Z_32 words go at u2, past the two colour targets.
    ID3D11UnorderedAccessView* const uavWords =
        depthWords && !uavColour && !uavDepth ? static_cast<GSTexture11*>(depthWords)->UnorderedAccessView() : nullptr;
    // Must be read before the record is overwritten, as it decides below which bind call is used.
    const bool hadUavs = m_state.rovColour || m_state.rovDepth || m_state.depthWords;
    const bool changed = m_state.colour.get() != colour || m_state.colour2.get() != colour2 ||
                         m_state.depth.get() != depth || m_state.rovColour.get() != uavColour ||
                         m_state.rovDepth.get() != uavDepth || m_state.depthWords.get() != uavWords;
    if (changed) {
        Count(GSPerfCounters::RenderPasses);
        // The record holds references, so a bound view stays alive and its address cannot return
        // as a different view that would compare equal.
        m_state.colour = ComRef<ID3D11RenderTargetView>::share(colour);
        m_state.colour2 = ComRef<ID3D11RenderTargetView>::share(colour2);
        m_state.depth = ComRef<ID3D11DepthStencilView>::share(depth);
        m_state.rovColour = ComRef<ID3D11UnorderedAccessView>::share(uavColour);
        m_state.rovDepth = ComRef<ID3D11UnorderedAccessView>::share(uavDepth);
        m_state.depthWords = ComRef<ID3D11UnorderedAccessView>::share(uavWords);
        m_state.colourTexture = rt;
        m_state.colour2Texture = rt2;
        m_state.depthTexture = ds;
        m_state.rovColourTexture = rovColour;
        m_state.rovDepthTexture = rovDepth;
        m_state.readOnlyDepth = readOnlyDepth != nullptr;
    }

    // Runs even when the targets are unchanged, because SetPixelResource may have named one of
    // them since. It comes before the bind so that no target is still bound for reading.
    UnbindAliasedShaderResources(m_state.colourTexture, m_state.readOnlyDepth ? nullptr : m_state.depthTexture);
    UnbindAliasedShaderResources(m_state.colour2Texture, nullptr);
    UnbindAliasedShaderResources(m_state.rovColourTexture, m_state.rovDepthTexture);

    if (changed) {
        // Counts slots, not targets: rt2 without rt gives 2, with a null view in slot 0.
        const UINT count = rt2 ? 2 : (rt ? 1 : 0);
        ID3D11RenderTargetView* views[2] = {colour, colour2};
        const bool hasUavs = uavColour || uavDepth;
        if (uavWords) {
            ID3D11UnorderedAccessView* words[1] = {uavWords};
            // Unordered views share their numbering with colour targets and must start past them;
            // 2 holds for each possible count.
            m_context->OMSetRenderTargetsAndUnorderedAccessViews(count, views, depth, 2, 1, words, nullptr);
        } else if (!hadUavs && !hasUavs) {
            m_context->OMSetRenderTargets(count, views, depth);
        } else {
            // A pass that had unordered views and now has none also comes here, with uavCount 0.
            ID3D11UnorderedAccessView* uavs[2];
            UINT uavCount = 0;
            if (uavColour)
                uavs[uavCount++] = uavColour;
            if (uavDepth)
                uavs[uavCount++] = uavDepth;
            // The views follow the colour targets. With rt and rovDepth, count is 1 and the depth
            // goes to u1; with rovColour and rovDepth alone they take u0 and u1.
            m_context->OMSetRenderTargetsAndUnorderedAccessViews(count, views, depth, count, uavCount, uavs, nullptr);
        }
    }

    // The first target present gives the size. The null texture is passed over, since its size
    // says nothing about the frame. With no target at all, viewport and scissor stay as they were.
    GSTexture* sized = rt ? rt : rt2 ? rt2 : ds;
    if (!sized)
        sized = rovColour && rovColour != m_nullTexture ? rovColour : rovDepth;
    if (!sized)
        return;
    SetViewport(sized->width, sized->height);
    SetScissor(scissor ? *scissor : GSRect{0, 0, sized->width, sized->height});
}

// Draws all that the last UploadVertices and UploadIndices placed. The indices count from the
// first uploaded vertex, so vertexStart goes in as the base.
void GSDevice11::DrawIndexedPrimitive()
{
    SendPendingPixelState();
    m_context->DrawIndexed(indexCount, indexStart, static_cast<INT>(vertexStart));
}

// Draws count indices from offset, which is relative to the last index upload. Mode 0 uses the
// input assembler; in the others the vertex shader expands the primitives, and mode 5 also reads
// the indices itself, making 7 vertices of each index.
void GSDevice11::DrawIndexedRange(const HWDrawSetup& config, uint32_t offset, uint32_t count)
{
    const uint32_t mode = config.vs.expand;
    if (mode == 0) {
        // Called here only for mode 0. DrawIndexedExpanded calls it itself, so doing it above the
        // branch would count those draws twice. For a triangle list, offset 300 makes the
        // numbering below start at 100.
        SendPendingPixelState();
        // The pixel stage numbers its triangles (and, for primitive ids, its
        // primitives) from this call's first.
        if (config.ps.zexact || HWDrawHelpers::TracksPrimitiveIds(config))
            SetVertexPushConstants(depthPlaneStart, offset / 3, false, 0,
                                   offset / VerticesPerPrimitive(config.topology));
        if (config.viewport_span > 1 && config.SpanTarget()) {
            const GSTexture* t = config.SpanTarget();
            // This viewport goes straight to the context and leaves the recorded size alone, so
            // the restore after the draw has the right values.
            const SpannedViewport v(t->width, t->height, config.viewport_span);
            ApplyViewport(v.x, v.y, v.width, v.height);
        }
        m_context->DrawIndexed(count, offset + indexStart, static_cast<INT>(vertexStart));
        // The recorded state keeps the target's viewport.
        if (config.viewport_span > 1 && config.SpanTarget())
            ApplyViewport(0, 0, m_state.viewportWidth, m_state.viewportHeight);
    } else if (mode == 5) {
        DrawIndexedExpanded(config, offset, count, true, 7);
    } else {
        DrawIndexedExpanded(config, offset, count, false, 1);
    }
}

void GSDevice11::DrawIndexedExpanded(const HWDrawSetup& config, uint32_t offset, uint32_t count, bool vertexIndexMode,
                                     uint32_t perIndex)
{
    SendPendingPixelState();
    if (vertexIndexMode) {
        // The vertex shader reads the indices (t5) and vertices itself.
        // AA1 triangles with depth planes find theirs by the last two.
        SetVertexPushConstants(vertexStart, indexStart + offset, false, depthPlaneStart, offset / 3);
        // No index buffer takes part, so the vertex number runs from 0 and the start of the range
        // travels in the constants. Three indices at 7 each give 21 vertices.
        m_context->Draw(count * perIndex, 0);
    } else {
        // Lines walked with their depth find their records by the third.
        SetVertexPushConstants(vertexStart, 0, false, depthPlaneStart, offset / VerticesPerPrimitive(config.topology));
        // The base vertex is 0 because Direct3D 11 leaves it out of SV_VertexID; the shader gets
        // vertexStart from the constants instead.
        m_context->DrawIndexed(count, offset + indexStart, 0);
    }
}

// On failure vertexStart and vertexCount keep their old values, so the caller must not draw.
// WriteRing advances m_vertexPosition in bytes and rounds up to the new stride: position 100 with
// stride 32 starts at vertex 4, byte 128. The ring is not bound here; SetVertexBuffer does that.
bool GSDevice11::UploadVertices(const void* vertices, uint32_t stride, uint32_t count)
{
    uint32_t start = 0;
    if (!WriteRing(m_context.get(), m_vertexRing.get(), &m_vertexPosition, kVertexBufferSize, vertices, stride, count,
                   &start))
        return false;
    vertexStart = start;
    vertexCount = count;
    return true;
}

bool GSDevice11::UploadIndices(const uint16_t* indices, uint32_t count)
{
    if (count > kIndexBufferIndices)
        return false;
    // This ring's position counts indices.
    uint32_t position = m_indexPosition * sizeof(uint16_t), start = 0;
    if (!WriteRing(m_context.get(), m_indexRing.get(), &position, kIndexBufferSize, indices, sizeof(uint16_t), count,
                   &start))
        return false;
    indexStart = start;
    indexCount = count;
    m_indexPosition = position / sizeof(uint16_t);
    // Starting over in the ring keeps the same buffer object, so repeated uploads send no new
    // binding.
    SetIndexBuffer(m_indexRing.get());
    return true;
}

// The low byte of the word is the shader and bits 16 and 17 its variant; the mask in bits 8 to 15
// is left to StretchRectConvert. Null comes back when the number found is not below the size of
// m_convert.ps.
ID3D11PixelShader* GSDevice11::ConvertShaderFor(ConvertCopyWord word) const
{
    const uint32_t shader = word & 0xFF;
    const uint32_t variant = (word >> 16) & 3;
    uint32_t entry = kNoConvertVariant;
    if ((shader == static_cast<uint32_t>(ShaderConvert::COPY) ||
         shader == static_cast<uint32_t>(ShaderConvert::RTA_CORRECTION)) &&
        variant == 0) {
        // The all-channels variant: the mask acts through the blend state.
        entry = (shader == 0 ? kConvertVariantFirstCopy : kConvertVariantFirstRtaCorrection) + 15;
    } else if (shader < 31) {
        // Four entries per shader: shader 5 with variant 2 reads entry 22.
        entry = ShaderConvertVariantIndex[shader * 4 + variant];
    }
    return entry < m_convert.ps.size() ? m_convert.ps[entry].get() : nullptr;
}

void GSDevice11::StretchRectConvert(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                    const GSRectF& destinationRect, ConvertCopyWord word, bool linear)
{
    const uint32_t mask = (word >> 8) & 0xFF;
    // Blend states exist for the sixteen masks of four channels; a larger mask gives null. Word
    // 0x0F00 is copy with mask 15, so it pairs the all-channels shader with blend state 15.
    ID3D11BlendState* blend = mask < 16 ? m_convert.blend[mask].get() : nullptr;
    linear = linear && !ConvertSamplesPoints(word);
    StretchRectCore(source, sourceRect, destination, destinationRect, ConvertShaderFor(word), nullptr, blend, linear);
}

// Copies a rectangle to (x, y), or hands over a pending clear in place of a copy. A null texture
// or an empty rectangle does nothing.
void GSDevice11::CopyTextureRect(GSTexture* source, GSTexture* destination, const GSRect& rect, uint32_t x, uint32_t y)
{
    if (!source || !destination || rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    if (destination->IsDepthStencil())
        ReleaseIfHeld(destination);
    const bool sameSize = source->width == destination->width && source->height == destination->height;
    // Direct3D 11 copies depth-stencil textures only as a whole, so differing sizes end here with
    // the destination's contents unchanged.
    if (!sameSize && source->IsDepthStencil())
        return;
    const bool whole = source->IsDepthStencil() || rect == GSRect{0, 0, destination->width, destination->height};
    // If the source only has a clear pending, the destination may take over that clear, and then
    // no copy is made or counted. Otherwise the clear must be carried out first, or the copy would
    // read old contents.
    if (source->state != GSTexture::ContentState::Valid) {
        if (destination->IsRenderTargetOrDepth() && source->state == GSTexture::ContentState::Cleared &&
            TakeOverClearState(source, destination, whole))
            return;
        ApplyPendingClear(source);
    }
    Count(GSPerfCounters::TextureCopies);
    // A partial copy leaves other pixels showing. Their pending clear must go out now, because the
    // destination is marked Valid at the end and the clear would be lost. A whole copy overwrites
    // them all and skips it.
    if (destination->state != GSTexture::ContentState::Valid && !whole)
        ApplyPendingClear(destination);
    auto* from = static_cast<GSTexture11*>(source);
    auto* to = static_cast<GSTexture11*>(destination);
    // CopyResource takes no rectangle, so it serves equal sizes only; a depth source uses it
    // whatever rect, x and y say.
    if (sameSize && (source->IsDepthStencil() || (x == 0 && y == 0 && whole))) {
        m_context->CopyResource(to->Texture(), from->Texture());
    } else {
        const D3D11_BOX box = {static_cast<UINT>(rect.x0), static_cast<UINT>(rect.y0), 0,
                               static_cast<UINT>(rect.x1), static_cast<UINT>(rect.y1), 1};
        m_context->CopySubresourceRegion(to->Texture(), 0, x, y, 0, from->Texture(), 0, &box);
    }
    destination->state = GSTexture::ContentState::Valid;
}
