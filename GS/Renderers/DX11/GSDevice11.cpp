// The Direct3D 11 device: construction, opening and closing, the feature
// record, texture creation and the device factory of the front end.
#include "GSDevice11.h"

#include "Assertions.h"
#include "Config.h"
#include "D3DAdapters.h"
#include "EmuHost.h"
#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "HlslMacroList.h"
#include "SoftwareGLDriver.h"
#include "Renderers/Common/ShaderConvertVariant.h"

#include <fmt/format.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace {

// In order of preference, as the runtime takes the first level it can provide. 10.0 is the lowest
// accepted, and device creation fails below it.
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                                D3D_FEATURE_LEVEL_10_0};

// The offsets describe the vertices written for conversions: position in bytes 0-15, texture
// coordinates in 16-23, colour in 28-31. Bytes 24-27 are not read, so the colour must not be moved
// up to close the gap.
constexpr D3D11_INPUT_ELEMENT_DESC kConvertInput[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
};
// Tightly packed, 20 bytes a vertex, in the order of ImGui's own vertex: position, texture
// coordinates, colour.
constexpr D3D11_INPUT_ELEMENT_DESC kImGuiInput[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
};
// Debug layer message IDs that OpenDevice keeps out of the info queue. A message stopped by the
// storage filter doesn't trigger the break on its severity either.
constexpr D3D11_MESSAGE_ID kHiddenDebugMessages[] = {9, 7, 3146081, 410};

// Makes the macro that marks the entry being compiled: "ps_primid_image_init_0" gives
// "__ps_primid_image_init_0__".
std::string WrapEntryMacroName(const char* entry) { return std::string("__") + entry + "__"; }

const char* Bool(bool b) { return b ? "1" : "0"; }

// A static inside a function is constructed at its first use, so a callback can be registered
// whatever the order in which other globals are initialized.
std::function<bool()>& FullscreenQuery()
{
    static std::function<bool()> query;
    return query;
}

std::function<std::string()>& FullscreenModeSource()
{
    static std::function<std::string()> source;
    return source;
}

} // namespace

// The callback lives outside the device object: it is shared by the devices of the process and
// survives closing and reopening one.
void GSDevice11::SetFullscreenQuery(std::function<bool()> query) { FullscreenQuery() = std::move(query); }
// Without a registered or with an empty callback the answer is no.
bool GSDevice11::HostWantsFullscreen() { return FullscreenQuery() && FullscreenQuery()(); }
void GSDevice11::SetFullscreenModeSource(std::function<std::string()> mode) { FullscreenModeSource() = std::move(mode); }

// A registered source supplies the mode as text to be parsed here; without one,
// ParseFullscreenMode finds the mode itself.
bool GSDevice11::RequestedFullscreenMode(uint32_t* width, uint32_t* height, float* refreshRate)
{
    if (!FullscreenModeSource())
        return ParseFullscreenMode(width, height, refreshRate);
    return ParseFullscreenModeText(FullscreenModeSource()(), width, height, refreshRate);
}

GSDevice11::GSDevice11()
{
    s_instance = this;
    // The record is cleared bytewise, so it has to stay a plain struct. The values set after it
    // hold until a device is open; LogFeatureSupport then replaces those that depend on the
    // adapter.
    std::memset(&features, 0, sizeof(features));
    features.primitiveId = 1;
    features.stencilBuffer = 1;
    features.casSharpening = 1;
    features.maxTextureSize = 8192;
}

GSDevice11::~GSDevice11()
{
    // Also cleans up after an OpenDevice that failed once the device existed, since that function
    // returns without undoing its earlier steps.
    if (m_device)
        CloseDevice();
    // A device created later may have registered itself meanwhile, and its pointer must not be
    // cleared.
    if (s_instance == this)
        s_instance = nullptr;
}

// Translates the usage bits into bind flags and wraps the new texture. The caller owns the
// returned object, as CloseDevice shows with the null texture. Without a device, with a size or
// level count below 1, or on a failed allocation, the result is null.
GSTexture* GSDevice11::CreateTextureObject(uint8_t usage, int32_t width, int32_t height, int32_t levels,
                                           GSTexture::PixelFormat format)
{
    if (!m_device || width <= 0 || height <= 0 || levels <= 0)
        return nullptr;
    D3D11_TEXTURE2D_DESC desc = {static_cast<UINT>(width), static_cast<UINT>(height), static_cast<UINT>(levels), 1,
                                 GSTexture11Format(format), {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    constexpr uint8_t kTargetBits = GSTexture::UsageDepthStencil | GSTexture::UsageRenderTarget |
                                    GSTexture::UsageUnorderedAccess;
    if (usage == 0) {
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // Direct3D generates mip levels only for textures bindable both as shader resource and as
        // render target. Block-compressed formats can't be render targets, so their levels have to
        // be filled by other means.
        if (levels >= 2 && !GSTexture::IsBlockCompressed(format)) {
            desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
            desc.MiscFlags |= D3D11_RESOURCE_MISC_GENERATE_MIPS;
        }
    } else if (usage & kTargetBits) {
        // Targets stay readable by shaders too, and the bits combine: render target with unordered
        // access gets three bind flags.
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        if (usage & GSTexture::UsageDepthStencil)
            desc.BindFlags |= D3D11_BIND_DEPTH_STENCIL;
        if (usage & GSTexture::UsageRenderTarget)
            desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
        if (usage & GSTexture::UsageUnorderedAccess)
            desc.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    } else {
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    }
    ComRef<ID3D11Texture2D> texture;
    if (FAILED(m_device->CreateTexture2D(&desc, nullptr, texture.put()))) {
        GSErrorPrintf("D3D11: Failed to allocate %dx%d surface", width, height);
        return nullptr;
    }
    return new GSTexture11(std::move(texture), desc, usage, format);
}

std::unique_ptr<GSDownloadTexture> GSDevice11::CreateReadbackTexture(uint32_t width, uint32_t height,
                                                                     GSTexture::PixelFormat format)
{
    return GSDownloadTexture11::Create(width, height, format);
}

// The steps depend on each other: the factory finds the adapter, the device is needed by the swap
// chain, the shader cache must be open before shaders are built, and the features must be known
// before the buffers. A failure after device creation leaves the finished parts in place for
// CloseDevice.
bool GSDevice11::OpenDevice(VSyncMode mode, bool allowThrottle)
{
    s_instance = this;
    if (!GSDevice::OpenDevice(mode, allowThrottle))
        return false;
    const bool debug = ActiveGSConfig.DebugGraphicsApi();
    m_factory = CreateDxgiFactory(debug);
    if (!m_factory)
        return false;

    ComRef<IDXGIAdapter1> adapter = EnumerateAdapterNames(m_factory.get(), ActiveGSConfig.AdapterName);
    ComRef<ID3D11Device> device;
    ComRef<ID3D11DeviceContext> context;
    // Direct3D demands the unknown driver type with an explicit adapter, and the hardware type to
    // choose the default one when the adapter is null.
    const HRESULT hr = D3D11CreateDevice(adapter.get(), adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE,
                                         nullptr, debug ? D3D11_CREATE_DEVICE_DEBUG : 0, kFeatureLevels,
                                         static_cast<UINT>(std::size(kFeatureLevels)), D3D11_SDK_VERSION, device.put(),
                                         &m_featureLevel, context.put());
    // The members hold newer interfaces than the creation call returns, so both are queried. The
    // checks stop at the first failure, which keeps a null device from being used.
    if (FAILED(hr) || FAILED(device->QueryInterface(IID_PPV_ARGS(m_device.put()))) ||
        FAILED(context->QueryInterface(IID_PPV_ARGS(m_context.put())))) {
        // One of the two queries may have succeeded. Both members are cleared, as the destructor
        // takes a set device as one to close.
        m_device.reset();
        m_context.reset();
        EmuHost::reportError("GS", fmt::format("Failed to create D3D11 device: 0x{:08X}. A GPU which supports "
                                               "Direct3D Feature Level 10.0 is required.",
                                               static_cast<uint32_t>(hr)));
        return false;
    }
    // The members hold references of their own, so these temporary ones can go.
    adapter.reset();
    device.reset();
    context.reset();

    // Breaking on messages is limited to runs under a debugger; without one, the break would end
    // the process.
    if (debug && DebuggerAttached()) {
        ComRef<ID3D11InfoQueue> queue;
        if (SUCCEEDED(m_device->QueryInterface(IID_PPV_ARGS(queue.put())))) {
            queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, 1);
            queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_WARNING, 1);
            D3D11_INFO_QUEUE_FILTER filter = {};
            // The filter takes a pointer to non-const IDs, hence the copy of the constant list.
            D3D11_MESSAGE_ID hidden[std::size(kHiddenDebugMessages)];
            std::copy(std::begin(kHiddenDebugMessages), std::end(kHiddenDebugMessages), hidden);
            filter.DenyList.NumIDs = static_cast<UINT>(std::size(hidden));
            filter.DenyList.pIDList = hidden;
            queue->AddStorageFilterEntries(&filter);
        }
    }

    {
        // Goes from the device back to its adapter, which gives the real name even if the default
        // adapter was requested.
        ComRef<IDXGIDevice> dxgi;
        ComRef<IDXGIAdapter1> parent;
        if (SUCCEEDED(m_device->QueryInterface(IID_PPV_ARGS(dxgi.put()))) &&
            SUCCEEDED(dxgi->GetParent(IID_PPV_ARGS(parent.put())))) {
            name = GetAdapterName(parent.get());
            GSInfoPrintf("D3D11: Adapter: %s", name.c_str());
            if (SoftwareGLDriver::IsSoftwareRenderer(name.c_str()))
                SoftwareGLDriver::KeepFreedHeap();
        } else {
            GSErrorPrintf("D3D11: Failed to obtain adapter name.");
        }
    }

    // Allowing tearing is an optional DXGI feature; a failed query counts as not supported.
    BOOL tearing = 0;
    m_tearingSupported = SUCCEEDED(m_factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing,
                                                                  sizeof(tearing))) &&
                         tearing == 1;

    // The window has to be known before a swap chain can be made for it. A surfaceless device
    // opens without a swap chain.
    if (!AcquireRenderWindow(true))
        return false;
    if (window.type != WindowInfo::Surfaceless && !CreateSwapChain())
        return false;

    // Stays null outside debug mode, so code that uses annotations has to test it.
    if (debug)
        m_context->QueryInterface(IID_PPV_ARGS(m_annotation.put()));

    // A cache that doesn't open costs only a warning and the device continues. The call must still
    // come before CreateDeviceObjects, whose shaders are requested through the cache.
    if (!m_shaderCache.Open(m_featureLevel, debug))
        GSWarningPrintf("D3D11: Shader cache failed to open.");

    {
        ComRef<IDXGIDevice> dxgi;
        ComRef<IDXGIAdapter1> parent;
        if (SUCCEEDED(m_device->QueryInterface(IID_PPV_ARGS(dxgi.put()))) &&
            SUCCEEDED(dxgi->GetParent(IID_PPV_ARGS(parent.put()))))
            features.amdAdapter = GetAdapterVendor(parent.get()) == AdapterVendor::AMD;
    }
    // The feature record decides which buffers and views CreateDeviceObjects makes, so this order
    // can't be swapped.
    LogFeatureSupport();
    return CreateDeviceObjects();
}

// Fills the feature record as well as logging it. Order matters within it: the level flag,
// framebufferCopy, vsExpand and exactDepth are inputs of later lines and must be set before them.
void GSDevice11::LogFeatureSupport()
{
    m_featureLevel11 = m_featureLevel >= D3D_FEATURE_LEVEL_11_0;
    features.framebufferCopy = ActiveGSConfig.TextureBarrierMode != 0;
    features.vsExpand = m_featureLevel11 && !ActiveGSConfig.NoVertexShaderExpansion();
    // All requested bits have to be present, so a format that can be rendered to but not blended
    // fails a test for both. A failed query counts as no support.
    auto supports = [&](DXGI_FORMAT format, UINT bits) {
        UINT support = 0;
        return SUCCEEDED(m_device->CheckFormatSupport(format, &support)) && (support & bits) == bits;
    };
    // One flag stands for three formats, so a single missing one turns it off.
    features.dxtTextures = supports(DXGI_FORMAT_BC1_UNORM, D3D11_FORMAT_SUPPORT_TEXTURE2D) &&
                           supports(DXGI_FORMAT_BC2_UNORM, D3D11_FORMAT_SUPPORT_TEXTURE2D) &&
                           supports(DXGI_FORMAT_BC3_UNORM, D3D11_FORMAT_SUPPORT_TEXTURE2D);
    features.bc7Textures = supports(DXGI_FORMAT_BC7_UNORM, D3D11_FORMAT_SUPPORT_TEXTURE2D);
    features.depthTestSample = m_featureLevel11;
    features.depthFeedback = ActiveGSConfig.DepthSampleMode == 2 && features.framebufferCopy;
    m_conservativeDepth = m_featureLevel11;
    // Needs a way to read the framebuffer and also vertex expansion. As expansion requires level
    // 11.0, this is off at level 10.0 whatever the configuration says.
    features.coverageAlpha = (features.textureBarrier || features.framebufferCopy) && features.vsExpand &&
                             ActiveGSConfig.EdgeCoverageAlpha();
    // The largest texture sides Direct3D guarantees at feature levels 11.0 and 10.0.
    features.maxTextureSize = m_featureLevel11 ? 16384 : 8192;
    m_rgba16Blending = supports(DXGI_FORMAT_R16G16B16A16_UNORM,
                                D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE);
    features.rasterizerOrderedViews = 0;
    features.shaderPointSampling = 1;
    features.preciseFloat = 1;  // HLSL has `precise` at every level
    // Exact triangle depth reads each triangle's plane from a structured
    // buffer and evaluates it in double precision.
    features.exactDepth = 0;
    if (m_featureLevel11) {
        D3D11_FEATURE_DATA_DOUBLES doubles = {};
        features.exactDepth = SUCCEEDED(m_device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles, sizeof(doubles))) &&
                              doubles.DoublePrecisionFloatShaderOps;
    }
    // Z_32 words beside the depth target at u2, tested in the pixel stage
    // batch by batch, each batch after a copy of the float depth.
    features.depthWords = features.exactDepth && features.framebufferCopy && m_featureLevel11 &&
                          supports(DXGI_FORMAT_R32_UINT, D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW);
    if (m_featureLevel11) {
        D3D11_FEATURE_DATA_D3D11_OPTIONS2 options = {};
        // The flag was set to 0 above, so a runtime that doesn't know this query leaves ordered
        // views off.
        if (SUCCEEDED(m_device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options, sizeof(options))))
            features.rasterizerOrderedViews = options.TypedUAVLoadAdditionalFormats && options.ROVsSupported;
        // The device capability alone isn't enough: both the colour format and the depth-as-colour
        // format must allow typed unordered access.
        if (features.rasterizerOrderedViews &&
            !(supports(GSTexture11Format(GSTexture::PixelFormat::Color),
                       D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW) &&
              supports(GSTexture11Format(GSTexture::PixelFormat::DepthColor),
                       D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW)))
            features.rasterizerOrderedViews = 0;
    }
    auto text = [](bool b) { return b ? "Supported" : "Not Supported"; };
    GSInfoPrintf("D3D11: DXTn Texture Compression: %s", text(features.dxtTextures));
    GSInfoPrintf("D3D11: BC6/7 Texture Compression: %s", text(features.bc7Textures));
    GSInfoPrintf("D3D11: Conservative Depth: %s", text(m_conservativeDepth));
    GSInfoPrintf("D3D11: Depth Testing and Sampling: %s", text(features.depthTestSample));
    GSInfoPrintf("D3D11: RGBA16 UNORM Hardware Blending: %s", text(m_rgba16Blending));
    GSInfoPrintf("D3D11: Rasterizer Ordered Views: %s", text(features.rasterizerOrderedViews));
}

// The pixel shaders built in this file all pass through here and so through the shader cache.
// Callers take null as failure.
ComRef<ID3D11PixelShader> GSDevice11::CompilePixelShader(const std::string& source, const D3D_SHADER_MACRO* macros,
                                                         const char* entry)
{
    return m_shaderCache.GetPixelShader(m_device.get(), source, macros, entry);
}

// The size must be a multiple of 16, as Direct3D refuses other constant buffers. The buffer starts
// without contents, and the last argument only names it in the error message.
bool GSDevice11::CreateConstantBuffer(UINT size, ComRef<ID3D11Buffer>* buffer, const char* failure)
{
    const D3D11_BUFFER_DESC desc = {size, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    if (SUCCEEDED(m_device->CreateBuffer(&desc, nullptr, buffer->put())))
        return true;
    GSErrorPrintf("D3D11: Failed to create %s.", failure);
    return false;
}

// Builds one vertex shader and a pixel shader for each entry of the variant table. The position in
// the list equals the entry number that ConvertVariantEntry returns, so both must follow the same
// table.
bool GSDevice11::CreateConvertShaders(const std::string& convert)
{
    HlslMacroList vsMacros;
    vsMacros.AddMacro("VERTEX_SHADER", 1);
    if (!m_shaderCache.GetVertexShaderAndInputLayout(m_device.get(), &m_convert.vs, &m_convert.layout, kConvertInput,
                                                     static_cast<UINT>(std::size(kConvertInput)), convert,
                                                     vsMacros.GetMacroArray(), "vs_main"))
        return false;
    m_convert.ps.assign(kConvertVariantCount, nullptr);
    for (uint32_t i = 0; i < kConvertVariantCount; i++) {
        // Only the shader index and the two variant bits affect the build. The colour mask isn't
        // passed on, so the 16 COPY entries are requested with identical source, macros and entry
        // point; their masks take effect through the blend states.
        const uint32_t e = ShaderConvertVariant[i];
        const uint32_t shader = e & 0xFF;
        const char* entry = ShaderConvertName(shader);
        HlslMacroList macros;
        macros.AddMacro("PIXEL_SHADER", "1");
        macros.AddMacro("PRIMID_MAX", "16777215");
        macros.AddMacro("PRIMID_MIN", "-1");
        macros.AddMacro("HAS_BILN", Bool(e & kConvertVariantBilinearBit));
        // These conditions are tied to the numeric shader indices. Inserting a ShaderConvert value
        // means adjusting them along with the variant table.
        macros.AddMacro("HAS_STENCIL_OUTPUT", Bool(shader >= 3 && shader <= 6));
        macros.AddMacro("HAS_INTEGER_OUTPUT", Bool(shader == 2 || shader == 12 || shader == 13));
        macros.AddMacro("HAS_DEPTH_OUTPUT", Bool(e & kConvertVariantDepthBit));
        // Each bit of the constant stands for a shader index: 1, 12 to 16, 21 and 22 are set. For
        // shader 12 the shift leaves 0x61F, whose lowest bit is 1. The bound of 22 also keeps the
        // shift below the width of the type.
        macros.AddMacro("HAS_FLOAT32_INPUT", Bool(shader <= 22 && ((0x61F002u >> shader) & 1)));
        macros.AddMacro("HAS_FLOAT32_OUTPUT", Bool(shader == 1 || (shader >= 17 && shader <= 21)));
        macros.AddMacro(WrapEntryMacroName(entry), "1");
        m_convert.ps[i] = CompilePixelShader(convert, macros.GetMacroArray(), entry);
        if (!m_convert.ps[i])
            return false;
    }
    return true;
}

// Expects the file to contain the entries ps_main0 up to count - 1, so the size of the array
// passed in and the shader source have to agree. It stops at the first failure and leaves earlier
// slots filled.
bool GSDevice11::CompileNumberedPixelShaders(const char* file, ComRef<ID3D11PixelShader>* shaders, size_t count)
{
    const auto source = GetShaderSource(file);
    if (!source)
        return false;
    for (size_t i = 0; i < count; i++)
        if (!(shaders[i] = CompilePixelShader(*source, nullptr, fmt::format("ps_main{}", i).c_str())))
            return false;
    return true;
}

bool GSDevice11::CreatePresentMergeInterlaceShadeBoost()
{
    const auto present = GetShaderSource("shaders/dx11/present.fx");
    if (!present)
        return false;
    // Slots follow the numbering of DisplayShader, with the entry point looked up by name.
    for (uint32_t i = 0; i < static_cast<uint32_t>(DisplayShader::Count); i++)
        if (!(m_present.ps[i] = CompilePixelShader(*present, nullptr, DisplayShaderName(i))))
            return false;
    if (!CreateConstantBuffer(sizeof(m_present.constants.cached), &m_present.constants.buffer,
                              "present constant buffer"))
        return false;

    // The creations below are checked: a missing object would be written
    // through or bound as nothing at the first present or merge.
    D3D11_DEPTH_STENCIL_DESC depth = {};
    // The cleared description has depth and stencil testing off: state 0 is for conversions that
    // write colour.
    if (FAILED(m_device->CreateDepthStencilState(&depth, m_convert.depthStencil[0].put()))) {
        GSErrorPrintf("D3D11: Failed to create the convert depth-stencil state.");
        return false;
    }
    // Direct3D writes depth only while the depth test is enabled. State 1 therefore enables it
    // with a comparison that passes for any value.
    depth.DepthEnable = 1;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
    if (FAILED(m_device->CreateDepthStencilState(&depth, m_convert.depthStencil[1].put()))) {
        GSErrorPrintf("D3D11: Failed to create the convert depth-write state.");
        return false;
    }
    // The array index is the colour write mask, and blending itself is off. Mask 7 writes red,
    // green and blue and leaves alpha as it was.
    for (uint8_t mask = 0; mask < 16; mask++) {
        D3D11_BLEND_DESC blend = {};
        blend.RenderTarget[0] = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                                 D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, mask};
        if (FAILED(m_device->CreateBlendState(&blend, m_convert.blend[mask].put()))) {
            GSErrorPrintf("D3D11: Failed to create the convert blend state %u.", mask);
            return false;
        }
    }
    if (!CreateConstantBuffer(sizeof(m_merge.constants.cached), &m_merge.constants.buffer, "merge constant buffer"))
        return false;

    if (!CompileNumberedPixelShaders("shaders/dx11/merge.fx", m_merge.ps, std::size(m_merge.ps)))
        return false;
    D3D11_BLEND_DESC mergeBlend = {};
    // Colour is mixed by source alpha while the source alpha is stored unchanged. A source of 0.8
    // with alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5, and alpha becomes 0.25.
    mergeBlend.RenderTarget[0] = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                                  D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    if (FAILED(m_device->CreateBlendState(&mergeBlend, m_merge.blend.put()))) {
        GSErrorPrintf("D3D11: Failed to create the merge blend state.");
        return false;
    }
    if (!CreateConstantBuffer(sizeof(m_interlace.constants.cached), &m_interlace.constants.buffer,
                              "interlace constant buffer"))
        return false;

    if (!CompileNumberedPixelShaders("shaders/dx11/interlace.fx", m_interlace.ps, std::size(m_interlace.ps)))
        return false;
    if (!CreateConstantBuffer(sizeof(m_shadeBoost.constants.cached), &m_shadeBoost.constants.buffer,
                              "shade boost constant buffer"))
        return false;

    const auto shadeBoost = GetShaderSource("shaders/dx11/shadeboost.fx");
    // The text is tested before it is dereferenced, and a failed compilation leaves a null shader
    // that makes the result false.
    return shadeBoost && (m_shadeBoost.ps = CompilePixelShader(*shadeBoost, nullptr, "ps_main"));
}

// Makes the buffers that draws stream into and the fixed states beside them. The optional buffers
// exist only where LogFeatureSupport set their feature, so users of them have to test the same
// flag.
bool GSDevice11::CreateDrawBuffers()
{
    D3D11_BUFFER_DESC desc = {kVertexBufferSize, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
                              D3D11_CPU_ACCESS_WRITE, 0, 0};
    if (FAILED(m_device->CreateBuffer(&desc, nullptr, m_vertexRing.put()))) {
        GSErrorPrintf("D3D11: Failed to create vertex buffer.");
        return false;
    }
    desc = {kIndexBufferSize, D3D11_USAGE_DYNAMIC, D3D11_BIND_INDEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    if (FAILED(m_device->CreateBuffer(&desc, nullptr, m_indexRing.put()))) {
        GSErrorPrintf("D3D11: Failed to create index buffer.");
        return false;
    }
    SetIndexBuffer(m_indexRing.get());

    if (features.vsExpand) {
        // Direct3D doesn't allow a structured buffer to be bound as a vertex buffer too. Expanded
        // vertices, which the shader fetches itself, thus need a buffer separate from the vertex
        // ring.
        desc = {kVertexBufferSize, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE,
                D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, kExpandVertexStride};
        if (FAILED(m_device->CreateBuffer(&desc, nullptr, m_expandVertexBuffer.put()))) {
            GSErrorPrintf("D3D11: Failed to create expand vertex buffer.");
            return false;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        // Views of structured buffers take their layout from the buffer's stride and must use the
        // unknown format. The element count is the size in whole vertices.
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.Buffer = {0, kVertexBufferSize / kExpandVertexStride};
        if (FAILED(m_device->CreateShaderResourceView(m_expandVertexBuffer.get(), &view, m_expandVertexView.put()))) {
            GSErrorPrintf("D3D11: Failed to create expand vertex buffer SRV.");
            return false;
        }
        ID3D11ShaderResourceView* views[] = {m_expandVertexView.get()};
        m_context->VSSetShaderResources(0, 1, views);

        // The indices have 16 bits, so the table can address at most 65536 vertices from one base
        // vertex.
        std::vector<uint16_t> table(kQuadIndexCount, 0);
        BuildQuadIndexTable(table.data());
        desc = {static_cast<UINT>(table.size() * sizeof(uint16_t)), D3D11_USAGE_DYNAMIC, D3D11_BIND_INDEX_BUFFER,
                D3D11_CPU_ACCESS_WRITE, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {table.data(), 0, 0};
        if (FAILED(m_device->CreateBuffer(&desc, &initial, m_expandIndexBuffer.put()))) {
            GSErrorPrintf("D3D11: Failed to create expand index buffer.");
            return false;
        }
    }
    // Coverage alpha implies vertex expansion, so the expand buffers above exist as well whenever
    // this one does.
    if (features.coverageAlpha) {
        desc = {kVsIndexBufferSize, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE,
                D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4};
        if (FAILED(m_device->CreateBuffer(&desc, nullptr, m_vsIndexBuffer.put()))) {
            GSErrorPrintf("D3D11: Failed to create vertex shader index buffer.");
            return false;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        // One element per 4-byte index. The view's format was cleared to zero, which is the
        // unknown format a structured buffer needs.
        view.Buffer = {0, kVsIndexBufferSize / 4};
        if (FAILED(m_device->CreateShaderResourceView(m_vsIndexBuffer.get(), &view, m_vsIndexView.put()))) {
            GSErrorPrintf("D3D11: Failed to create vertex shader index buffer SRV.");
            return false;
        }
        ID3D11ShaderResourceView* views[] = {m_vsIndexView.get()};
        m_context->VSSetShaderResources(5, 1, views);
    }

    // Depth clip stays on for most draws, as on the OpenGL device: their
    // pixels lie inside the primitive, where GS depth stays in [0, 1], so
    // clipping drops nothing the GS draws. The AA1 and walked draws' bands
    // reach past the primitive's ends, where a sloped depth leaves [0, 1]
    // and the GS clamps it and draws: those clamp instead.
    const struct {
        ComRef<ID3D11RasterizerState>& state;
        BOOL depthClip;
        const char* name;
    } rasterizers[] = {{m_hw.rasterizer, 1, "depth clipping"}, {m_hw.depthClampingRasterizer, 0, "depth clamping"}};
    for (const auto& r : rasterizers) {
        // Nothing is culled, so winding doesn't matter. The scissor test is on in both states, and
        // a draw without a scissor rectangle set would produce no pixels.
        const D3D11_RASTERIZER_DESC raster = {D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0.0f, 0.0f, r.depthClip, 1, 0, 0};
        if (FAILED(m_device->CreateRasterizerState(&raster, r.state.put()))) {
            GSErrorPrintf("D3D11: Failed to create the %s rasterizer state.", r.name);
            return false;
        }
    }
    SetRasterizer(m_hw.rasterizer.get());

    D3D11_SAMPLER_DESC sampler = {D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
                                  D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0.0f, 1,
                                  D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
    if (FAILED(m_device->CreateSamplerState(&sampler, m_convert.linear.put()))) {
        GSErrorPrintf("D3D11: Failed to create the linear sampler.");
        return false;
    }
    // Only the filter differs; clamped addressing and the open range of mip levels carry over from
    // the linear sampler.
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    if (FAILED(m_device->CreateSamplerState(&sampler, m_convert.point.put()))) {
        GSErrorPrintf("D3D11: Failed to create the point sampler.");
        return false;
    }

    // Constant buffers are created, and updated, whole.
    static_assert(sizeof(HWVertexConstants) % 16 == 0 && sizeof(HWPixelConstants) % 16 == 0);
    // The literal 48 has to satisfy the same multiple-of-16 rule that the assertion checks for the
    // two structs.
    if (!CreateConstantBuffer(sizeof(HWVertexConstants), &m_hw.vertexConstants, "vertex shader constant buffer") ||
        !CreateConstantBuffer(48, &m_hw.pushConstants, "vertex shader push constant buffer") ||
        !CreateConstantBuffer(sizeof(HWPixelConstants), &m_hw.pixelConstants, "pixel shader constant buffer"))
        return false;
    // The buffer was created without contents, so it gets its starting values here, after its
    // creation.
    SetVertexPushConstants(0, 0, true);
    if (features.exactDepth) {
        // The triangles' depth planes (t5), from the start and first triangle
        // in the push constants.
        D3D11_BUFFER_DESC planes = {kDepthPlaneBufferSize, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE,
                                    D3D11_CPU_ACCESS_WRITE, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, kDepthPlaneStride};
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.Buffer = {0, kDepthPlaneBufferSize / kDepthPlaneStride};
        if (FAILED(m_device->CreateBuffer(&planes, nullptr, m_depthPlaneBuffer.put())) ||
            FAILED(m_device->CreateShaderResourceView(m_depthPlaneBuffer.get(), &view, m_depthPlaneView.put()))) {
            GSErrorPrintf("D3D11: Failed to create the depth plane buffer.");
            return false;
        }
        ID3D11ShaderResourceView* views[] = {m_depthPlaneView.get()};
        m_context->PSSetShaderResources(5, 1, views);
        // The pixel stage reads the start and first triangle as well, so the vertex stage's push
        // constants are also bound there, in slot 1.
        ID3D11Buffer* push = m_hw.pushConstants.get();
        m_context->PSSetConstantBuffers(1, 1, &push);
    }
    return true;
}

// Runs last in OpenDevice and decides its result. The convert source serves twice, for the
// conversions and for the destination alpha shaders, while the tfx source is only stored here for
// shaders built later.
bool GSDevice11::CreateDeviceObjects()
{
    const auto tfx = GetShaderSource("shaders/dx11/tfx.fx");
    if (!tfx)
        return false;
    m_tfxSource = *tfx;
    const auto convert = GetShaderSource("shaders/dx11/convert.fx");
    if (!convert || !CreateConvertShaders(*convert) || !CreatePresentMergeInterlaceShadeBoost() ||
        !CreateDrawBuffers())
        return false;
    // The default hardware vertex shader comes with the shaders by selector.

    D3D11_DEPTH_STENCIL_DESC datm = {};
    // Depth testing stays off and only stencil bit 0 is writable. A pixel the shader doesn't
    // discard gets that bit from the reference value; a discarded one keeps its old bit.
    datm.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    datm.StencilEnable = 1;
    datm.StencilReadMask = 1;
    datm.StencilWriteMask = 1;
    datm.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS};
    datm.BackFace = datm.FrontFace;
    // A cleared blend description has a write mask of 0, so these draws change the stencil and no
    // colour.
    D3D11_BLEND_DESC noWrites = {};
    if (FAILED(m_device->CreateDepthStencilState(&datm, m_destinationAlpha.depthStencil.put())) ||
        FAILED(m_device->CreateBlendState(&noWrites, m_destinationAlpha.blend.put()))) {
        GSErrorPrintf("D3D11: Failed to create the destination alpha states.");
        return false;
    }
    // The four numbered entries fill the slots of the same number and use the primitive ID limits
    // of CreateConvertShaders.
    for (size_t i = 0; i < 4; i++) {
        const std::string entry = fmt::format("ps_primid_image_init_{}", i);
        HlslMacroList macros;
        macros.AddMacro("PIXEL_SHADER", 1);
        macros.AddMacro("PRIMID_MAX", 16777215);
        macros.AddMacro("PRIMID_MIN", -1);
        macros.AddMacro(WrapEntryMacroName(entry.c_str()), 1);
        if (!(m_destinationAlpha.ps[i] = CompilePixelShader(*convert, macros.GetMacroArray(), entry.c_str())))
            return false;
    }
    if (!CreateCasShaders() || !CreateImGuiResources())
        return false;

    // Level 10.0 is accepted with a warning; opening continues.
    if (m_featureLevel < D3D_FEATURE_LEVEL_11_0)
        EmuHost::showKeyedMessage("d3d11_feature_level_warning",
                                  "The Direct3D 11 renderer is running at feature level 10.0. This is an UNSUPPORTED "
                                  "configuration.\nDo not request support, please upgrade your hardware/drivers first.",
                                  10.0f);

    // Unordered access to textures from pixel shaders needs level 11.0, so the flag is left out
    // below it, where creating the texture could fail.
    const uint8_t usage = m_featureLevel11 ? (GSTexture::UsageRenderTarget | GSTexture::UsageFeedback |
                                              GSTexture::UsageUnorderedAccess)
                                           : (GSTexture::UsageRenderTarget | GSTexture::UsageFeedback);
    // A raw owning pointer, which CloseDevice deletes while the device still exists.
    m_nullTexture = CreateTextureObject(usage, 1, 1, 1, GSTexture::PixelFormat::Color);
    return m_nullTexture != nullptr;
}

bool GSDevice11::CreateCasShaders()
{
    const D3D11_BUFFER_DESC desc = {48, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    if (FAILED(m_device->CreateBuffer(&desc, nullptr, m_cas.constants.put())))
        return false;
    const auto text = GetShaderSource("shaders/dx11/cas.hlsl");
    if (!text)
        return false;
    // The text with its two includes put in place.
    std::string source = *text;
    if (!GetCasShaderSource(source))
        return false;
    // Both shaders come from the same text and entry point; the macro alone makes the sharpen-only
    // one.
    HlslMacroList sharpen;
    sharpen.AddMacro("CAS_SHARPEN_ONLY", "1");
    m_cas.sharpen = CompilePixelShader(source, sharpen.GetMacroArray(), "ps_main");
    m_cas.upscale = CompilePixelShader(source, nullptr, "ps_main");
    if (!m_cas.sharpen || !m_cas.upscale) {
        GSErrorPrintf("D3D11: Failed to create CAS pixel shaders.");
        return false;
    }
    return true;
}

bool GSDevice11::CreateImGuiResources()
{
    const auto source = GetShaderSource("shaders/dx11/imgui.fx");
    if (!source) {
        GSErrorPrintf("D3D11: Failed to read imgui.fx");
        return false;
    }
    if (!m_shaderCache.GetVertexShaderAndInputLayout(m_device.get(), &m_imgui.vs, &m_imgui.layout, kImGuiInput,
                                                     static_cast<UINT>(std::size(kImGuiInput)), *source, nullptr,
                                                     "vs_main") ||
        !(m_imgui.ps = CompilePixelShader(*source, nullptr, "ps_main"))) {
        GSErrorPrintf("D3D11: Failed to compile ImGui shaders");
        return false;
    }
    D3D11_BLEND_DESC blend = {};
    // Unlike the merge state, alpha accumulates here: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 =
    // 0.75.
    blend.RenderTarget[0] = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                             D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    HRESULT hr = m_device->CreateBlendState(&blend, m_imgui.blend.put());
    if (FAILED(hr)) {
        GSErrorPrintf("D3D11: CreateImGuiResources(): CreateBlendState() failed: %08X", static_cast<unsigned>(hr));
        return false;
    }
    const D3D11_BUFFER_DESC desc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    hr = m_device->CreateBuffer(&desc, nullptr, m_imgui.constants.buffer.put());
    if (FAILED(hr)) {
        GSErrorPrintf("D3D11: CreateImGuiResources(): CreateBuffer() failed: %08X", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// Releases users before what they use: textures and the swap chain first, then pipeline objects,
// the shader cache, the context, the device and the factory. The object can be opened again
// afterwards, so counters and flags are reset too. It also runs after a partly failed open, when
// many members are still null.
void GSDevice11::CloseDevice()
{
    if (m_nullTexture) {
        delete m_nullTexture;
        m_nullTexture = nullptr;
    }
    // The base class closes while the device and context are still alive, so whatever it releases
    // can still rely on them.
    GSDevice::CloseDevice();
    DestroySwapChain();
    m_presentDrawn.reset();
    // Timing goes with the device's queries: a reopened device measures
    // once it is asked to again.
    DestroyTimingQueries();
    m_timing.enabled = 0;
    DestroyPipelineStatsQueries();
    // Assigning an empty struct releases its objects and also clears the copies of constants kept
    // beside the buffers. Those copies must not outlive the buffers whose contents they describe.
    m_convert = {};
    m_present = {};
    m_merge = {};
    m_interlace = {};
    m_fxaa.reset();
    m_fxaaFailed = false;
    m_fxaaBuildFailures = 0;
    m_shadeBoost = {};
    m_destinationAlpha = {};
    m_cas = {};
    m_imgui = {};
    m_vertexRing.reset();
    m_indexRing.reset();
    m_expandVertexView.reset();
    m_expandVertexBuffer.reset();
    m_expandIndexBuffer.reset();
    m_depthPlaneView.reset();
    m_depthPlaneBuffer.reset();
    m_vsIndexView.reset();
    m_vsIndexBuffer.reset();
    m_hw = {};
    ReleaseSelectorObjects();
    m_state = {};
    // A reopened device gets new, empty buffers, so writing has to begin at their start again.
    m_vertexPosition = m_indexPosition = m_expandVertexPosition = m_vsIndexPosition = 0;
    m_lastPresentResult = S_OK;
    m_warnedUiIndices = false;
    m_shaderCache.Close();
    m_annotation.reset();
    m_context.reset();
    m_device.reset();
    m_factory.reset();
    // The window goes after the swap chain that presented to it. The pointer is cleared so that a
    // second close doesn't destroy it again.
    if (m_hwnd) {
        LayerDestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}
