#include "LayerContext.h"

#include "D3D11LayerScript.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

template <typename Layer, typename Interface>
ComRef<Layer> Share(Interface* object)
{
    return ComRef<Layer>::share(static_cast<Layer*>(object));
}

LayerBuffer* AsBuffer(ID3D11Resource* resource)
{
    ComRef<ID3D11Buffer> buffer;
    if (!resource || FAILED(resource->QueryInterface(IID_PPV_ARGS(buffer.put()))))
        return nullptr;
    return static_cast<LayerBuffer*>(buffer.get());
}

LayerTexture* AsTexture(ID3D11Resource* resource)
{
    ComRef<ID3D11Texture2D> texture;
    if (!resource || FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.put()))))
        return nullptr;
    return static_cast<LayerTexture*>(texture.get());
}

GLenum Topology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    switch (topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: return GL_POINTS;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: return GL_LINES;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: return GL_LINE_STRIP;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;
    }
}

} // namespace

LayerContext::LayerContext(LayerDevice* device) : m_device(device)
{
    glCreateVertexArrays(1, &m_vertexArray);
}

LayerContext::~LayerContext()
{
    for (const auto& [key, linked] : m_programs)
        glDeleteProgram(linked.program);
    for (const auto& [key, cached] : m_framebuffers)
        glDeleteFramebuffers(1, &cached.framebuffer);
    glDeleteVertexArrays(1, &m_vertexArray);
}

void LayerContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    m_layout = Share<LayerInputLayout>(layout);
}

void LayerContext::IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                      const UINT* offsets)
{
    for (UINT i = 0; i < count && startSlot + i < kSlots; i++)
        m_vertexBuffers[startSlot + i] = {Share<LayerBuffer>(buffers[i]), strides[i], offsets[i]};
}

void LayerContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    m_topology = Topology(topology);
}

void LayerContext::VSSetShader(ID3D11VertexShader* shader, void* const*, UINT)
{
    m_vs = Share<LayerVertexShader>(shader);
}

void LayerContext::PSSetShader(ID3D11PixelShader* shader, void* const*, UINT)
{
    m_ps = Share<LayerPixelShader>(shader);
}

void LayerContext::VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    for (UINT i = 0; i < count && startSlot + i < kConstantSlots; i++)
        m_vsConstants[startSlot + i] = Share<LayerBuffer>(buffers[i]);
}

void LayerContext::PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    for (UINT i = 0; i < count && startSlot + i < kConstantSlots; i++)
        m_psConstants[startSlot + i] = Share<LayerBuffer>(buffers[i]);
}

void LayerContext::PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views)
{
    for (UINT i = 0; i < count && startSlot + i < kSlots; i++)
        m_psResources[startSlot + i] = Share<LayerShaderResourceView>(views[i]);
}

void LayerContext::PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers)
{
    for (UINT i = 0; i < count && startSlot + i < kSlots; i++)
        m_psSamplers[startSlot + i] = Share<LayerSampler>(samplers[i]);
}

void LayerContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, void*)
{
    m_targets.clear();
    for (UINT i = 0; i < count; i++)
        m_targets.push_back(Share<LayerRenderTargetView>(views[i]));
}

void LayerContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    for (UINT i = 0; i < count; i++) {
        // Under the upper-left clip control the viewport's y counts rows from
        // the top of the target, as D3D11's does.
        glViewportIndexedf(i, viewports[i].TopLeftX, viewports[i].TopLeftY, viewports[i].Width, viewports[i].Height);
        glDepthRangeIndexed(i, viewports[i].MinDepth, viewports[i].MaxDepth);
    }
}

GLuint LayerContext::FramebufferFor(const std::vector<ComRef<LayerRenderTargetView>>& targets)
{
    std::vector<GLuint> key;
    for (const auto& target : targets)
        key.push_back(target ? target->Texture()->Texture() : 0);
    auto [it, inserted] = m_framebuffers.try_emplace(key);
    if (inserted) {
        glCreateFramebuffers(1, &it->second.framebuffer);
        std::vector<GLenum> buffers;
        for (size_t i = 0; i < targets.size(); i++) {
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            buffers.push_back(targets[i] ? attachment : GL_NONE);
            if (!targets[i])
                continue;
            glNamedFramebufferTexture(it->second.framebuffer, attachment, key[i], 0);
            it->second.textures.push_back(ComRef<LayerTexture>::share(targets[i]->Texture()));
        }
        glNamedFramebufferDrawBuffers(it->second.framebuffer, static_cast<GLsizei>(buffers.size()), buffers.data());
    }
    return it->second.framebuffer;
}

void LayerContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4])
{
    if (!view)
        return;
    const GLuint framebuffer = FramebufferFor({Share<LayerRenderTargetView>(view)});
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, colour);
}

GLuint LayerContext::ProgramFor(LayerVertexShader* vs, LayerPixelShader* ps)
{
    const auto key = std::make_pair(vs->Name(), ps ? ps->Name() : 0u);
    auto [it, inserted] = m_programs.try_emplace(key);
    if (inserted) {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs->Name());
        if (ps)
            glAttachShader(program, ps->Name());
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[2048] = {};
            glGetProgramInfoLog(program, sizeof(log), nullptr, log);
            std::fprintf(stderr, "D3D11 layer: program link failed:\n%s\n", log);
            glDeleteProgram(program);
        } else {
            it->second.program = program;
        }
        it->second.vs = ComRef<LayerVertexShader>::share(vs);
        it->second.ps = ComRef<LayerPixelShader>::share(ps);
    }
    return it->second.program;
}

void LayerContext::ApplyState()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FramebufferFor(m_targets));
    glBindVertexArray(m_vertexArray);
    for (GLuint location = 0; location < 16; location++)
        glDisableVertexArrayAttrib(m_vertexArray, location);
    if (m_layout) {
        for (const LayerVertexAttribute& attribute : m_layout->Attributes()) {
            const LayerFormat& format = *attribute.format;
            glEnableVertexArrayAttrib(m_vertexArray, attribute.location);
            if (format.integer)
                glVertexArrayAttribIFormat(m_vertexArray, attribute.location, format.components, format.type,
                                           attribute.offset);
            else
                glVertexArrayAttribFormat(m_vertexArray, attribute.location, format.components, format.type,
                                          format.normalized ? GL_TRUE : GL_FALSE, attribute.offset);
            glVertexArrayAttribBinding(m_vertexArray, attribute.location, attribute.slot);
        }
    }
    for (UINT slot = 0; slot < kSlots; slot++) {
        const VertexBinding& binding = m_vertexBuffers[slot];
        glVertexArrayVertexBuffer(m_vertexArray, slot, binding.buffer ? binding.buffer->Name() : 0, binding.offset,
                                  static_cast<GLsizei>(binding.stride));
    }
    for (UINT slot = 0; slot < kConstantSlots; slot++) {
        glBindBufferBase(GL_UNIFORM_BUFFER, slot, m_vsConstants[slot] ? m_vsConstants[slot]->Name() : 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, kPixelConstantBufferBase + slot,
                         m_psConstants[slot] ? m_psConstants[slot]->Name() : 0);
    }
    for (UINT slot = 0; slot < kSlots; slot++)
        glBindTextureUnit(slot, m_psResources[slot] ? m_psResources[slot]->Texture()->Texture() : 0);
    if (m_ps) {
        // tN sampled with sM uses unit N: the state of slot M goes there.
        for (const LayerSamplerUse& use : m_ps->Samplers())
            glBindSampler(use.unit, m_psSamplers[use.samplerSlot] ? m_psSamplers[use.samplerSlot]->Name() : 0);
    }
}

void LayerContext::Draw(UINT vertexCount, UINT startVertex)
{
    CountLayerCall("ID3D11DeviceContext::Draw");
    if (!m_vs)
        return;
    const GLuint program = ProgramFor(m_vs.get(), m_ps.get());
    if (!program)
        return;
    glUseProgram(program);
    ApplyState();
    glDrawArrays(m_topology, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
}

HRESULT LayerContext::Map(ID3D11Resource* resource, UINT, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    CountLayerCall("ID3D11DeviceContext::Map");
    if (!mapped)
        return E_INVALIDARG;
    *mapped = {};
    if (LayerScript().Fails("ID3D11DeviceContext::Map"))
        return DXGI_ERROR_DEVICE_REMOVED;
    if (LayerBuffer* buffer = AsBuffer(resource)) {
        const GLsizeiptr size = buffer->Desc().ByteWidth;
        GLbitfield access = 0;
        switch (type) {
        case D3D11_MAP_READ: access = GL_MAP_READ_BIT; break;
        case D3D11_MAP_WRITE: access = GL_MAP_WRITE_BIT; break;
        case D3D11_MAP_READ_WRITE: access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT; break;
        // The old contents go to the driver to retire: a fresh store.
        case D3D11_MAP_WRITE_DISCARD: access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT; break;
        case D3D11_MAP_WRITE_NO_OVERWRITE: access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT; break;
        }
        if (type == D3D11_MAP_WRITE_DISCARD)
            glInvalidateBufferData(buffer->Name());
        mapped->pData = glMapNamedBufferRange(buffer->Name(), 0, size, access);
        mapped->RowPitch = static_cast<UINT>(size);
        mapped->DepthPitch = static_cast<UINT>(size);
        return mapped->pData ? S_OK : E_OUTOFMEMORY;
    }
    LayerTexture* texture = AsTexture(resource);
    if (!texture || !texture->PixelBuffer())
        return E_INVALIDARG;
    const GLbitfield access = type == D3D11_MAP_READ ? GL_MAP_READ_BIT : GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    const GLsizeiptr size = static_cast<GLsizeiptr>(texture->RowPitch()) * texture->Rows();
    mapped->pData = glMapNamedBufferRange(texture->PixelBuffer(), 0, size, access);
    mapped->RowPitch = texture->RowPitch();
    mapped->DepthPitch = static_cast<UINT>(size);
    return mapped->pData ? S_OK : E_OUTOFMEMORY;
}

void LayerContext::Unmap(ID3D11Resource* resource, UINT)
{
    if (LayerBuffer* buffer = AsBuffer(resource))
        glUnmapNamedBuffer(buffer->Name());
    else if (LayerTexture* texture = AsTexture(resource); texture && texture->PixelBuffer())
        glUnmapNamedBuffer(texture->PixelBuffer());
}

void LayerContext::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                                     UINT rowPitch, UINT)
{
    if (!data)
        return;
    if (LayerBuffer* buffer = AsBuffer(resource)) {
        const UINT left = box ? box->left : 0;
        const UINT right = box ? box->right : buffer->Desc().ByteWidth;
        if (left < right && right <= buffer->Desc().ByteWidth)
            glNamedBufferSubData(buffer->Name(), left, right - left, data);
        return;
    }
    LayerTexture* texture = AsTexture(resource);
    if (!texture)
        return;
    const LayerFormat& format = texture->Format();
    const D3D11_TEXTURE2D_DESC& desc = texture->Desc();
    const UINT level = subresource;
    const UINT width = std::max(desc.Width >> level, 1u);
    const UINT height = std::max(desc.Height >> level, 1u);
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    const UINT right = box ? box->right : width, bottom = box ? box->bottom : height;
    if (level >= desc.MipLevels || left >= right || top >= bottom || right > width || bottom > height)
        return;
    if (!texture->Texture()) {
        // A staging texture: straight into its pixel buffer.
        const UINT pitch = texture->RowPitch();
        const UINT bytes = (right - left) * format.bytes;
        for (UINT row = top; row < bottom; row++)
            glNamedBufferSubData(texture->PixelBuffer(), static_cast<GLintptr>(row) * pitch + left * format.bytes,
                                 bytes, static_cast<const uint8_t*>(data) + static_cast<size_t>(row - top) * rowPitch);
        return;
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (format.compressed) {
        const UINT blockRows = (bottom - top + 3) / 4;
        glCompressedTextureSubImage2D(texture->Texture(), static_cast<GLint>(level), static_cast<GLint>(left),
                                      static_cast<GLint>(top), static_cast<GLsizei>(right - left),
                                      static_cast<GLsizei>(bottom - top), format.internalFormat,
                                      static_cast<GLsizei>(rowPitch * blockRows), data);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / format.bytes));
    glTextureSubImage2D(texture->Texture(), static_cast<GLint>(level), static_cast<GLint>(left),
                        static_cast<GLint>(top), static_cast<GLsizei>(right - left),
                        static_cast<GLsizei>(bottom - top), format.format, format.type, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void LayerContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    CountLayerCall("ID3D11DeviceContext::CopyResource");
    LayerBuffer* destinationBuffer = AsBuffer(destination);
    LayerBuffer* sourceBuffer = AsBuffer(source);
    if (destinationBuffer && sourceBuffer) {
        glCopyNamedBufferSubData(sourceBuffer->Name(), destinationBuffer->Name(), 0, 0,
                                 std::min(sourceBuffer->Desc().ByteWidth, destinationBuffer->Desc().ByteWidth));
        return;
    }
    LayerTexture* to = AsTexture(destination);
    LayerTexture* from = AsTexture(source);
    if (!to || !from || to->Desc().Width != from->Desc().Width || to->Desc().Height != from->Desc().Height ||
        to->Format().internalFormat != from->Format().internalFormat)
        return;
    const LayerFormat& format = from->Format();
    const GLsizei width = static_cast<GLsizei>(from->Desc().Width);
    const GLsizei height = static_cast<GLsizei>(from->Desc().Height);
    if (to->Texture() && from->Texture()) {
        glCopyImageSubData(from->Texture(), GL_TEXTURE_2D, 0, 0, 0, 0, to->Texture(), GL_TEXTURE_2D, 0, 0, 0, 0, width,
                           height, 1);
        return;
    }
    const GLsizei size = static_cast<GLsizei>(static_cast<size_t>(to->RowPitch()) * to->Rows());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (from->Texture() && to->PixelBuffer()) {
        // Into a staging texture: through its pixel-pack buffer.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, to->PixelBuffer());
        if (format.compressed)
            glGetCompressedTextureImage(from->Texture(), 0, size, nullptr);
        else
            glGetTextureImage(from->Texture(), 0, format.format, format.type, size, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else if (from->PixelBuffer() && to->Texture()) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, from->PixelBuffer());
        if (format.compressed)
            glCompressedTextureSubImage2D(to->Texture(), 0, 0, 0, width, height, format.internalFormat, size, nullptr);
        else
            glTextureSubImage2D(to->Texture(), 0, 0, 0, width, height, format.format, format.type, nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else if (from->PixelBuffer() && to->PixelBuffer()) {
        glCopyNamedBufferSubData(from->PixelBuffer(), to->PixelBuffer(), 0, 0, size);
    }
}
