// The Direct3D 11 hardware-draw shaders by selector: the macro lists of the
// vertex and pixel selectors over "shaders/dx11/tfx.fx", the two maps that
// compile each key once through the shader cache, the constant blocks sent
// only when they change, and the sampler, depth-stencil and blend caches.
#include "GSDevice11.h"

#include "Assertions.h"
#include "GSLog.h"
#include "GSRegisterFields.h"
#include "Renderers/Common/HWDrawHelpers.h"
#include "Renderers/Common/ShaderCacheFiles.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The hardware vertex: S T, RGBA, Q, X Y, Z, U V, fog.
constexpr D3D11_INPUT_ELEMENT_DESC kVertexLayout[] = {
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"POSITION", 0, DXGI_FORMAT_R16G16_UINT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"POSITION", 1, DXGI_FORMAT_R32_UINT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 2, DXGI_FORMAT_R16G16_UINT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// Indexed by the factor fields of BlendSelector. The order matters beyond the lookup: BlendDescFor
// compares a whole factor byte with 0xFE, which relies on entry 14 (0xE) being one and entry 15
// (0xF) being zero.
constexpr D3D11_BLEND kBlendFactors[16] = {
    D3D11_BLEND_SRC_COLOR,    D3D11_BLEND_INV_SRC_COLOR,    D3D11_BLEND_DEST_COLOR,   D3D11_BLEND_INV_DEST_COLOR,
    D3D11_BLEND_SRC1_COLOR,   D3D11_BLEND_INV_SRC1_COLOR,   D3D11_BLEND_SRC_ALPHA,    D3D11_BLEND_INV_SRC_ALPHA,
    D3D11_BLEND_DEST_ALPHA,   D3D11_BLEND_INV_DEST_ALPHA,   D3D11_BLEND_SRC1_ALPHA,   D3D11_BLEND_INV_SRC1_ALPHA,
    D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_INV_BLEND_FACTOR, D3D11_BLEND_ONE,          D3D11_BLEND_ZERO,
};
// Code 3 (MIN) serves the primitive-ID pass.
constexpr D3D11_BLEND_OP kBlendOps[4] = {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT, D3D11_BLEND_OP_REV_SUBTRACT,
                                         D3D11_BLEND_OP_MIN};

// Indexed by 4 * mip + 2 * mag + min, each 1 for linear, as SamplerDescFor computes it. Entry 5,
// for instance, is linear mip, point mag and linear min.
constexpr D3D11_FILTER kFilters[8] = {
    D3D11_FILTER_MIN_MAG_MIP_POINT,          D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR,   D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR,
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR,   D3D11_FILTER_MIN_MAG_MIP_LINEAR,
};

} // namespace

// Serves the three state caches. The descriptor is built inside the callback, next to the create
// call that uses it. The map owns the object; the caller gets a borrowed pointer, good until that
// map is cleared.
template <typename Map, typename State, typename Desc, typename DescFor>
State* GSDevice11::StateFor(Map& map, const typename Map::key_type& key,
                            HRESULT (ID3D11Device::*create)(const Desc*, State**), DescFor&& descFor)
{
    return HWDrawHelpers::FindOrAdd(map, key, [&] {
        const Desc desc = descFor();
        ComRef<State> state;
        (m_device.get()->*create)(&desc, state.put());
        return state;
    }).get();
}

// Both 64-bit halves go into the hash, so selectors that differ in one half only still spread over
// the buckets.
size_t HWPixelShaderKeyHash::operator()(const HWPixelShaderKey& key) const
{
    const uint64_t parts[] = {ShaderCacheFiles::Fnv1a(&key.key[0], 8), ShaderCacheFiles::Fnv1a(&key.key[1], 8)};
    return static_cast<size_t>(ShaderCacheFiles::CombineHashes(parts, std::size(parts)));
}

bool GSDevice11::VertexShaderKeyInRange(HWVertexShaderKey vs)
{
    return vs.expand <= HWVertexShaderKey::ExpandTriangleAA1 && (vs.key & 0x80) == 0;
}

// Upper limits of the fields that are used as small enumerations. FindOrCompilePixelShader asks
// this in debug builds, inside the callback for a new key.
bool GSDevice11::PixelShaderKeyInRange(const HWPixelShaderKey& ps)
{
    return ps.tfx <= 4 && ps.atst <= 4 && ps.afail <= 5 && ps.dst_fmt <= 2 && ps.blend_hw <= 6 && ps.channel <= 6 &&
           ps.dither <= 2 && ps.rov_depth <= 2 && ps.sprite_rows <= 2;
}

// Returns the key of each entry, whether or not it holds a shader. CompiledPixelShaderSelectors,
// in contrast, leaves out keys whose shader is null.
std::vector<uint8_t> GSDevice11::VertexShaderSelectors() const
{
    std::vector<uint8_t> keys;
    keys.reserve(m_vertexShaders.size());
    for (const auto& [key, entry] : m_vertexShaders)
        keys.push_back(key);
    return keys;
}

std::vector<HWPixelShaderKey> GSDevice11::CompiledPixelShaderSelectors() const
{
    std::vector<HWPixelShaderKey> keys;
    keys.reserve(m_pixelShaders.size());
    for (const auto& [key, shader] : m_pixelShaders)
        if (shader)
            keys.push_back(key);
    return keys;
}

HlslMacroList GSDevice11::VertexShaderMacros(HWVertexShaderKey vs)
{
    // point_size has no macro here: Direct3D 11 draws one-pixel points.
    HlslMacroList m;
    m.AddMacro("VERTEX_SHADER", 1);
    // The unary plus promotes each field to a plain integer before AddMacro sees it.
    m.AddMacro("VS_TME", +vs.tme);
    m.AddMacro("VS_FST", +vs.fst);
    m.AddMacro("VS_IIP", +vs.iip);
    m.AddMacro("VS_EXPAND", +vs.expand);
    return m;
}

// Two macros come from the device and not from the key, so the entries of m_pixelShaders stay
// right only while m_conservativeDepth and features.depthFeedback keep their values.
HlslMacroList GSDevice11::PixelShaderMacros(const HWPixelShaderKey& ps) const
{
    HlslMacroList m;
    m.AddMacro("PIXEL_SHADER", 1);
    m.AddMacro("PS_HAS_CONSERVATIVE_DEPTH", m_conservativeDepth ? 1 : 0);
    m.AddMacro("PS_DEPTH_FEEDBACK_SUPPORT", features.depthFeedback ? 1 : 2);
    // The table carries the selector's fields into the source. A field added to the key but not to
    // kPixelMacros would split the map without changing what is compiled.
    for (const HWDrawHelpers::PixelMacro& p : HWDrawHelpers::kPixelMacros)
        m.AddMacro(p.name, static_cast<unsigned long long>(HWDrawHelpers::FieldValue(ps, p)));
    return m;
}

void GSDevice11::FindOrCompileVertexShader(HWVertexShaderKey vs, const HWVertexConstants& cb)
{
    const VertexShaderEntry& shader = HWDrawHelpers::FindOrAdd(m_vertexShaders, vs.key, [&] {
        LogDebugFormat("D3D11: Compiling new vertex shader with selector 0x%02X", vs.key);
        HlslMacroList macros = VertexShaderMacros(vs);
        VertexShaderEntry entry;
        // Such an entry keeps a null layout, so the SetInputLayout call below unbinds the layout
        // and the input assembler feeds the shader no vertex attributes.
        if (vs.expand) {
            // Reads the expand-vertex buffer (and the index buffer) itself.
            entry.vs = m_shaderCache.GetVertexShader(m_device.get(), m_tfxSource, macros.GetMacroArray(),
                                                     "vs_main_expand");
        } else {
            m_shaderCache.GetVertexShaderAndInputLayout(m_device.get(), &entry.vs, &entry.layout, kVertexLayout,
                                                        static_cast<UINT>(std::size(kVertexLayout)), m_tfxSource,
                                                        macros.GetMacroArray(), "vs_main");
        }
        return entry;
    });
    // The flag covers the time before the first upload, when m_cachedVsConstants says nothing
    // about the buffer's contents; ReleaseSelectorObjects clears it to force a new upload.
    if (!m_vsConstantsSent || std::memcmp(&m_cachedVsConstants, &cb, sizeof(cb)) != 0) {
        m_cachedVsConstants = cb;
        m_vsConstantsSent = true;
        m_context->UpdateSubresource(m_hw.vertexConstants.get(), 0, nullptr, &cb, 0, 0);
    }
    SetVertexShader(shader.vs.get(), m_hw.vertexConstants.get());
    SetInputLayout(shader.layout.get());
}

// Gets the shader for the key, refreshes its constants and records the sampler. A null cb leaves
// the constant buffer as the last call filled it.
void GSDevice11::FindOrCompilePixelShader(const HWPixelShaderKey& ps, const HWPixelConstants* cb,
                                          SamplerSelector sampler)
{
    ID3D11PixelShader* shader = HWDrawHelpers::FindOrAdd(m_pixelShaders, ps, [&] {
#ifndef NDEBUG
        if (!PixelShaderKeyInRange(ps))
            ReportAssertionFailure("GS/Renderers/DX11/GSDevice11", __LINE__, "GSDevice11::FindOrCompilePixelShader",
                                   "Pixel shader selector field out of range");
#endif
        // The high half is printed first, so the two numbers read as one 128-bit value.
        LogDebugFormat("D3D11: Compiling new pixel shader with selector 0x%016llX_%016llX",
                       static_cast<unsigned long long>(ps.key[1]), static_cast<unsigned long long>(ps.key[0]));
        HlslMacroList macros = PixelShaderMacros(ps);
        return m_shaderCache.GetPixelShader(m_device.get(), m_tfxSource, macros.GetMacroArray(), "ps_main");
    }).get();
    if (cb && (!m_psConstantsSent || std::memcmp(&m_cachedPsConstants, cb, sizeof(*cb)) != 0)) {
        m_cachedPsConstants = *cb;
        m_psConstantsSent = true;
        m_context->UpdateSubresource(m_hw.pixelConstants.get(), 0, nullptr, cb, 0, 0);
    }
    // With kTfxNone no sampler is looked up or created.
    SetPixelSampler(ps.tfx == kTfxNone ? nullptr : SamplerFor(sampler));
    SetPixelShader(shader, m_hw.pixelConstants.get());
}

D3D11_SAMPLER_DESC GSDevice11::SamplerDescFor(SamplerSelector s)
{
    const uint32_t magLinear = s.biln;
    // triln 0 and 1 let the minifying filter follow biln; 2 and 3 make it point, 4 and 5 linear.
    // Only 3 and 5 blend between levels. Example: biln 1 with triln 3 gives mag 1, min 0, mip 1,
    // so entry 4 + 2 + 0 = 6, point min with linear mag and mip.
    const uint32_t minLinear = s.triln < 2 ? s.biln : (s.triln >= 4 ? 1 : 0);
    const uint32_t mipLinear = (s.triln == 3 || s.triln == 5) ? 1 : 0;
    D3D11_SAMPLER_DESC d = {};
    d.Filter = kFilters[4 * mipLinear + 2 * magLinear + minLinear];
    d.AddressU = s.tau ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
    d.AddressV = s.tav ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
    d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MipLODBias = 0.0f;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // For triln below 2 the mip filter is point, so a level of detail held to 0.25 rounds to level
    // 0.
    d.MinLOD = 0.0f;
    // Without mipmaps only level 0 may be read.
    d.MaxLOD = (s.lodclamp || s.triln < 2) ? 0.25f : std::numeric_limits<float>::max();
    return d;
}

D3D11_DEPTH_STENCIL_DESC GSDevice11::DepthStencilDescFor(DepthStencilSelector z)
{
    // Indexed by ztst. The two real comparisons pass greater values, so a larger depth counts as
    // nearer.
    static constexpr D3D11_COMPARISON_FUNC kDepthFunctions[4] = {
        D3D11_COMPARISON_NEVER, D3D11_COMPARISON_ALWAYS, D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_GREATER};
    D3D11_DEPTH_STENCIL_DESC d = {};
    // Depth can be switched off only when nothing is written: Direct3D writes no depth while
    // DepthEnable is 0, so Always with zwe takes the other branch and keeps the test on.
    if (z.ztst == DepthStencilSelector::Always && !z.zwe) {
        d.DepthEnable = 0;
        d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        d.DepthFunc = D3D11_COMPARISON_ALWAYS;
    } else {
        d.DepthEnable = 1;
        d.DepthWriteMask = z.zwe ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        d.DepthFunc = kDepthFunctions[z.ztst];
    }
    // Only bit 0 of the stencil counts: a pixel is drawn where it equals bit 0 of the reference
    // given to SetDepthStencilState.
    if (z.date) {
        d.StencilEnable = 1;
        d.StencilReadMask = d.StencilWriteMask = 1;
        D3D11_DEPTH_STENCILOP_DESC face = {};
        face.StencilFailOp = D3D11_STENCIL_OP_KEEP;
        face.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
        // With date_one and a reference of 1, the first fragment that passes zeroes the bit, so
        // later ones at that pixel fail. A fragment that fails the depth test keeps the bit and
        // does not use up the pixel.
        face.StencilPassOp = z.date_one ? D3D11_STENCIL_OP_ZERO : D3D11_STENCIL_OP_KEEP;
        face.StencilFunc = D3D11_COMPARISON_EQUAL;
        d.FrontFace = d.BackFace = face;
    }
    return d;
}

// The key packs the BlendSelector in its high 32 bits and the colour write mask in its low four.
// Callers must leave the bits between at zero, since they change nothing here but would make
// separate cache entries.
D3D11_BLEND_DESC GSDevice11::BlendDescFor(uint64_t key)
{
    BlendSelector b;
    b.key = static_cast<uint32_t>(key >> 32);
    const uint8_t colormask = static_cast<uint8_t>(key & 0xF);
    const uint8_t colourFactors = static_cast<uint8_t>(b.key >> 8);
    const uint8_t alphaFactors = static_cast<uint8_t>(b.key >> 16);
    // Source one, destination zero: blending would change nothing.
    constexpr uint8_t kOneZero = 0xFE;
    D3D11_BLEND_DESC d = {};
    D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
    // Blending stays on only if a written channel needs it. Example: mask 8 writes alpha alone, so
    // with alpha factors 0xFE blending is off whatever the colour factors are.
    t.BlendEnable = b.enable && (((colormask & 7) && colourFactors != kOneZero) ||
                                 ((colormask & 8) && alphaFactors != kOneZero));
    t.SrcBlend = kBlendFactors[b.src_factor];
    t.DestBlend = kBlendFactors[b.dst_factor];
    t.BlendOp = kBlendOps[b.op & 3];
    t.SrcBlendAlpha = kBlendFactors[b.src_factor_alpha];
    t.DestBlendAlpha = kBlendFactors[b.dst_factor_alpha];
    // The selector's op applies to colour only; alpha is added in each case.
    t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = colormask;
    // The second target, where one is bound, is the depth kept as colour
    // for the pixel stage to read: the frame's mask and blend are not its.
    d.IndependentBlendEnable = true;
    d.RenderTarget[1].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    return d;
}

ID3D11SamplerState* GSDevice11::SamplerFor(SamplerSelector sampler)
{
    // A failure is kept as absent: the API's default sampler.
    return StateFor(m_samplers, sampler.key, &ID3D11Device::CreateSamplerState, [&] { return SamplerDescFor(sampler); });
}

ID3D11DepthStencilState* GSDevice11::DepthStencilFor(DepthStencilSelector depth)
{
    return StateFor(m_depthStencilStates, depth.key, &ID3D11Device::CreateDepthStencilState,
                    [&] { return DepthStencilDescFor(depth); });
}

// The key is the packed form that BlendDescFor takes apart, selector above and write mask below.
ID3D11BlendState* GSDevice11::BlendFor(uint64_t key)
{
    return StateFor(m_blendStates, key, &ID3D11Device::CreateBlendState, [&] { return BlendDescFor(key); });
}

void GSDevice11::FlushSamplerCache()
{
    // The bound sampler may be one of these; the next draw sends its own.
    if (m_context && m_state.boundSampler) {
        ID3D11SamplerState* none = nullptr;
        m_context->PSSetSamplers(0, 1, &none);
    }
    // Both records are plain pointers. Left alone, they could match a new sampler created at a
    // freed address, and SendPendingPixelState would then skip the binding.
    m_state.pendingSampler = m_state.boundSampler = nullptr;
    m_samplers.clear();
}

// Empties the five caches and marks both constant blocks as unsent, so the next draw uploads them
// even if their bytes are the same. Unlike FlushSamplerCache, it does not touch m_state or the
// context.
void GSDevice11::ReleaseSelectorObjects()
{
    m_vertexShaders.clear();
    m_pixelShaders.clear();
    m_samplers.clear();
    m_depthStencilStates.clear();
    m_blendStates.clear();
    m_vsConstantsSent = m_psConstantsSent = false;
}
