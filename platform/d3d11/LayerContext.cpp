/*
 * Carries out D3D11 device context calls on OpenGL. Binding calls mainly record state in members.
 * Draw and DrawIndexed then go through PrepareDraw, which finds or links a program, announces the
 * target writes and has ApplyState send the recorded state to GL. Clears, copies, maps and
 * viewports reach GL at once, so a clear that changes masks or the scissor test must also update
 * m_gl, the copy of GL's fixed state that ApplyFixedFunction compares against. Programs and
 * framebuffers are built on first use and cached until the context is destroyed. The GL calls,
 * including those in the constructor and destructor, need a current GL context.
 */
#include "LayerContext.h"

#include "D3D11LayerScript.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The downcast is unchecked: the interface pointer must really belong to an object of the given
// Layer type, or the reference points at the wrong class.
template <typename Layer, typename Interface>
ComRef<Layer> Share(Interface* object)
{
    return ComRef<Layer>::share(static_cast<Layer*>(object));
}

// Binds `count` objects from `startSlot` on, none where the list is null;
// slots past the array's end are left alone.
template <typename Layer, size_t N, typename Interface>
void ShareIntoSlots(std::array<ComRef<Layer>, N>& slots, UINT startSlot, UINT count, Interface* const* objects)
{
    // Testing startSlot + i against N drops the excess instead of writing past the array. With N =
    // 16, startSlot 14 and count 4, slots 14 and 15 are set and the last two objects are ignored.
    for (UINT i = 0; i < count && startSlot + i < N; i++)
        slots[startSlot + i] = Share<Layer>(objects ? objects[i] : nullptr);
}

// Tells buffers from other resources by asking for ID3D11Buffer, and gives null for a null
// resource or one that is no buffer. The reference that QueryInterface took is dropped on return,
// so the result is borrowed: it stays valid only while the caller's own reference to the resource
// does.
LayerBuffer* AsBuffer(ID3D11Resource* resource)
{
    ComRef<ID3D11Buffer> buffer;
    if (!resource || FAILED(resource->QueryInterface(IID_PPV_ARGS(buffer.put()))))
        return nullptr;
    return static_cast<LayerBuffer*>(buffer.get());
}

// GL_ALWAYS serves both D3D11_COMPARISON_ALWAYS and values outside the enum, such as a zeroed
// field.
GLenum CompareFunc(D3D11_COMPARISON_FUNC func)
{
    switch (func) {
    case D3D11_COMPARISON_NEVER: return GL_NEVER;
    case D3D11_COMPARISON_LESS: return GL_LESS;
    case D3D11_COMPARISON_EQUAL: return GL_EQUAL;
    case D3D11_COMPARISON_LESS_EQUAL: return GL_LEQUAL;
    case D3D11_COMPARISON_GREATER: return GL_GREATER;
    case D3D11_COMPARISON_NOT_EQUAL: return GL_NOTEQUAL;
    case D3D11_COMPARISON_GREATER_EQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over between the two APIs. D3D11's INCR wraps and its INCR_SAT clamps, while
// GL_INCR clamps and GL_INCR_WRAP wraps. Incrementing an 8-bit 255 gives 0 with
// D3D11_STENCIL_OP_INCR and stays 255 with INCR_SAT. KEEP and unlisted values end in the default.
GLenum StencilOp(D3D11_STENCIL_OP op)
{
    switch (op) {
    case D3D11_STENCIL_OP_ZERO: return GL_ZERO;
    case D3D11_STENCIL_OP_REPLACE: return GL_REPLACE;
    case D3D11_STENCIL_OP_INCR_SAT: return GL_INCR;
    case D3D11_STENCIL_OP_DECR_SAT: return GL_DECR;
    case D3D11_STENCIL_OP_INVERT: return GL_INVERT;
    case D3D11_STENCIL_OP_INCR: return GL_INCR_WRAP;
    case D3D11_STENCIL_OP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Works on GL factors already held in m_gl; IsSecondSource asks the same question of D3D11 values.
bool SecondSourceFactor(GLenum factor)
{
    return factor == GL_SRC1_COLOR || factor == GL_ONE_MINUS_SRC1_COLOR || factor == GL_SRC1_ALPHA ||
           factor == GL_ONE_MINUS_SRC1_ALPHA;
}

// Used for colour and alpha factors alike. D3D11_BLEND_ONE has no case of its own and is covered
// by the default, as are unlisted values.
GLenum BlendFactor(D3D11_BLEND blend)
{
    switch (blend) {
    case D3D11_BLEND_ZERO: return GL_ZERO;
    case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3D11_BLEND_SRC1_COLOR: return GL_SRC1_COLOR;
    case D3D11_BLEND_INV_SRC1_COLOR: return GL_ONE_MINUS_SRC1_COLOR;
    case D3D11_BLEND_SRC1_ALPHA: return GL_SRC1_ALPHA;
    case D3D11_BLEND_INV_SRC1_ALPHA: return GL_ONE_MINUS_SRC1_ALPHA;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(D3D11_BLEND_OP op)
{
    switch (op) {
    case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN: return GL_MIN;
    case D3D11_BLEND_OP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Binds a slot that holds something, and unbinds one only when it was bound
// before: empty slots cost no GL call at each draw.
template <typename Bind>
void BindMasked(uint32_t& mask, UINT slot, bool filled, Bind&& bind)
{
    // One bit stands for one slot, so slot must stay below 32; a larger shift is undefined.
    const uint32_t bit = 1u << slot;
    if (!filled && !(mask & bit))
        return;
    // A filled slot is bound again at each call, because the mask knows that something is bound
    // but not what. With mask 0b0100 and slot 2 now empty, bind(false) runs once and the mask
    // becomes 0, after which the early return applies.
    bind(filled);
    mask = filled ? mask | bit : mask & ~bit;
}

// Relies on the four SRC1 values being consecutive in the D3D11_BLEND enum, which they are, from
// SRC1_COLOR to INV_SRC1_ALPHA.
bool IsSecondSource(D3D11_BLEND blend)
{
    return blend >= D3D11_BLEND_SRC1_COLOR && blend <= D3D11_BLEND_INV_SRC1_ALPHA;
}

// D3D11's defaults for a null state object.
constexpr D3D11_DEPTH_STENCIL_DESC kDefaultDepthStencil = {
    1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF,
    {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
    {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};
// Blending off and all four channels written. ONE and ZERO would pass the source colour through
// unchanged even if blending were on.
constexpr D3D11_RENDER_TARGET_BLEND_DESC kDefaultTargetBlend = {
    0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
    D3D11_COLOR_WRITE_ENABLE_ALL};
// The values are positional: solid fill, back faces culled, clockwise fronts, no depth bias, and
// the lone 1 is DepthClipEnable. Scissor, multisample and line antialiasing are off.
constexpr D3D11_RASTERIZER_DESC kDefaultRasterizer = {D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};

// Triangle lists take the default, and so does any topology without a case here, including an
// undefined one.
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

// Makes the one vertex array that ApplyState refills at each draw. Target writes are treated as
// unordered when the renderer string contains "llvmpipe", Mesa's software rasterizer; a null
// string counts as a different renderer.
LayerContext::LayerContext(LayerDevice* device) : m_device(device)
{
    glCreateVertexArrays(1, &m_vertexArray);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    m_targetWritesUnordered = renderer && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe");
}

// Remembers by GL name which textures may still have rendering under way. Staging textures have no
// GL texture name, so they never enter the set.
void LayerContext::NoteTargetWrite(const LayerTexture* texture)
{
    if (m_targetWritesUnordered && texture && texture->Texture())
        m_targetWrites.insert(texture->Texture());
}

// Called before a copy or an upload touches a texture. It waits only when that texture was noted
// as a target since the last wait, so ordinary uploads do not stall.
void LayerContext::WaitForTargetWrites(const LayerTexture* texture)
{
    if (!m_targetWritesUnordered || !texture || !texture->Texture() || !m_targetWrites.count(texture->Texture()))
        return;
    glFinish();
    // glFinish completes all earlier GL work, not just the writes to this texture, so the whole
    // set can be emptied.
    m_targetWrites.clear();
}

HRESULT LayerContext::QueryInterface(REFIID iid, void** object)
{
    // The annotation interface is handled here because it is a second base of this class: the cast
    // may move the pointer to that base's subobject, so `this` cannot be handed out as it is. The
    // reference is added for the caller, who has to release it. A null `object` falls through to
    // the base class.
    if (object && iid == ID3DUserDefinedAnnotation::kIid) {
        AddRef();
        *object = static_cast<ID3DUserDefinedAnnotation*>(this);
        return S_OK;
    }
    return LayerObject::QueryInterface(iid, object);
}

namespace {

// Makes plain ASCII for GL's debug calls. Each wide character from 0x80 up becomes one '?', so the
// text keeps its length in wide characters, and a null name gives an empty string.
std::string Narrow(LPCWSTR name)
{
    std::string text;
    for (; name && *name; name++)
        text.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
    return text;
}

} // namespace

// Opens a GL debug group that EndEvent must close; the pairs may nest. The result is 0 at any
// depth and does not report the nesting level.
INT LayerContext::BeginEvent(LPCWSTR name)
{
    CountLayerCall("ID3DUserDefinedAnnotation::BeginEvent");
    const std::string text = Narrow(name);
    // The length excludes the terminating zero, as GL expects when it is given an explicit length.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(text.size()), text.c_str());
    return 0;
}

INT LayerContext::EndEvent()
{
    CountLayerCall("ID3DUserDefinedAnnotation::EndEvent");
    // Popping without a matching BeginEvent makes GL raise a stack underflow error, so calls have
    // to balance.
    glPopDebugGroup();
    return 0;
}

void LayerContext::SetMarker(LPCWSTR name)
{
    CountLayerCall("ID3DUserDefinedAnnotation::SetMarker");
    const std::string text = Narrow(name);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
                         static_cast<GLsizei>(text.size()), text.c_str());
}

LayerContext::~LayerContext()
{
    // An entry whose link failed holds program 0, which glDeleteProgram silently ignores.
    for (const auto& [key, linked] : m_programs)
        glDeleteProgram(linked.program);
    for (const auto& [key, cached] : m_framebuffers)
        glDeleteFramebuffers(1, &cached.framebuffer);
    glDeleteVertexArrays(1, &m_vertexArray);
}

// Only remembers the layout. The vertex formats are written into the vertex array by ApplyState,
// so layout and buffers may be set in either order before a draw.
void LayerContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    CountLayerCall("ID3D11DeviceContext::IASetInputLayout");
    m_layout = Share<LayerInputLayout>(layout);
}

void LayerContext::IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                      const UINT* offsets)
{
    CountLayerCall("ID3D11DeviceContext::IASetVertexBuffers");
    // Unlike ShareIntoSlots, this reads all three arrays without a null test, so each must hold
    // `count` entries. To empty a slot, pass a null buffer within the array.
    for (UINT i = 0; i < count && startSlot + i < kSlots; i++)
        m_vertexBuffers[startSlot + i] = {Share<LayerBuffer>(buffers[i]), strides[i], offsets[i]};
}

void LayerContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    CountLayerCall("ID3D11DeviceContext::IASetPrimitiveTopology");
    m_topology = Topology(topology);
}

// No program is chosen yet: the vertex and pixel shaders are paired in ProgramFor at the draw,
// which lets them be set in any order. The class instance arguments are not used.
void LayerContext::VSSetShader(ID3D11VertexShader* shader, void* const*, UINT)
{
    CountLayerCall("ID3D11DeviceContext::VSSetShader");
    m_vs = Share<LayerVertexShader>(shader);
}

void LayerContext::PSSetShader(ID3D11PixelShader* shader, void* const*, UINT)
{
    CountLayerCall("ID3D11DeviceContext::PSSetShader");
    m_ps = Share<LayerPixelShader>(shader);
}

// Vertex and pixel constants are kept in separate arrays because D3D11 numbers slots per stage,
// whereas GL has one set of uniform buffer bindings. ApplyState moves the pixel stage's behind an
// offset.
void LayerContext::VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    CountLayerCall("ID3D11DeviceContext::VSSetConstantBuffers");
    ShareIntoSlots(m_vsConstants, startSlot, count, buffers);
}

void LayerContext::PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers)
{
    CountLayerCall("ID3D11DeviceContext::PSSetConstantBuffers");
    ShareIntoSlots(m_psConstants, startSlot, count, buffers);
}

// A view may hold a texture or a structured buffer. ApplyState looks at which one it is and picks
// the kind of GL binding.
void LayerContext::PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views)
{
    CountLayerCall("ID3D11DeviceContext::PSSetShaderResources");
    ShareIntoSlots(m_psResources, startSlot, count, views);
}

// Slots are kept by D3D11 sampler number; they become GL texture units only in ApplyState, through
// the pixel shader's list of sampler uses.
void LayerContext::PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers)
{
    CountLayerCall("ID3D11DeviceContext::PSSetSamplers");
    ShareIntoSlots(m_psSamplers, startSlot, count, samplers);
}

void LayerContext::VSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views)
{
    CountLayerCall("ID3D11DeviceContext::VSSetShaderResources");
    ShareIntoSlots(m_vsResources, startSlot, count, views);
}

// Replaces the whole target set. Null entries are kept, so a view's position in m_targets remains
// its colour attachment index. The framebuffer lookup is put off to the next draw through
// m_targetsChanged, so setting targets several times in a row costs one lookup.
void LayerContext::SetTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depthStencil)
{
    m_targets.clear();
    for (UINT i = 0; i < count; i++)
        m_targets.push_back(Share<LayerRenderTargetView>(views ? views[i] : nullptr));
    m_depthView = Share<LayerDepthStencilView>(depthStencil);
    m_targetsChanged = true;
}

void LayerContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                      ID3D11DepthStencilView* depthStencil)
{
    CountLayerCall("ID3D11DeviceContext::OMSetRenderTargets");
    SetTargets(count, views, depthStencil);
    // Setting targets through this call also unbinds the UAVs, which stops later draws from
    // issuing image bindings and memory barriers for them.
    for (auto& uav : m_uavs)
        uav.reset();
}

void LayerContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                             ID3D11DepthStencilView* depthStencil, UINT uavStart,
                                                             UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                             const UINT*)
{
    CountLayerCall("ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews");
    SetTargets(count, views, depthStencil);
    // Clearing first means that UAV slots outside the given range end up empty rather than keeping
    // an earlier view.
    for (auto& uav : m_uavs)
        uav.reset();
    // Slot N is register uN: GL image unit N.
    ShareIntoSlots(m_uavs, uavStart, uavCount, uavs);
}

void LayerContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    CountLayerCall("ID3D11DeviceContext::OMSetDepthStencilState");
    m_depthState = Share<LayerDepthStencilState>(state);
    // The reference value is set with the call and is not part of the state object, so
    // ApplyFixedFunction has to compare it separately from the descriptor.
    m_stencilRef = stencilRef;
}

void LayerContext::OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT)
{
    CountLayerCall("ID3D11DeviceContext::OMSetBlendState");
    m_blendState = Share<LayerBlendState>(state);
    // A null factor means 1 in all four channels, as in D3D11.
    for (int i = 0; i < 4; i++)
        m_blendFactor[i] = factor ? factor[i] : 1.0f;
}

void LayerContext::RSSetState(ID3D11RasterizerState* state)
{
    CountLayerCall("ID3D11DeviceContext::RSSetState");
    m_rasterizer = Share<LayerRasterizerState>(state);
}

void LayerContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects)
{
    CountLayerCall("ID3D11DeviceContext::RSSetScissorRects");
    // One rectangle is kept, as ApplyFixedFunction sets scissor index 0 alone. A call without
    // rectangles leaves the earlier one in place.
    if (count && rects)
        m_scissor = rects[0];
}

void LayerContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    CountLayerCall("ID3D11DeviceContext::IASetIndexBuffer");
    m_indexBuffer = Share<LayerBuffer>(buffer);
    // Anything but R32_UINT is read as 16-bit indices. The offset is in bytes, and DrawIndexed
    // adds the start index to it after scaling by the index size.
    m_indexType = format == DXGI_FORMAT_R32_UINT ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    m_indexOffset = offset;
}

// Viewports go straight to GL and are not held in m_gl, so ApplyFixedFunction neither compares nor
// sends them again.
void LayerContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    CountLayerCall("ID3D11DeviceContext::RSSetViewports");
    for (UINT i = 0; i < count; i++) {
        // GL's viewport y counts window rows from row 0, where D3D11's top
        // row is (vertex shaders negate clip-space Y to land there).
        glViewportIndexedf(i, viewports[i].TopLeftX, viewports[i].TopLeftY, viewports[i].Width, viewports[i].Height);
        glDepthRangeIndexed(i, viewports[i].MinDepth, viewports[i].MaxDepth);
    }
}

// Returns the framebuffer for a set of colour targets and a depth texture, building it the first
// time the set is seen. Null targets are allowed and count as name 0 in the key. Both draws and
// clears come through here, so a clear of one view gets a framebuffer of its own.
GLuint LayerContext::FramebufferFor(const std::vector<ComRef<LayerRenderTargetView>>& targets, LayerTexture* depth)
{
    std::vector<GLuint> key;
    for (const auto& target : targets)
        key.push_back(target ? target->Texture()->Texture() : 0);
    // The depth attachment closes the key, so that colour-only and
    // depth-only sets never meet.
    key.push_back(depth ? depth->Texture() : 0);
    // Texture 5 alone as colour gives the key {5, 0}, and texture 5 alone as depth gives {5}. The
    // entry is made before the framebuffer, so `inserted` tells whether there is anything to
    // build.
    auto [it, inserted] = m_framebuffers.try_emplace(key);
    if (inserted) {
        glCreateFramebuffers(1, &it->second.framebuffer);
        std::vector<GLenum> buffers;
        for (size_t i = 0; i < targets.size(); i++) {
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            // GL_NONE holds the place of a null target. For {A, null, B} the draw buffers are
            // attachment 0, none and attachment 2, so the shader's third output still lands in B.
            buffers.push_back(targets[i] ? attachment : GL_NONE);
            if (!targets[i])
                continue;
            glNamedFramebufferTexture(it->second.framebuffer, attachment, key[i], 0);
            // The entry shares ownership of its textures, since the key holds bare GL names: a
            // name freed and given to another texture would otherwise match an old framebuffer.
            it->second.textures.push_back(ComRef<LayerTexture>::share(targets[i]->Texture()));
        }
        if (depth) {
            glNamedFramebufferTexture(it->second.framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth->Texture(), 0);
            it->second.textures.push_back(ComRef<LayerTexture>::share(depth));
        }
        // With no colour targets the draw buffer must be set to none explicitly, because a new
        // framebuffer object starts out drawing to colour attachment 0.
        if (buffers.empty())
            glNamedFramebufferDrawBuffer(it->second.framebuffer, GL_NONE);
        else
            glNamedFramebufferDrawBuffers(it->second.framebuffer, static_cast<GLsizei>(buffers.size()),
                                          buffers.data());
    }
    return it->second.framebuffer;
}

// Clears through a framebuffer that holds only this view, so the targets bound for drawing are not
// disturbed and the view's colour buffer index is 0.
void LayerContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4])
{
    CountLayerCall("ID3D11DeviceContext::ClearRenderTargetView");
    if (!view)
        return;
    m_device->BeforeWrite(static_cast<LayerRenderTargetView*>(view)->Texture());
    NoteTargetWrite(static_cast<LayerRenderTargetView*>(view)->Texture());
    const GLuint framebuffer = FramebufferFor({Share<LayerRenderTargetView>(view)}, nullptr);
    // GL's clears obey the scissor test and the colour mask, while D3D11's clear fills the whole
    // view. Both are opened first.
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // m_gl has to follow the two GL calls above. If it kept the old values, the next draw would
    // take the scissor test and mask as already set and skip sending them.
    m_gl.scissorTest = false;
    m_gl.targets[0].mask = 0xF;
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, colour);
}

void LayerContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil)
{
    CountLayerCall("ID3D11DeviceContext::ClearDepthStencilView");
    if (!view)
        return;
    NoteTargetWrite(static_cast<LayerDepthStencilView*>(view)->Texture());
    const GLuint framebuffer = FramebufferFor({}, static_cast<LayerDepthStencilView*>(view)->Texture());
    // As with colour, scissor and write masks would limit a GL clear, so they are opened and the
    // same values noted in m_gl for the next draw to compare with.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    m_gl.scissorTest = false;
    m_gl.depthMask = true;
    m_gl.stencilWriteMask = 0xFF;
    const bool clearDepth = flags & D3D11_CLEAR_DEPTH;
    const bool clearStencil = flags & D3D11_CLEAR_STENCIL;
    // When both parts are asked for, one call clears them together. Otherwise the part not named
    // in the flags keeps its contents, and with neither flag nothing is cleared.
    if (clearDepth && clearStencil) {
        glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, depth, stencil);
    } else if (clearDepth) {
        glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &depth);
    } else if (clearStencil) {
        const GLint value = stencil;
        glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &value);
    }
}

// Goes from the view to its resource, so it serves any view type whose resource is a layer
// texture. Buffers and staging textures are left alone.
void LayerContext::DiscardView(ID3D11View* view)
{
    CountLayerCall("ID3D11DeviceContext1::DiscardView");
    ComRef<ID3D11Resource> resource;
    if (!view)
        return;
    view->GetResource(resource.put());
    if (LayerTexture* texture = AsLayerTexture(resource.get()); texture && texture->Texture()) {
        // Discarding counts as a write: after the invalidate the contents of level 0 are
        // undefined, so the device is told beforehand.
        m_device->BeforeWrite(texture);
        glInvalidateTexImage(texture->Texture(), 0);
    }
}

// Links each pairing of shaders once and keeps the result. The vertex shader must not be null; a
// null pixel shader is valid and gives a program with the vertex stage only.
GLuint LayerContext::ProgramFor(LayerVertexShader* vs, LayerPixelShader* ps, bool dualSource)
{
    // When blending reads a second source, the pixel shader's dual-source variant is used if it
    // has one; otherwise its ordinary shader is.
    const GLuint pixel = ps ? (dualSource && ps->DualSource() ? ps->DualSource() : ps->Name()) : 0u;
    const auto key = std::make_tuple(vs->Name(), pixel, dualSource);
    auto [it, inserted] = m_programs.try_emplace(key);
    if (inserted) {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs->Name());
        if (pixel)
            glAttachShader(program, pixel);
        glLinkProgram(program);
        // A failed link keeps its cache entry with program 0. The log is therefore printed once,
        // later draws with the same pair do not link again, and PrepareDraw skips them.
        if (const std::optional<std::string> log =
                LayerGlFailureLog(glGetProgramiv, glGetProgramInfoLog, program, GL_LINK_STATUS)) {
            std::fprintf(stderr, "D3D11 layer: program link failed:\n%s\n", log->c_str());
            glDeleteProgram(program);
        } else {
            it->second.program = program;
        }
        // The key is made of GL names, so the shaders are held to keep those names from being
        // reused while the entry exists.
        it->second.vs = ComRef<LayerVertexShader>::share(vs);
        it->second.ps = ComRef<LayerPixelShader>::share(ps);
    }
    return it->second.program;
}

// Looks at target 0 only, and ignores factors left in a descriptor whose blending is off, so such
// a state does not select the dual-source program.
bool LayerContext::BlendUsesSecondSource() const
{
    if (!m_blendState)
        return false;
    const D3D11_RENDER_TARGET_BLEND_DESC& blend = m_blendState->Desc_().RenderTarget[0];
    return blend.BlendEnable && (IsSecondSource(blend.SrcBlend) || IsSecondSource(blend.DestBlend) ||
                                 IsSecondSource(blend.SrcBlendAlpha) || IsSecondSource(blend.DestBlendAlpha));
}

// Compares a running counter with the value last seen, so any number of foreign changes between
// two draws leads to one full resend. Clearing m_glKnown is enough: ApplyFixedFunction then stops
// trusting m_gl.
void LayerContext::ForgetForeignGlState()
{
    if (LayerScript().foreignGlStateChanges == m_foreignChangesSeen)
        return;
    m_foreignChangesSeen = LayerScript().foreignGlStateChanges;
    m_glKnown = false;
}

// D3D11's state objects turned into GL's; only what differs from what GL
// already holds is sent.
void LayerContext::ApplyFixedFunction()
{
    ForgetForeignGlState();
    // Read once for the whole pass. m_glKnown is set at the very end, so when GL's state is in
    // doubt the comparisons all go the same way.
    const bool known = m_glKnown;
    GlFixedState& gl = m_gl;
    // `held` is a reference into m_gl, so the copy is updated together with the GL call. Changing
    // one without the other would make later draws skip a needed call.
    auto enable = [&](bool& held, bool wanted, auto&& on, auto&& off) {
        if (known && held == wanted)
            return;
        held = wanted;
        wanted ? on() : off();
    };
    auto toggle = [&](bool& held, bool wanted, GLenum cap) {
        enable(held, wanted, [&] { glEnable(cap); }, [&] { glDisable(cap); });
    };

    const D3D11_DEPTH_STENCIL_DESC& depth = m_depthState ? m_depthState->Desc_() : kDefaultDepthStencil;
    // Without a depth view D3D11 tests and writes nothing.
    const bool hasDepth = static_cast<bool>(m_depthView);
    toggle(gl.depthTest, hasDepth && depth.DepthEnable, GL_DEPTH_TEST);
    if (gl.depthTest && (!known || gl.depthFunc != CompareFunc(depth.DepthFunc))) {
        gl.depthFunc = CompareFunc(depth.DepthFunc);
        glDepthFunc(gl.depthFunc);
    }
    // Depth is written only if there is a depth view, the test is enabled, the state asks for
    // writes and the view is not read-only. A read-only view therefore overrides a state whose
    // write mask is ALL.
    const bool depthMask = hasDepth && depth.DepthEnable && depth.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL &&
                           !m_depthView->ReadOnly();
    if (!known || gl.depthMask != depthMask) {
        gl.depthMask = depthMask;
        glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
    }
    toggle(gl.stencilTest, hasDepth && depth.StencilEnable, GL_STENCIL_TEST);
    if (gl.stencilTest) {
        const D3D11_DEPTH_STENCILOP_DESC* faces[2] = {&depth.FrontFace, &depth.BackFace};
        const GLenum glFaces[2] = {GL_FRONT, GL_BACK};
        // Reference and read mask are shared by both faces, so a change in either resends both.
        // This has to be worked out before the next two lines store the new values, or the
        // comparison would always succeed.
        const bool funcsKnown = known && gl.stencilRef == static_cast<GLint>(m_stencilRef) &&
                                gl.stencilReadMask == depth.StencilReadMask;
        gl.stencilRef = static_cast<GLint>(m_stencilRef);
        gl.stencilReadMask = depth.StencilReadMask;
        for (int f = 0; f < 2; f++) {
            const GlFixedState::StencilFace face = {CompareFunc(faces[f]->StencilFunc), StencilOp(faces[f]->StencilFailOp),
                                                    StencilOp(faces[f]->StencilDepthFailOp),
                                                    StencilOp(faces[f]->StencilPassOp)};
            // Function and operations are sent together per face, so a state that differs only in
            // its back face costs the two calls for GL_BACK.
            if (funcsKnown && gl.faces[f] == face)
                continue;
            gl.faces[f] = face;
            glStencilFuncSeparate(glFaces[f], face.func, gl.stencilRef, gl.stencilReadMask);
            glStencilOpSeparate(glFaces[f], face.fail, face.depthFail, face.pass);
        }
        if (!known || gl.stencilWriteMask != depth.StencilWriteMask) {
            gl.stencilWriteMask = depth.StencilWriteMask;
            glStencilMask(gl.stencilWriteMask);
        }
    }

    // Two targets are kept in step. Without IndependentBlendEnable, both take RenderTarget[0], and
    // the second entry of the descriptor is ignored.
    for (GLuint target = 0; target < 2; target++) {
        const D3D11_BLEND_DESC* desc = m_blendState ? &m_blendState->Desc_() : nullptr;
        const D3D11_RENDER_TARGET_BLEND_DESC& blend =
            desc ? desc->RenderTarget[desc->IndependentBlendEnable ? target : 0] : kDefaultTargetBlend;
        GlFixedState::Target& held = gl.targets[target];
        // Starting from what GL holds means that a target which does not blend keeps its old
        // factors, so switching blending off normally costs a single glDisablei.
        GlFixedState::Target wanted = held;
        wanted.blend = blend.BlendEnable;
        if (wanted.blend)
            wanted = {true,
                      BlendFactor(blend.SrcBlend),
                      BlendFactor(blend.DestBlend),
                      BlendFactor(blend.SrcBlendAlpha),
                      BlendFactor(blend.DestBlendAlpha),
                      BlendEquation(blend.BlendOp),
                      BlendEquation(blend.BlendOpAlpha),
                      held.mask};
        else if (!known || SecondSourceFactor(held.src) || SecondSourceFactor(held.dst) ||
                 SecondSourceFactor(held.srcAlpha) || SecondSourceFactor(held.dstAlpha))
            // D3D11 ignores the factors of a target that does not blend; GL
            // (Mesa) refuses a draw to two targets while any names the
            // second source, blending or not.
            wanted = {false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD, held.mask};
        // The write mask has one bit per channel: red 1, green 2, blue 4, alpha 8. A mask of 7
        // writes colour and leaves alpha alone.
        wanted.mask = blend.RenderTargetWriteMask & 0xF;
        if (known && held == wanted)
            continue;
        if (!known || held.blend != wanted.blend)
            wanted.blend ? glEnablei(GL_BLEND, target) : glDisablei(GL_BLEND, target);
        if (!known || (wanted.blend && !held.blend) || held.src != wanted.src || held.dst != wanted.dst ||
            held.srcAlpha != wanted.srcAlpha || held.dstAlpha != wanted.dstAlpha || held.op != wanted.op ||
            held.opAlpha != wanted.opAlpha) {
            glBlendFuncSeparatei(target, wanted.src, wanted.dst, wanted.srcAlpha, wanted.dstAlpha);
            glBlendEquationSeparatei(target, wanted.op, wanted.opAlpha);
        }
        if (!known || held.mask != wanted.mask)
            glColorMaski(target, wanted.mask & 1, (wanted.mask >> 1) & 1, (wanted.mask >> 2) & 1,
                         (wanted.mask >> 3) & 1);
        held = wanted;
    }
    // The blend colour is one value for the whole context, so it sits outside the loop over
    // targets.
    if (!known || !std::equal(m_blendFactor, m_blendFactor + 4, gl.blendColour)) {
        std::copy(m_blendFactor, m_blendFactor + 4, gl.blendColour);
        glBlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
    }

    const D3D11_RASTERIZER_DESC& raster = m_rasterizer ? m_rasterizer->Desc_() : kDefaultRasterizer;
    toggle(gl.cull, raster.CullMode != D3D11_CULL_NONE, GL_CULL_FACE);
    const GLenum cullFace = raster.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK;
    if (gl.cull && (!known || gl.cullFace != cullFace)) {
        gl.cullFace = cullFace;
        glCullFace(cullFace);
    }
    // GL measures winding on rows counted from the bottom, D3D11 from the
    // top; the negated clip-space Y leaves each row where D3D11 has it, so
    // D3D11's clockwise is GL's counter-clockwise.
    const GLenum frontFace = raster.FrontCounterClockwise ? GL_CW : GL_CCW;
    if (!known || gl.frontFace != frontFace) {
        gl.frontFace = frontFace;
        glFrontFace(frontFace);
    }
    const GLenum polygonMode = raster.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (!known || gl.polygonMode != polygonMode) {
        gl.polygonMode = polygonMode;
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    }
    // D3D11's depth clip off is GL's depth clamp.
    toggle(gl.depthClamp, !raster.DepthClipEnable, GL_DEPTH_CLAMP);
    toggle(gl.scissorTest, raster.ScissorEnable, GL_SCISSOR_TEST);
    if (gl.scissorTest) {
        // GL takes a width and height where D3D11 gives edges, and it rejects negative sizes. A
        // rectangle with left 100 and right 40 becomes width 0, which lets nothing through. The
        // top edge is used unflipped, matching the viewport's rows.
        const GLint scissor[4] = {m_scissor.left, m_scissor.top, std::max<GLint>(m_scissor.right - m_scissor.left, 0),
                                  std::max<GLint>(m_scissor.bottom - m_scissor.top, 0)};
        if (!known || !std::equal(scissor, scissor + 4, gl.scissor)) {
            std::copy(scissor, scissor + 4, gl.scissor);
            glScissorIndexed(0, scissor[0], scissor[1], scissor[2], scissor[3]);
        }
    }
    m_glKnown = true;
}

// Sends the recorded state to GL in one go: framebuffer, fixed function, vertex input, then the
// shader resources. PrepareDraw calls it last, once a program is in use.
void LayerContext::ApplyState()
{
    // The cached name is reused until SetTargets raises the flag, which avoids building a lookup
    // key at each draw. The binding itself is still renewed at each draw.
    if (m_targetsChanged) {
        m_drawFramebuffer = FramebufferFor(m_targets, m_depthView ? m_depthView->Texture() : nullptr);
        m_targetsChanged = false;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    ApplyFixedFunction();
    glBindVertexArray(m_vertexArray);
    // Slots and attributes that were never set stay as GL left them: the
    // masks keep the per-draw call count near what the state needs.
    uint32_t enabled = 0;
    if (m_layout)
        for (const LayerVertexAttribute& attribute : m_layout->Attributes())
            enabled |= 1u << attribute.location;
    // Disables just the attributes that the previous layout used and this one does not. Going from
    // locations 0b0111 to 0b0011 disables location 2 and leaves the others on.
    for (GLuint location = 0; location < 16; location++)
        if ((m_enabledAttributes & ~enabled) & (1u << location))
            glDisableVertexArrayAttrib(m_vertexArray, location);
    m_enabledAttributes = enabled;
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
            // Ties the attribute to its D3D11 input slot, which is also the buffer binding number
            // used in the loop below. Several attributes can thus read from one interleaved
            // buffer.
            glVertexArrayAttribBinding(m_vertexArray, attribute.location, attribute.slot);
        }
    }
    for (UINT slot = 0; slot < kSlots; slot++) {
        const VertexBinding& binding = m_vertexBuffers[slot];
        BindMasked(m_boundVertexSlots, slot, static_cast<bool>(binding.buffer), [&](bool bound) {
            glVertexArrayVertexBuffer(m_vertexArray, slot, bound ? binding.buffer->Name() : 0, binding.offset,
                                      static_cast<GLsizei>(binding.stride));
        });
    }
    // The index buffer is part of the vertex array in GL. It is set for non-indexed draws as well,
    // which simply do not read it.
    glVertexArrayElementBuffer(m_vertexArray, m_indexBuffer ? m_indexBuffer->Name() : 0);
    for (UINT slot = 0; slot < kConstantSlots; slot++) {
        BindMasked(m_boundVertexConstants, slot, static_cast<bool>(m_vsConstants[slot]), [&](bool bound) {
            glBindBufferBase(GL_UNIFORM_BUFFER, slot, bound ? m_vsConstants[slot]->Name() : 0);
        });
        // Pixel constants start at kPixelConstantBufferBase, so a vertex and a pixel buffer set to
        // the same D3D11 slot do not replace each other. The base must not lie below
        // kConstantSlots.
        BindMasked(m_boundPixelConstants, slot, static_cast<bool>(m_psConstants[slot]), [&](bool bound) {
            glBindBufferBase(GL_UNIFORM_BUFFER, kPixelConstantBufferBase + slot, bound ? m_psConstants[slot]->Name() : 0);
        });
    }
    // VS structured buffers: storage buffers at their register.
    for (UINT slot = 0; slot < kSlots; slot++) {
        // The bound range comes from the view, so the shader sees the view's part of the buffer
        // rather than all of it.
        const LayerShaderResourceView* view = m_vsResources[slot].get();
        BindMasked(m_boundStorageSlots, slot, view && view->Buffer(), [&](bool bound) {
            if (bound)
                glBindBufferRange(GL_SHADER_STORAGE_BUFFER, slot, view->Buffer()->Name(), view->Offset(), view->Size());
            else
                glBindBufferBase(GL_SHADER_STORAGE_BUFFER, slot, 0);
        });
    }
    for (UINT slot = 0; slot < kSlots; slot++) {
        // Each slot is checked as a texture and as a buffer. When a texture view is replaced by a
        // buffer view, the first check releases the texture unit and the second binds the storage
        // buffer.
        const LayerShaderResourceView* view = m_psResources[slot].get();
        BindMasked(m_boundTextureUnits, slot, view && view->Texture(), [&](bool bound) {
            glBindTextureUnit(slot, bound ? view->Texture()->Texture() : 0);
        });
        // PS structured buffers: storage buffers behind the VS's.
        const GLuint binding = kPixelStorageBufferBase + slot;
        // Shares m_boundStorageSlots with the vertex stage's loop, so the two ranges of binding
        // numbers must not overlap and must both fit in its 32 bits.
        BindMasked(m_boundStorageSlots, binding, view && view->Buffer(), [&](bool bound) {
            if (bound)
                glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding, view->Buffer()->Name(), view->Offset(),
                                  view->Size());
            else
                glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, 0);
        });
    }
    for (UINT slot = 0; slot < kUavSlots; slot++) {
        const LayerUnorderedAccessView* view = m_uavs[slot].get();
        BindMasked(m_boundImageSlots, slot, view != nullptr, [&](bool bound) {
            // A format has to be named even when unbinding, and GL_RGBA8 is just a valid one for
            // texture 0. A bound view gets its texture's own format, level 0, for reading and
            // writing.
            glBindImageTexture(slot, bound ? view->Texture()->Texture() : 0, 0, GL_FALSE, 0, GL_READ_WRITE,
                               bound ? view->Texture()->Format().internalFormat : GL_RGBA8);
        });
    }
    if (m_ps) {
        // tN sampled with sM uses unit N: the state of slot M goes there.
        for (const LayerSamplerUse& use : m_ps->Samplers())
            glBindSampler(use.unit, m_psSamplers[use.samplerSlot] ? m_psSamplers[use.samplerSlot]->Name() : 0);
    }
}

// Common start of both kinds of draw. False means that there is no vertex shader or that the
// program did not link; the caller then drops the draw without an error.
bool LayerContext::PrepareDraw()
{
    if (!m_vs)
        return false;
    const GLuint program = ProgramFor(m_vs.get(), m_ps.get(), BlendUsesSecondSource());
    if (!program)
        return false;
    glUseProgram(program);
    for (const auto& target : m_targets)
        if (target) {
            // The device hears of each colour target before the draw changes it. The write is
            // noted as well, so that a later copy or upload of the texture knows to wait.
            m_device->BeforeWrite(target->Texture());
            NoteTargetWrite(target->Texture());
        }
    if (m_depthView)
        NoteTargetWrite(m_depthView->Texture());
    ApplyState();
    return true;
}

// ShowLatePresent comes first, so that whatever it sends to GL is covered by the glFlush that
// follows.
void LayerContext::Flush()
{
    m_device->ShowLatePresent();
    glFlush();
}

void LayerContext::Draw(UINT vertexCount, UINT startVertex)
{
    CountLayerCall("ID3D11DeviceContext::Draw");
    if (!PrepareDraw())
        return;
    glDrawArrays(m_topology, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
    FinishUnorderedWrites();
}

void LayerContext::FinishUnorderedWrites()
{
    // D3D11 makes a draw's UAV writes visible to whatever reads next; GL
    // wants a barrier for image stores.
    for (const auto& uav : m_uavs)
        if (uav) {
            // One barrier with all bits covers the writes of every bound UAV, so the loop stops at
            // the first one it finds. Draws without UAVs pay nothing.
            glMemoryBarrier(GL_ALL_BARRIER_BITS);
            return;
        }
}

void LayerContext::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex)
{
    CountLayerCall("ID3D11DeviceContext::DrawIndexed");
    // The index buffer is tested first because without one GL would take the byte offset below for
    // a client memory address.
    if (!m_indexBuffer || !PrepareDraw())
        return;
    const size_t size = m_indexType == GL_UNSIGNED_INT ? 4 : 2;
    // GL wants a byte offset into the bound index buffer, passed as a pointer. With a buffer
    // offset of 64, 16-bit indices and startIndex 6, that is 64 + 6 * 2 = 76.
    const uintptr_t offset = m_indexOffset + static_cast<uintptr_t>(startIndex) * size;
    glDrawElementsBaseVertex(m_topology, static_cast<GLsizei>(indexCount), m_indexType,
                             reinterpret_cast<const void*>(offset), baseVertex);
    FinishUnorderedWrites();
}

void LayerContext::GenerateMips(ID3D11ShaderResourceView* view)
{
    CountLayerCall("ID3D11DeviceContext::GenerateMips");
    if (auto* layer = static_cast<LayerShaderResourceView*>(view); layer && layer->Texture())
        glGenerateTextureMipmap(layer->Texture()->Texture());
}

void LayerContext::Begin(ID3D11Asynchronous* query)
{
    if (query)
        static_cast<LayerQuery*>(query)->Begin();
}

void LayerContext::End(ID3D11Asynchronous* query)
{
    if (query)
        static_cast<LayerQuery*>(query)->End();
}

HRESULT LayerContext::GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags)
{
    CountLayerCall("ID3D11DeviceContext::GetData");
    return query ? static_cast<LayerQuery*>(query)->GetData(data, size, flags) : E_INVALIDARG;
}

// Maps a whole buffer, or the pixel buffer behind a staging texture; other textures give
// E_INVALIDARG. After a success, Unmap has to be called before GL can use the buffer in a draw or
// copy. The subresource and flags arguments are ignored.
HRESULT LayerContext::Map(ID3D11Resource* resource, UINT, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    CountLayerCall("ID3D11DeviceContext::Map");
    if (!mapped)
        return E_INVALIDARG;
    *mapped = {};
    // Lets the script force a failure. The result struct has been zeroed by now, so the caller
    // finds a null pData along with the error.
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
        // Unsynchronized means that GL does not wait for draws still reading the buffer. The
        // caller keeps D3D11's promise not to touch bytes that are in use.
        case D3D11_MAP_WRITE_NO_OVERWRITE: access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT; break;
        }
        if (type == D3D11_MAP_WRITE_DISCARD)
            glInvalidateBufferData(buffer->Name());
        mapped->pData = glMapNamedBufferRange(buffer->Name(), 0, size, access);
        // A buffer has no rows, so both pitches report its full size.
        mapped->RowPitch = static_cast<UINT>(size);
        mapped->DepthPitch = static_cast<UINT>(size);
        return mapped->pData ? S_OK : E_OUTOFMEMORY;
    }
    LayerTexture* texture = AsLayerTexture(resource);
    if (!texture || !texture->PixelBuffer())
        return E_INVALIDARG;
    // Every type but READ maps for both reading and writing, with no invalidate bit, so texels
    // that the caller does not write keep their values.
    const GLbitfield access = type == D3D11_MAP_READ ? GL_MAP_READ_BIT : GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    const GLsizeiptr size = static_cast<GLsizeiptr>(texture->RowPitch()) * texture->Rows();
    mapped->pData = glMapNamedBufferRange(texture->PixelBuffer(), 0, size, access);
    mapped->RowPitch = texture->RowPitch();
    mapped->DepthPitch = static_cast<UINT>(size);
    return mapped->pData ? S_OK : E_OUTOFMEMORY;
}

// Must pick the same GL buffer as Map did, so it makes the same choice between buffer and staging
// texture. Resources that cannot be mapped are ignored.
void LayerContext::Unmap(ID3D11Resource* resource, UINT)
{
    if (LayerBuffer* buffer = AsBuffer(resource))
        glUnmapNamedBuffer(buffer->Name());
    else if (LayerTexture* texture = AsLayerTexture(resource); texture && texture->PixelBuffer())
        glUnmapNamedBuffer(texture->PixelBuffer());
}

void LayerContext::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                                     UINT rowPitch, UINT)
{
    CountLayerCall("ID3D11DeviceContext::UpdateSubresource");
    if (!data)
        return;
    // For a buffer, the box's left and right are byte positions. An empty range, or one that ends
    // past the buffer, changes nothing.
    if (LayerBuffer* buffer = AsBuffer(resource)) {
        const UINT left = box ? box->left : 0;
        const UINT right = box ? box->right : buffer->Desc().ByteWidth;
        if (left < right && right <= buffer->Desc().ByteWidth)
            glNamedBufferSubData(buffer->Name(), left, right - left, data);
        return;
    }
    LayerTexture* texture = AsLayerTexture(resource);
    if (!texture)
        return;
    m_device->BeforeWrite(texture);
    // The upload must not overtake earlier rendering into the same texture.
    WaitForTargetWrites(texture);
    const LayerFormat& format = texture->Format();
    const D3D11_TEXTURE2D_DESC& desc = texture->Desc();
    // D3D11 numbers subresources as mip + slice * MipLevels, so for the first slice the number is
    // the mip level. Larger numbers are turned away by the check on MipLevels.
    const UINT level = subresource;
    // Each level halves the size but never goes below 1: a width of 256 is 32 at level 3, while a
    // width of 4 would shift to 0 and is taken as 1.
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
        // The box places the rows in the destination, while the source starts at its own first
        // byte. With a pitch of 256, 4-byte texels, left 2 and top 3, the first row goes to 3 *
        // 256 + 2 * 4 = 776 and is read from offset 0.
        for (UINT row = top; row < bottom; row++)
            glNamedBufferSubData(texture->PixelBuffer(), static_cast<GLintptr>(row) * pitch + left * format.bytes,
                                 bytes, static_cast<const uint8_t*>(data) + static_cast<size_t>(row - top) * rowPitch);
        return;
    }
    // While an unpack buffer is bound, GL takes the data pointer as an offset into it, so it has
    // to be unbound for an upload from memory.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (format.compressed) {
        // Rows of 4x4 blocks, rounded up: a height of 10 takes (10 + 3) / 4 = 3 rows, and with a
        // rowPitch of 64 that is 192 bytes.
        const UINT blockRows = (bottom - top + 3) / 4;
        glCompressedTextureSubImage2D(texture->Texture(), static_cast<GLint>(level), static_cast<GLint>(left),
                                      static_cast<GLint>(top), static_cast<GLsizei>(right - left),
                                      static_cast<GLsizei>(bottom - top), format.internalFormat,
                                      static_cast<GLsizei>(rowPitch * blockRows), data);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the source row length in texels, not bytes: a pitch of 1024 with 4-byte texels is
    // 256. Alignment 1 keeps GL from padding rows beyond that.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / format.bytes));
    glTextureSubImage2D(texture->Texture(), static_cast<GLint>(level), static_cast<GLint>(left),
                        static_cast<GLint>(top), static_cast<GLsizei>(right - left),
                        static_cast<GLsizei>(bottom - top), format.format, format.type, data);
    // Unpack state belongs to the GL context, so it goes back to 0, where the row length follows
    // the width of the upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void LayerContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    CountLayerCall("ID3D11DeviceContext::CopyResource");
    LayerBuffer* destinationBuffer = AsBuffer(destination);
    LayerBuffer* sourceBuffer = AsBuffer(source);
    if (destinationBuffer && sourceBuffer) {
        // Copies the shorter of the two sizes, so that neither buffer is overrun.
        glCopyNamedBufferSubData(sourceBuffer->Name(), destinationBuffer->Name(), 0, 0,
                                 std::min(sourceBuffer->Desc().ByteWidth, destinationBuffer->Desc().ByteWidth));
        return;
    }
    LayerTexture* to = AsLayerTexture(destination);
    LayerTexture* from = AsLayerTexture(source);
    // Size and format must match exactly; otherwise nothing is copied. Below, a staging texture is
    // recognised by having a pixel buffer and no GL texture, which gives four cases.
    if (!to || !from || to->Desc().Width != from->Desc().Width || to->Desc().Height != from->Desc().Height ||
        to->Format().internalFormat != from->Format().internalFormat)
        return;
    m_device->BeforeWrite(to);
    // Both textures may have rendering pending: the source must be complete before it is read, and
    // the destination must not be written by an older draw afterwards.
    WaitForTargetWrites(from);
    WaitForTargetWrites(to);
    const LayerFormat& format = from->Format();
    const GLsizei width = static_cast<GLsizei>(from->Desc().Width);
    const GLsizei height = static_cast<GLsizei>(from->Desc().Height);
    if (to->Texture() && from->Texture()) {
        glCopyImageSubData(from->Texture(), GL_TEXTURE_2D, 0, 0, 0, 0, to->Texture(), GL_TEXTURE_2D, 0, 0, 0, 0, width,
                           height, 1);
        return;
    }
    const GLsizei size = static_cast<GLsizei>(static_cast<size_t>(to->RowPitch()) * to->Rows());
    // With alignment 1, GL places rows directly after one another, so these transfers rely on the
    // staging RowPitch being the row's exact byte size.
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
        // The reverse direction: the unpack buffer supplies the texels, and null again stands for
        // its first byte.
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

void LayerContext::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                         UINT, ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box)
{
    CountLayerCall("ID3D11DeviceContext::CopySubresourceRegion");
    LayerBuffer* destinationBuffer = AsBuffer(destination);
    LayerBuffer* sourceBuffer = AsBuffer(source);
    if (destinationBuffer && sourceBuffer) {
        const UINT left = box ? box->left : 0;
        const UINT right = box ? box->right : sourceBuffer->Desc().ByteWidth;
        // The 64-bit sum cannot wrap. In 32 bits, x = 0xFFFFFFFF plus a length of 2 would give 1
        // and pass the test.
        if (left < right && right <= sourceBuffer->Desc().ByteWidth &&
            uint64_t{x} + (right - left) <= destinationBuffer->Desc().ByteWidth)
            glCopyNamedBufferSubData(sourceBuffer->Name(), destinationBuffer->Name(), left, x, right - left);
        return;
    }
    LayerTexture* to = AsLayerTexture(destination);
    LayerTexture* from = AsLayerTexture(source);
    if (!to || !from || to->Format().internalFormat != from->Format().internalFormat)
        return;
    m_device->BeforeWrite(to);
    WaitForTargetWrites(from);
    WaitForTargetWrites(to);
    const UINT fromLevel = sourceSubresource, toLevel = destinationSubresource;
    if (fromLevel >= from->Desc().MipLevels || toLevel >= to->Desc().MipLevels)
        return;
    // The limits are those of the chosen levels, which may differ between source and destination.
    const UINT fromWidth = std::max(from->Desc().Width >> fromLevel, 1u);
    const UINT fromHeight = std::max(from->Desc().Height >> fromLevel, 1u);
    const UINT toWidth = std::max(to->Desc().Width >> toLevel, 1u);
    const UINT toHeight = std::max(to->Desc().Height >> toLevel, 1u);
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    // The box is cut to the source level, so one that reaches past its right or bottom edge copies
    // the part that exists.
    const UINT right = box ? std::min(box->right, fromWidth) : fromWidth;
    const UINT bottom = box ? std::min(box->bottom, fromHeight) : fromHeight;
    // As D3D11: a region that falls outside either texture copies nothing.
    if (left >= right || top >= bottom || uint64_t{x} + (right - left) > toWidth ||
        uint64_t{y} + (bottom - top) > toHeight)
        return;
    const GLsizei width = static_cast<GLsizei>(right - left), height = static_cast<GLsizei>(bottom - top);
    const LayerFormat& format = from->Format();
    if (to->Texture() && from->Texture()) {
        glCopyImageSubData(from->Texture(), GL_TEXTURE_2D, static_cast<GLint>(fromLevel), static_cast<GLint>(left),
                           static_cast<GLint>(top), 0, to->Texture(), GL_TEXTURE_2D, static_cast<GLint>(toLevel),
                           static_cast<GLint>(x), static_cast<GLint>(y), 0, width, height, 1);
        return;
    }
    if (!from->Texture() || !to->PixelBuffer() || toLevel != 0)
        return;
    // Into a staging texture: rows of its layout through the pack buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, to->PixelBuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The size of the whole staging buffer. What remains after the start offset is passed to GL as
    // the limit for its writes.
    const GLsizeiptr size = static_cast<GLsizeiptr>(to->RowPitch()) * to->Rows();
    if (format.compressed) {
        // Whole blocks: the box and the point are block aligned.
        const UINT blocksWide = (to->Desc().Width + 3) / 4;
        // GL needs the block's dimensions and byte size to apply a row length to compressed data;
        // with these at 0 it ignores the row length and packs tightly.
        glPixelStorei(GL_PACK_COMPRESSED_BLOCK_WIDTH, 4);
        glPixelStorei(GL_PACK_COMPRESSED_BLOCK_HEIGHT, 4);
        glPixelStorei(GL_PACK_COMPRESSED_BLOCK_SIZE, static_cast<GLint>(format.bytes));
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(blocksWide * 4));
        // Byte position of the destination block. With 8-byte blocks, a RowPitch of 128, x = 8 and
        // y = 4, this is 1 * 128 + 2 * 8 = 144.
        const uintptr_t at = (y / 4) * static_cast<uintptr_t>(to->RowPitch()) + (x / 4) * format.bytes;
        glGetCompressedTextureSubImage(from->Texture(), static_cast<GLint>(fromLevel), static_cast<GLint>(left),
                                       static_cast<GLint>(top), 0, width, height, 1,
                                       static_cast<GLsizei>(size - static_cast<GLsizeiptr>(at)),
                                       reinterpret_cast<void*>(at));
        // Put back to 0 so that a later compressed readback, such as the one in CopyResource, is
        // not laid out by this copy's block settings.
        glPixelStorei(GL_PACK_COMPRESSED_BLOCK_WIDTH, 0);
        glPixelStorei(GL_PACK_COMPRESSED_BLOCK_HEIGHT, 0);
        glPixelStorei(GL_PACK_COMPRESSED_BLOCK_SIZE, 0);
    } else {
        // Rows are written Width texels apart, which has to agree with RowPitch, the step used for
        // the offset below.
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(to->Desc().Width));
        // Byte position of the first texel. With 4-byte texels, a RowPitch of 400, x = 10 and y =
        // 2, this is 800 + 40 = 840.
        const uintptr_t at = y * static_cast<uintptr_t>(to->RowPitch()) + x * static_cast<uintptr_t>(format.bytes);
        glGetTextureSubImage(from->Texture(), static_cast<GLint>(fromLevel), static_cast<GLint>(left),
                             static_cast<GLint>(top), 0, width, height, 1, format.format, format.type,
                             static_cast<GLsizei>(size - static_cast<GLsizeiptr>(at)), reinterpret_cast<void*>(at));
    }
    // Ends the changes of both branches. A row length left set would space out the rows of the
    // next readback.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}
