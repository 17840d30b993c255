/*
 * Turns D3D11 device calls into GL objects wrapped in the layer's own COM classes. Create adopts
 * the GL context that is current or makes a surfaceless one, and the calls that touch GL then rely
 * on that context being current. Shader bytecode passes from MakeCountedShader to MakeShader,
 * which decodes it, cross-compiles it and hands the text to CompileGlsl. The ID3D11Device creation
 * calls are counted first, and a failure the script asks for returns before a GL object exists.
 * The device also keeps track of at most one frame that a swap chain has yet to show.
 */
#include "LayerDevice.h"

#include <utility>

#include "D3D11LayerScript.h"
#include "LayerContext.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Bounds what SemanticLocation returns to 0 through 31.
constexpr GLuint kMaxVaryingLocations = 32;

GLenum AddressMode(D3D11_TEXTURE_ADDRESS_MODE mode)
{
    switch (mode) {
    case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
    case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP_TO_EDGE;
    }
}

// Returns 0 on failure, which GL never uses as a shader name, so callers can test the result as a
// flag. The null length array makes GL read the text up to its terminating zero.
GLuint CompileGlsl(GLenum type, const std::string& glsl)
{
    const GLuint shader = glCreateShader(type);
    const char* text = glsl.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    if (const std::optional<std::string> log =
            LayerGlFailureLog(glGetShaderiv, glGetShaderInfoLog, shader, GL_COMPILE_STATUS)) {
        // The generated text is printed beside the log because the line numbers in the log refer
        // to it, not to the bytecode.
        std::fprintf(stderr, "D3D11 layer: GLSL of a shader failed:\n%s\n%s\n", log->c_str(), text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Asks the decoded output signature, not the GLSL. Name and index are compared separately, so a
// second target has to arrive here as SV_TARGET in capitals with index 1.
bool WritesSecondTarget(const LayerShaderBlob& blob)
{
    for (const auto& output : blob.outputs)
        if (output.semantic == "SV_TARGET" && output.semanticIndex == 1)
            return true;
    return false;
}

// The pixel shader's text with its second target as the second source of
// target 0; empty when the text declares no output at location 1.
std::string DualSourceText(const std::string& glsl)
{
    // Matched character by character, so it must stay in step with the spacing the cross compiler
    // emits. "layout(location = 1) out vec4 b;" becomes "layout(location = 0, index = 1) out vec4
    // b;", while the output at location 0 keeps its text and with it index 0, GL's default.
    static constexpr std::string_view kSecondTarget = "layout(location = 1) out ";
    const size_t at = glsl.find(kSecondTarget);
    if (at == std::string::npos)
        return {};
    std::string dual = glsl;
    dual.replace(at, kSecondTarget.size(), "layout(location = 0, index = 1) out ");
    return dual;
}

// Decoding, the stage check, cross-compilation and GL compilation run in turn; the first to fail
// ends the call with E_INVALIDARG and *out still null.
template <typename Shader>
HRESULT MakeShader(LayerDevice& device, const void* bytecode, SIZE_T length, LayerShaderStage stage, GLenum type,
                   Shader** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    auto blob = LayerShaderBlob::Decode({static_cast<const uint8_t*>(bytecode), length});
    // A valid blob of the wrong stage is refused too: pixel bytecode given to CreateVertexShader
    // stops here and never reaches the GL compiler.
    if (!blob || blob->stage != stage)
        return E_INVALIDARG;
    LayerGlslResult glsl = CrossCompileToGlsl(*blob, device);
    if (!glsl.error.empty()) {
        std::fprintf(stderr, "D3D11 layer: shader refused: %s\n", glsl.error.c_str());
        return E_INVALIDARG;
    }
    const GLuint shader = CompileGlsl(type, glsl.glsl);
    if (!shader)
        return E_INVALIDARG;
    // Zero stands for "no variant". A variant that cannot be built does not fail the call: the
    // shader is still returned, with 0 passed to SetDualSource.
    GLuint dual = 0;
    // Has to run before the blob is moved into the shader object below, because it reads the
    // blob's outputs.
    if (stage == LayerShaderStage::Pixel && WritesSecondTarget(*blob)) {
        // D3D11 picks dual-source blending by the blend state, GL by the
        // output's index: the variant is made now, the draw chooses.
        const std::string second = DualSourceText(glsl.glsl);
        dual = second.empty() ? 0 : CompileGlsl(type, second);
    }
    *out = new Shader(shader, std::move(*blob), std::move(glsl.samplers));
    (*out)->SetDualSource(dual);
    return S_OK;
}

// A device call that makes a shader: counted, and refused when the script
// says it fails.
template <typename Shader, typename Interface>
HRESULT MakeCountedShader(LayerDevice& device, const char* call, const void* bytecode, SIZE_T length,
                          LayerShaderStage stage, GLenum type, Interface** shader)
{
    // Counted before the script is asked, so calls that are made to fail show up in the count as
    // well.
    CountLayerCall(call);
    if (LayerScript().Fails(call)) {
        *shader = nullptr;
        return E_INVALIDARG;
    }
    // MakeShader writes through a pointer to the concrete class, and an Interface** cannot stand
    // in for a Shader**. This stays null on failure, so the assignment below also clears the
    // caller's pointer.
    Shader* made = nullptr;
    const HRESULT hr = MakeShader(device, bytecode, length, stage, type, &made);
    *shader = made;
    return hr;
}

// A state object kept as its description: counted, out of memory when the
// script says the call fails.
template <typename Made, typename Desc, typename Interface>
HRESULT MakeStateObject(const char* call, const Desc* desc, Interface** state)
{
    // Callers name Made and let the other two types be deduced. A null desc or state returns
    // before *state is touched; a failure from the script leaves it null.
    CountLayerCall(call);
    if (!desc || !state)
        return E_INVALIDARG;
    *state = nullptr;
    if (LayerScript().Fails(call))
        return E_OUTOFMEMORY;
    *state = new Made(*desc);
    return S_OK;
}

} // namespace

// Returns a plain pointer: the reference QueryInterface took is dropped on return, so the result
// is valid only while the caller keeps the resource alive. Null and resources that are not 2D
// textures give null, which the view calls use as their type test. The cast relies on the texture
// being one this layer made.
LayerTexture* AsLayerTexture(ID3D11Resource* resource)
{
    ComRef<ID3D11Texture2D> texture;
    if (!resource || FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.put()))))
        return nullptr;
    return static_cast<LayerTexture*>(texture.get());
}

// Takes the GL getters as arguments, so the same body works for programs when given the
// glGetProgram pair. No value means success; a failure yields a string even when the driver wrote
// no log.
std::optional<std::string> LayerGlFailureLog(PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC read, GLuint object,
                                             GLenum status)
{
    GLint done = GL_FALSE;
    get(object, status, &done);
    if (done)
        return std::nullopt;
    // GL writes at most 2047 characters and a terminating zero, so a longer log is cut. Zeroing
    // the array keeps it a valid empty string if nothing is written.
    char log[2048] = {};
    read(object, sizeof(log), nullptr, log);
    return std::string(log);
}

// Bytes in one row of level 0. Compressed formats round up to whole 4x4 blocks: with 8-byte
// blocks, a width of 10 gives (10 + 3) / 4 = 3 blocks, or 24 bytes.
UINT LayerTexture::RowPitch() const
{
    return m_format.compressed ? ((m_desc.Width + 3) / 4) * m_format.bytes : m_desc.Width * m_format.bytes;
}

// Counts rows of blocks when the format is compressed, so a height of 10 is 3 rows, and RowPitch()
// times Rows() is the tightly packed size of level 0.
UINT LayerTexture::Rows() const
{
    return m_format.compressed ? (m_desc.Height + 3) / 4 : m_desc.Height;
}

LayerDevice::LayerDevice(D3D_FEATURE_LEVEL level) : m_level(level) {}

// Returns null when no GL context can be had or the context lacks a needed function; a context
// made here is then released by its unique_ptr.
LayerDevice* LayerDevice::Create(D3D_FEATURE_LEVEL level, IDXGIAdapter* adapter, bool debug)
{
    std::unique_ptr<LayerOwnContext> own;
    // glad is loaded only for the layer's own context. An application that arrives with a current
    // context must have loaded it already, or the check below finds null pointers.
    if (LayerCurrentEgl::Save().context == EGL_NO_CONTEXT) {
        own = LayerOwnContext::CreateSurfaceless();
        if (!own || !gladLoadGL(reinterpret_cast<GLADloadfunc>(eglGetProcAddress)))
            return nullptr;
    }
    // glad leaves the pointers of unsupported functions null. glCreateTextures stands for direct
    // state access, which the creation calls here depend on.
    if (!glClipControl || !glCreateTextures)
        return nullptr;
    // D3D11's depth range. Y keeps GL's origin: vertex shaders negate
    // clip-space Y (see the cross compiler), which puts each row where D3D11
    // puts it while the rasterizer breaks ties as for the OpenGL renderer.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    LayerDevice* device = new LayerDevice(level);
    device->m_ownContext = std::move(own);
    // Saved only after an own context has been set up, so MakeCurrent brings back the context the
    // device's objects live in, whether adopted or made here.
    device->m_current = LayerCurrentEgl::Save();
    device->m_adapter = ComRef<IDXGIAdapter>::share(adapter);
    device->m_debug = debug;
    // The extension's counters are the ones GL 4.6 made core.
    device->m_pipelineStatistics = GLAD_GL_VERSION_4_6 || GLAD_GL_ARB_pipeline_statistics_query;
    // Made last, when the members above are set. The context keeps the device as a plain pointer
    // without a reference; a counted one would form a cycle and keep both alive.
    device->m_context = new LayerContext(device);
    return device;
}

LayerDevice::~LayerDevice()
{
    // Drops the device's own reference. Members are destroyed after this body, so a GL context
    // made by Create still exists while the immediate context is being released.
    m_context->Release();
}

// The DXGI and info queue interfaces are separate bases of the device, so the cast has to pick the
// matching one; a pointer to another base would carry the wrong method table. Success hands out
// one reference, and other ids go to LayerObject.
HRESULT LayerDevice::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IDXGIDevice::kIid || iid == IDXGIObject::kIid) {
        AddRef();
        *object = static_cast<IDXGIDevice*>(this);
        return S_OK;
    }
    // Only the debug device has a message queue.
    if (iid == ID3D11InfoQueue::kIid) {
        *object = nullptr;
        if (!m_debug)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<ID3D11InfoQueue*>(this);
        return S_OK;
    }
    return LayerObject::QueryInterface(iid, object);
}

// An adapter given to Create is returned as it is. Without one, adapter 0 is looked up on the
// first call and kept, so later calls take the short path and return the same object.
HRESULT LayerDevice::GetAdapter(IDXGIAdapter** adapter)
{
    if (!adapter)
        return E_POINTER;
    *adapter = nullptr;
    if (m_adapter)
        return m_adapter->QueryInterface(IDXGIAdapter::kIid, reinterpret_cast<void**>(adapter));
    // The device made on the default adapter: the factory's first.
    ComRef<IDXGIFactory5> factory;
    if (FAILED(CreateDXGIFactory2(0, IID_PPV_ARGS(factory.put()))))
        return DXGI_ERROR_NOT_FOUND;
    ComRef<IDXGIAdapter1> first;
    const HRESULT hr = factory->EnumAdapters1(0, first.put());
    if (FAILED(hr))
        return hr;
    // detach passes the reference from EnumAdapters1 to m_adapter, and AddRef makes the second
    // one, which belongs to the caller. Without it, the caller's Release would take away the
    // reference the device relies on.
    m_adapter = ComRef<IDXGIAdapter>(first.detach());
    m_adapter->AddRef();
    *adapter = m_adapter.get();
    return S_OK;
}

// The DXGI parent of a device is its adapter. The local reference ends on return; the caller keeps
// the one QueryInterface added.
HRESULT LayerDevice::GetParent(REFIID iid, void** parent)
{
    ComRef<IDXGIAdapter> adapter;
    const HRESULT hr = GetAdapter(adapter.put());
    if (FAILED(hr))
        return hr;
    return adapter->QueryInterface(iid, parent);
}

HRESULT LayerDevice::AddStorageFilterEntries(const D3D11_INFO_QUEUE_FILTER* filter)
{
    // The layer raises no messages, so there is nothing for a filter to hold back.
    return filter ? S_OK : E_INVALIDARG;
}

// Where GL offers no reset query the pointer is null, and the context counts as not lost.
bool LayerDevice::ContextLost() const
{
    return glGetGraphicsResetStatus && glGetGraphicsResetStatus() != GL_NO_ERROR;
}

bool LayerDevice::MakeCurrent() const
{
    return m_current.Restore();
}

// Registers the frame a chain has left unshown. The same chain registering again just replaces the
// buffer, without a call to ShowLate.
void LayerDevice::SetLatePresent(LatePresent* chain, const LayerTexture* buffer)
{
    // Another chain's frame is older: it goes out first.
    if (m_latePresent != chain)
        ShowLatePresent();
    m_latePresent = chain;
    m_lateBuffer = buffer;
}

// A chain that is not the registered one changes nothing here, so it can call this without asking
// first and cannot drop another chain's frame.
void LayerDevice::ForgetLatePresent(const LatePresent* chain)
{
    if (m_latePresent != chain)
        return;
    m_latePresent = nullptr;
    m_lateBuffer = nullptr;
}

void LayerDevice::ShowLatePresent()
{
    // Both members are cleared before ShowLate runs, so a call that comes back here from inside it
    // finds no chain and does not recurse.
    LatePresent* chain = std::exchange(m_latePresent, nullptr);
    m_lateBuffer = nullptr;
    if (chain)
        chain->ShowLate();
}

// Adds a reference that the caller has to release; the device keeps its own until its destructor.
void LayerDevice::GetImmediateContext(ID3D11DeviceContext** context)
{
    m_context->AddRef();
    *context = m_context;
}

// Numbers semantics in order of first request, so shaders made separately get the same location
// for the same name and index, such as TEXCOORD1.
GLuint LayerDevice::SemanticLocation(const LayerSignatureElement& element)
{
    const auto key = std::make_pair(element.semantic, element.semanticIndex);
    // emplace leaves an existing entry alone, and the size is read before the insertion: the first
    // pair gets 0, the second 1, and asking for the first again still gives 0.
    const auto [it, inserted] = m_semanticLocations.emplace(key, static_cast<GLuint>(m_semanticLocations.size()));
    return it->second % kMaxVaryingLocations;
}

HRESULT LayerDevice::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                  ID3D11Buffer** buffer)
{
    CountLayerCall("ID3D11Device::CreateBuffer");
    if (!desc || !buffer || desc->ByteWidth == 0)
        return E_INVALIDARG;
    *buffer = nullptr;
    if (LayerScript().Fails("ID3D11Device::CreateBuffer"))
        return E_OUTOFMEMORY;
    GLuint name = 0;
    glCreateBuffers(1, &name);
    // A hint to GL about expected use, not a restriction on it. Default and immutable buffers
    // share GL_STATIC_DRAW.
    const GLenum usage = desc->Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW
                         : desc->Usage == D3D11_USAGE_STAGING ? GL_STREAM_READ
                                                              : GL_STATIC_DRAW;
    // A null source allocates the store with undefined contents. The named call leaves buffer
    // bindings alone, so creating a buffer does not disturb what the context has bound.
    glNamedBufferData(name, desc->ByteWidth, initial ? initial->pSysMem : nullptr, usage);
    *buffer = new LayerBuffer(*desc, name);
    return S_OK;
}

// Accepts single textures of known formats, 1 to 16384 on a side. A staging texture is backed by a
// pixel buffer and has no GL texture; other usages are the reverse, so one of name and pixels
// stays 0.
HRESULT LayerDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                     ID3D11Texture2D** texture)
{
    CountLayerCall("ID3D11Device::CreateTexture2D");
    if (!desc || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    const LayerFormat* format = FindLayerFormat(desc->Format);
    if (!format || desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 ||
        desc->ArraySize != 1)
        return E_INVALIDARG;
    if (LayerScript().Fails("ID3D11Device::CreateTexture2D"))
        return E_OUTOFMEMORY;
    D3D11_TEXTURE2D_DESC stored = *desc;
    if (stored.MipLevels == 0)
        stored.MipLevels = 1;
    GLuint name = 0;
    GLuint pixels = 0;
    if (desc->Usage == D3D11_USAGE_STAGING) {
        // Exists just to work out the size through RowPitch and Rows, with 0 for both GL names. A
        // 10 by 10 texture with 8-byte blocks needs 24 * 3 = 72 bytes.
        LayerTexture probe(stored, *format, 0, 0);
        glCreateBuffers(1, &pixels);
        // The cast comes before the multiplication so that it is done in 64 bits: 16384 rows of
        // 16384 texels at 16 bytes make 4294967296, one more than a UINT holds.
        glNamedBufferData(pixels, static_cast<GLsizeiptr>(probe.RowPitch()) * probe.Rows(), nullptr, GL_STREAM_READ);
    } else {
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, static_cast<GLsizei>(stored.MipLevels), format->internalFormat,
                           static_cast<GLsizei>(desc->Width), static_cast<GLsizei>(desc->Height));
        // GL counts levels from 0, so with 4 levels the last is 3.
        glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(stored.MipLevels - 1));
        if (format->alphaOnly) {
            // Such formats keep their alpha in the red channel. The swizzle makes a sample read as
            // (0, 0, 0, red), which is what a D3D11 shader gets from an alpha format.
            const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        }
        if (format->depthStencil)
            glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    }
    LayerTexture* made = new LayerTexture(stored, *format, name, pixels);
    *texture = made;
    if (initial && initial->pSysMem) {
        // The null box means the whole of subresource 0, with source rows SysMemPitch bytes apart.
        m_context->UpdateSubresource(made, 0, nullptr, initial->pSysMem, initial->SysMemPitch, 0);
    }
    return S_OK;
}

HRESULT LayerDevice::CreateShaderResourceView(ID3D11Resource* resource, const void* desc,
                                              ID3D11ShaderResourceView** view)
{
    CountLayerCall("ID3D11Device::CreateShaderResourceView");
    if (!resource || !view)
        return E_INVALIDARG;
    *view = nullptr;
    if (LayerScript().Fails("ID3D11Device::CreateShaderResourceView"))
        return E_OUTOFMEMORY;
    ComRef<ID3D11Buffer> buffer;
    // Success tells a buffer from a texture. This branch returns on each of its paths, so the code
    // after it deals with textures alone.
    if (SUCCEEDED(resource->QueryInterface(IID_PPV_ARGS(buffer.put())))) {
        // A structured buffer's elements; the description names the range.
        auto* layer = static_cast<LayerBuffer*>(buffer.get());
        const auto* srv = static_cast<const D3D11_SHADER_RESOURCE_VIEW_DESC*>(desc);
        const D3D11_BUFFER_DESC& bd = layer->Desc();
        if (!srv || srv->ViewDimension != D3D11_SRV_DIMENSION_BUFFER || !(bd.BindFlags & D3D11_BIND_SHADER_RESOURCE) ||
            !(bd.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) || bd.StructureByteStride == 0)
            return E_INVALIDARG;
        // Widened before multiplying: element 268435456 at a stride of 16 would wrap to offset 0
        // in 32 bits and pass the range check.
        const uint64_t offset = uint64_t{srv->Buffer.FirstElement} * bd.StructureByteStride;
        const uint64_t size = uint64_t{srv->Buffer.NumElements} * bd.StructureByteStride;
        // In a 256-byte buffer with a stride of 16, first element 4 and count 12 give 64 + 192 =
        // 256 and pass; count 13 ends at 272 and is refused. Values that pass fit a UINT, so the
        // casts below lose nothing.
        if (size == 0 || offset + size > bd.ByteWidth)
            return E_INVALIDARG;
        *view = new LayerShaderResourceView(layer, static_cast<UINT>(offset), static_cast<UINT>(size));
        return S_OK;
    }
    LayerTexture* texture = AsLayerTexture(resource);
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_SHADER_RESOURCE))
        return E_INVALIDARG;
    *view = new LayerShaderResourceView(texture);
    return S_OK;
}

// A null resource needs no check of its own, because AsLayerTexture answers it with null.
HRESULT LayerDevice::CreateRenderTargetView(ID3D11Resource* resource, const void*, ID3D11RenderTargetView** view)
{
    CountLayerCall("ID3D11Device::CreateRenderTargetView");
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    LayerTexture* texture = AsLayerTexture(resource);
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_RENDER_TARGET) ||
        LayerScript().Fails("ID3D11Device::CreateRenderTargetView"))
        return E_INVALIDARG;
    *view = new LayerRenderTargetView(texture);
    return S_OK;
}

// Asks for a depth-stencil format besides the bind flag, since GL takes no other kind as a depth
// attachment. Without a description the view is writable.
HRESULT LayerDevice::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                            ID3D11DepthStencilView** view)
{
    CountLayerCall("ID3D11Device::CreateDepthStencilView");
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    LayerTexture* texture = AsLayerTexture(resource);
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_DEPTH_STENCIL) || !texture->Format().depthStencil)
        return E_INVALIDARG;
    *view = new LayerDepthStencilView(texture, desc && (desc->Flags & D3D11_DSV_READ_ONLY_DEPTH));
    return S_OK;
}

// Compressed and depth-stencil formats are refused because GL cannot bind them to an image unit
// for shader writes.
HRESULT LayerDevice::CreateUnorderedAccessView(ID3D11Resource* resource, const void*,
                                               ID3D11UnorderedAccessView** view)
{
    CountLayerCall("ID3D11Device::CreateUnorderedAccessView");
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    LayerTexture* texture = AsLayerTexture(resource);
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_UNORDERED_ACCESS) || texture->Format().compressed ||
        texture->Format().depthStencil)
        return E_INVALIDARG;
    *view = new LayerUnorderedAccessView(texture);
    return S_OK;
}

HRESULT LayerDevice::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state)
{
    return MakeStateObject<LayerDepthStencilState>("ID3D11Device::CreateDepthStencilState", desc, state);
}

HRESULT LayerDevice::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    return MakeStateObject<LayerBlendState>("ID3D11Device::CreateBlendState", desc, state);
}

HRESULT LayerDevice::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    return MakeStateObject<LayerRasterizerState>("ID3D11Device::CreateRasterizerState", desc, state);
}

HRESULT LayerDevice::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query)
{
    CountLayerCall("ID3D11Device::CreateQuery");
    if (!desc || !query)
        return E_INVALIDARG;
    *query = nullptr;
    // Pipeline statistics count as known only if Create found GL's counters; the other three kinds
    // are accepted regardless.
    const bool known = desc->Query == D3D11_QUERY_EVENT || desc->Query == D3D11_QUERY_TIMESTAMP ||
                       desc->Query == D3D11_QUERY_TIMESTAMP_DISJOINT ||
                       (desc->Query == D3D11_QUERY_PIPELINE_STATISTICS && m_pipelineStatistics);
    if (!known || LayerScript().Fails("ID3D11Device::CreateQuery"))
        return E_INVALIDARG;
    *query = new LayerQuery(desc->Query);
    return S_OK;
}

HRESULT LayerDevice::CheckFormatSupport(DXGI_FORMAT format, UINT* support)
{
    CountLayerCall("ID3D11Device::CheckFormatSupport");
    if (!support)
        return E_INVALIDARG;
    *support = 0;
    const LayerFormat* layer = FindLayerFormat(format);
    // The script can refuse a single format, because its number is part of the name asked for:
    // DXGI_FORMAT_R8G8B8A8_UNORM is "ID3D11Device::CheckFormatSupport:28". The count above lumps
    // all formats together.
    if (!layer || LayerScript().Fails("ID3D11Device::CheckFormatSupport:" + std::to_string(format)))
        return E_FAIL;
    *support = D3D11_FORMAT_SUPPORT_TEXTURE2D;
    // Compressed formats keep the texture flag alone. Integer formats may be targets but are not
    // reported as blendable, since GL does not blend integer colour buffers.
    if (layer->depthStencil)
        *support |= D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    else if (!layer->compressed)
        *support |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW |
                    (layer->integer ? 0 : D3D11_FORMAT_SUPPORT_BLENDABLE);
    return S_OK;
}

HRESULT LayerDevice::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    CountLayerCall("ID3D11Device::CheckFeatureSupport");
    // GL 4 has double precision in every stage.
    if (feature == D3D11_FEATURE_DOUBLES && data && size == sizeof(D3D11_FEATURE_DATA_DOUBLES)) {
        static_cast<D3D11_FEATURE_DATA_DOUBLES*>(data)->DoublePrecisionFloatShaderOps = 1;
        return S_OK;
    }
    // The size must equal that of the structure, so the write below stays within the caller's
    // memory.
    if (feature != D3D11_FEATURE_D3D11_OPTIONS2 || !data || size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS2))
        return E_INVALIDARG;
    // No rasterizer-ordered views: GL has no such thing in core.
    *static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS2*>(data) = {};
    return S_OK;
}

HRESULT LayerDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler)
{
    CountLayerCall("ID3D11Device::CreateSamplerState");
    if (!desc || !sampler)
        return E_INVALIDARG;
    *sampler = nullptr;
    if (LayerScript().Fails("ID3D11Device::CreateSamplerState"))
        return E_OUTOFMEMORY;
    GLuint name = 0;
    glCreateSamplers(1, &name);
    // The filter's bits: 0x1 linear mip, 0x4 linear magnification, 0x10
    // linear minification, 0x40 anisotropic.
    const bool mipLinear = desc->Filter & 0x1;
    const bool magLinear = desc->Filter & 0x4;
    const bool minLinear = desc->Filter & 0x10;
    // GL folds the minification and mip filters into one value: Filter 0x14 gives
    // GL_LINEAR_MIPMAP_NEAREST and 0x15 gives GL_LINEAR_MIPMAP_LINEAR.
    const GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                       : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(desc->AddressU)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(desc->AddressV)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(desc->AddressW)));
    glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc->BorderColor);
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc->MinLOD);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc->MaxLOD);
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc->MipLODBias);
    // A sampler starts out at 1, so there is nothing to send for that, and GL raises an error for
    // a value below 1.
    if ((desc->Filter & 0x40) && desc->MaxAnisotropy > 1)
        glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(desc->MaxAnisotropy));
    *sampler = new LayerSampler(name);
    return S_OK;
}

HRESULT LayerDevice::CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                        ID3D11VertexShader** shader)
{
    return MakeCountedShader<LayerVertexShader>(*this, "ID3D11Device::CreateVertexShader", bytecode, length,
                                                LayerShaderStage::Vertex, GL_VERTEX_SHADER, shader);
}

HRESULT LayerDevice::CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                       ID3D11PixelShader** shader)
{
    return MakeCountedShader<LayerPixelShader>(*this, "ID3D11Device::CreatePixelShader", bytecode, length,
                                               LayerShaderStage::Pixel, GL_FRAGMENT_SHADER, shader);
}

// Resolves the element names against the inputs of the given vertex shader, so the stored
// attributes carry locations instead of semantics. A count of 0 is accepted for a shader without
// inputs, and elements may then be null.
HRESULT LayerDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                       SIZE_T length, ID3D11InputLayout** layout)
{
    CountLayerCall("ID3D11Device::CreateInputLayout");
    if (!layout)
        return E_INVALIDARG;
    *layout = nullptr;
    const auto blob = LayerShaderBlob::Decode({static_cast<const uint8_t*>(bytecode), length});
    if (!blob || blob->stage != LayerShaderStage::Vertex || (count && !elements) ||
        LayerScript().Fails("ID3D11Device::CreateInputLayout"))
        return E_INVALIDARG;
    std::vector<LayerVertexAttribute> attributes;
    // Where the last element of each slot ended. A slot seen for the first time starts at 0.
    std::map<UINT, UINT> slotEnds;
    for (UINT i = 0; i < count; i++) {
        const D3D11_INPUT_ELEMENT_DESC& element = elements[i];
        const LayerFormat* format = FindLayerFormat(element.Format);
        // The slot limit matches the 16 vertex buffers the context can bind; a format without
        // components cannot feed an attribute.
        if (!format || !format->components || !element.SemanticName || element.InputSlot >= 16)
            return E_INVALIDARG;
        const LayerSignatureElement wanted = SplitSemantic(element.SemanticName, 0);
        const UINT offset =
            element.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnds[element.InputSlot] : element.AlignedByteOffset;
        // Explicit offsets move the end too. In one slot, a 12-byte element and then an 8-byte
        // one, both appended, land at 0 and 12 and leave the end at 20.
        slotEnds[element.InputSlot] = offset + format->bytes;
        // An element that matches no shader input adds no attribute, but its bytes were counted
        // above, so appended elements after it keep their right offsets.
        for (const auto& input : blob->inputs)
            if (input.semantic == wanted.semantic && input.semanticIndex == element.SemanticIndex)
                attributes.push_back({input.location, format, element.InputSlot, offset});
    }
    // As D3D11: every input of the shader must be fed by the layout.
    for (const auto& input : blob->inputs) {
        bool fed = false;
        for (const auto& attribute : attributes)
            fed |= attribute.location == input.location;
        if (!fed)
            return E_INVALIDARG;
    }
    *layout = new LayerInputLayout(std::move(attributes));
    return S_OK;
}
