// Our stand-in for the Direct3D 11 interfaces the device calls, over OpenGL
// 4.5. Declares what the device uses and nothing more.
#pragma once

#include "d3dcommon.h"
#include "dxgi1_5.h"
#include "dxgiformat.h"

// Declares the descriptions, flags and abstract interfaces through which the device code talks to
// the layer. A caller fills a plain description struct, hands it to a Create method of
// ID3D11Device and gets back a reference-counted object; the immediate context then binds such
// objects to pipeline stages, fills or copies their memory and draws. Binding is state: what is
// set on the context stays in force for later draws until it is replaced. Interfaces carry their
// identity in a static kIid, and a derived one hides that of its base, so code that queries by
// type must name the exact interface it wants.
struct ID3D11ClassLinkage;

enum D3D11_INPUT_CLASSIFICATION : uint32_t { D3D11_INPUT_PER_VERTEX_DATA = 0, D3D11_INPUT_PER_INSTANCE_DATA = 1 };

// As AlignedByteOffset this places an element straight after the one before it in the same slot:
// after a 12-byte float3 at offset 0, the next element lands at 12.
inline constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;

struct D3D11_INPUT_ELEMENT_DESC {
    // The name goes without its index: "TEXCOORD3" in a shader is "TEXCOORD" here with a
    // SemanticIndex of 3.
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Instances drawn before the element advances by one; it must be 0 for per-vertex data.
    UINT InstanceDataStepRate;
};

struct ID3D11DeviceChild : IUnknown {
    static constexpr IID kIid = {0x1841E5C8, 0x16B0, 0x489B, {0xBC, 0xC8, 0x44, 0xCF, 0xB0, 0xD5, 0xDE, 0xAE}};
};

struct ID3D11VertexShader : ID3D11DeviceChild {
    static constexpr IID kIid = {0x3B301D64, 0xD678, 0x4289, {0x88, 0x97, 0x22, 0xF8, 0x92, 0x8B, 0x72, 0xF3}};
};
struct ID3D11PixelShader : ID3D11DeviceChild {
    static constexpr IID kIid = {0xEA82E40D, 0x51DC, 0x4F33, {0x93, 0xD4, 0xDB, 0x7C, 0x91, 0x25, 0xAE, 0x8C}};
};
struct ID3D11InputLayout : ID3D11DeviceChild {
    static constexpr IID kIid = {0xE4819DDC, 0x4CF0, 0x4025, {0xBD, 0x26, 0x5D, 0xE8, 0x2A, 0x3E, 0x07, 0xB7}};
};

// Usage fixes who may touch the memory: IMMUTABLE needs its data at creation, DYNAMIC is written
// by the CPU through Map, and STAGING can be read back but not bound to the pipeline.
enum D3D11_USAGE : uint32_t {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Bind flags are bits to be combined: a texture that is drawn into and then sampled needs 0x20 |
// 0x8 = 0x28.
inline constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
inline constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
inline constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
inline constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
inline constexpr UINT D3D11_BIND_UNORDERED_ACCESS = 0x80;
inline constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;

enum D3D11_MAP : uint32_t {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    // DISCARD gives up the old contents, so the whole of what later draws read must be written
    // again.
    D3D11_MAP_WRITE_DISCARD = 4,
    // The caller promises to leave alone the bytes that earlier draws may still be reading; this
    // suits appending to a buffer begun with DISCARD.
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_PRIMITIVE_TOPOLOGY : uint32_t {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};

// The values are built from bits: 0x1 for linear mip, 0x4 for linear magnification, 0x10 for
// linear minification. Linear min, point mag and linear mip is thus 0x10 | 0x1 = 0x11.
enum D3D11_FILTER : uint32_t {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
    D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
};
enum D3D11_TEXTURE_ADDRESS_MODE : uint32_t {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
};
// Numbering starts at 1, so a zeroed description holds no valid comparison; the field has to be
// set wherever it is used.
enum D3D11_COMPARISON_FUNC : uint32_t {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK : uint32_t { D3D11_DEPTH_WRITE_MASK_ZERO = 0, D3D11_DEPTH_WRITE_MASK_ALL = 1 };
enum D3D11_STENCIL_OP : uint32_t {
    // The SAT operations stop at 0 or 255, while INCR and DECR wrap: 255 plus one stays 255 with
    // INCR_SAT and becomes 0 with INCR.
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};
struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};
struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // Applied to both the reference and the stored value before they are compared: with a mask of
    // 0x0F, 0x13 and 0x23 count as equal.
    uint8_t StencilReadMask;
    uint8_t StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// The values start at 1 and skip 12 and 13, so a table indexed by them needs room for the gap and
// a zeroed factor is not a valid one.
enum D3D11_BLEND : uint32_t {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    // The SRC1 factors read a second colour output of the pixel shader, which works with a single
    // render target.
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,
};
enum D3D11_BLEND_OP : uint32_t {
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};
inline constexpr uint8_t D3D11_COLOR_WRITE_ENABLE_ALL = 0xF;
struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    // The alpha factors take alpha or constant inputs; the colour factors such as SRC_COLOR are
    // not valid here.
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    uint8_t RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    // While this is false, RenderTarget[0] governs all the targets and the other seven entries are
    // ignored.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

enum D3D11_FILL_MODE : uint32_t { D3D11_FILL_WIREFRAME = 2, D3D11_FILL_SOLID = 3 };
enum D3D11_CULL_MODE : uint32_t { D3D11_CULL_NONE = 1, D3D11_CULL_FRONT = 2, D3D11_CULL_BACK = 3 };
struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    INT DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    // A zeroed description turns this off, and geometry beyond the near or far plane is then no
    // longer clipped by depth; set it to 1 for the usual behaviour.
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

struct D3D11_RECT {
    // Right and bottom are exclusive: left 10 and right 30 cover 20 pixels.
    LONG left, top, right, bottom;
};

enum D3D11_QUERY : uint32_t {
    D3D11_QUERY_EVENT = 0,
    // A timestamp is taken by End alone, without Begin. Its ticks mean something only together
    // with a TIMESTAMP_DISJOINT query whose Begin and End enclose it.
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
    D3D11_QUERY_PIPELINE_STATISTICS = 4,
};
struct D3D11_QUERY_DESC {
    D3D11_QUERY Query;
    UINT MiscFlags;
};
struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT {
    // Ticks per second: two timestamps 50,000 ticks apart at a Frequency of 1,000,000 are 50 ms
    // apart.
    UINT64 Frequency;
    // When set, the clock was not steady over the interval, and the timestamps taken within it
    // must be thrown away.
    BOOL Disjoint;
};
struct D3D11_QUERY_DATA_PIPELINE_STATISTICS {
    // GetData fills this struct as raw memory, so the order and width of the fields are part of
    // the contract: eleven 64-bit counters, 88 bytes.
    UINT64 IAVertices, IAPrimitives, VSInvocations, GSInvocations, GSPrimitives, CInvocations, CPrimitives,
        PSInvocations, HSInvocations, DSInvocations, CSInvocations;
};
inline constexpr UINT D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1;

inline constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
inline constexpr UINT D3D11_CLEAR_STENCIL = 0x2;
inline constexpr UINT D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1;
inline constexpr UINT D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40;
inline constexpr UINT D3D11_CREATE_DEVICE_DEBUG = 0x2;

// Bits of the mask CheckFormatSupport writes. Test for the whole set that is needed: a target that
// also blends must have 0x4000 | 0x8000 = 0xC000.
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20;
inline constexpr UINT D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_BLENDABLE = 0x8000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW = 0x2000000;

// The feature value decides which struct CheckFeatureSupport writes to, so the pointer and size
// passed with it must belong to the matching FEATURE_DATA struct.
enum D3D11_FEATURE : uint32_t { D3D11_FEATURE_DOUBLES = 1, D3D11_FEATURE_D3D11_OPTIONS2 = 14 };
struct D3D11_FEATURE_DATA_DOUBLES {
    BOOL DoublePrecisionFloatShaderOps;
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS2 {
    BOOL PSSpecifiedStencilRefSupported;
    BOOL TypedUAVLoadAdditionalFormats;
    BOOL ROVsSupported;
    UINT ConservativeRasterizationTier;
    UINT TiledResourcesTier;
    BOOL MapOnDefaultTextures;
    BOOL StandardSwizzle;
    BOOL UnifiedMemoryArchitecture;
};

enum D3D11_SRV_DIMENSION : uint32_t { D3D11_SRV_DIMENSION_BUFFER = 1, D3D11_SRV_DIMENSION_TEXTURE2D = 4 };
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    // ViewDimension tells which member is in use; both share the same memory, so filling one
    // overwrites the other.
    union {
        struct {
            // Counted in elements, not bytes: with a stride of 16, FirstElement 4 starts at byte
            // 64.
            UINT FirstElement;
            UINT NumElements;
        } Buffer;
        struct {
            UINT MostDetailedMip;
            UINT MipLevels;
        } Texture2D;
    };
};
enum D3D11_RTV_DIMENSION : uint32_t { D3D11_RTV_DIMENSION_TEXTURE2D = 4 };
struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    struct {
        UINT MipSlice;
    } Texture2D;
};
enum D3D11_DSV_DIMENSION : uint32_t { D3D11_DSV_DIMENSION_TEXTURE2D = 3 };
// Lets the depth be sampled by a shader while it is still bound for testing, since the view
// promises not to write it.
inline constexpr UINT D3D11_DSV_READ_ONLY_DEPTH = 0x1;
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;
    struct {
        UINT MipSlice;
    } Texture2D;
};

struct D3D11_BUFFER_DESC {
    // A constant buffer's size must be a multiple of 16: 20 bytes of constants need a ByteWidth of
    // 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    // Size of one element, meaningful together with D3D11_RESOURCE_MISC_BUFFER_STRUCTURED.
    UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    // In Direct3D, 0 asks for the full chain down to 1x1, which is 9 levels for a 256x256 texture.
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    // Bytes from one row to the next in the caller's memory; it has no meaning for a buffer.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    // May be larger than the width times the texel size, so rows must be copied one by one,
    // stepping by this value.
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_BOX {
    // Right, bottom and back are exclusive: left 4 and right 20 span 16 texels. For a buffer, left
    // and right are byte offsets.
    UINT left, top, front, right, bottom, back;
};

struct D3D11_VIEWPORT {
    float TopLeftX, TopLeftY, Width, Height, MinDepth, MaxDepth;
};

struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU, AddressV, AddressW;
    float MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    float BorderColor[4];
    // A zeroed MaxLOD pins sampling to the most detailed level; a texture with mips needs a larger
    // limit.
    float MinLOD, MaxLOD;
};

struct ID3D11Resource : ID3D11DeviceChild {
    static constexpr IID kIid = {0xDC8E63F3, 0xD12B, 0x4952, {0xB4, 0x7B, 0x5E, 0x45, 0x02, 0x6A, 0x86, 0x2D}};
};
struct ID3D11Buffer : ID3D11Resource {
    static constexpr IID kIid = {0x48570B85, 0xD1EE, 0x4FCD, {0xA2, 0x50, 0xEB, 0x35, 0x07, 0x22, 0xB0, 0x37}};
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;
};
struct ID3D11Texture2D : ID3D11Resource {
    static constexpr IID kIid = {0x6F15AAF2, 0xD208, 0x4E89, {0x9A, 0xB4, 0x48, 0x95, 0x35, 0xD3, 0x4F, 0x9C}};
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};
struct ID3D11View : ID3D11DeviceChild {
    static constexpr IID kIid = {0x839D1216, 0xBB2E, 0x412B, {0xB7, 0xF4, 0xA9, 0xDB, 0xEB, 0xE0, 0x8E, 0xD1}};
    // The resource the view shows, with a reference.
    virtual void GetResource(ID3D11Resource** resource) = 0;
};
struct ID3D11DepthStencilView : ID3D11View {
    static constexpr IID kIid = {0x9FDAC92A, 0x1876, 0x48C3, {0xAF, 0xAD, 0x25, 0xB9, 0x4F, 0x84, 0xA9, 0xB6}};
};
struct ID3D11UnorderedAccessView : ID3D11View {
    static constexpr IID kIid = {0x28ACF509, 0x7F5C, 0x48F6, {0x86, 0x11, 0xF3, 0x16, 0x01, 0x0A, 0x63, 0x80}};
};
struct ID3D11DepthStencilState : ID3D11DeviceChild {
    static constexpr IID kIid = {0x03823EFB, 0x8D8F, 0x4E1C, {0x9A, 0xA2, 0xF6, 0x4B, 0xB2, 0xCB, 0xFD, 0xF1}};
};
struct ID3D11BlendState : ID3D11DeviceChild {
    static constexpr IID kIid = {0x75B68FAA, 0x347D, 0x4159, {0x8F, 0x45, 0xA0, 0x64, 0x0F, 0x01, 0xCD, 0x9A}};
};
struct ID3D11RasterizerState : ID3D11DeviceChild {
    static constexpr IID kIid = {0x9BB4AB81, 0xAB1A, 0x4D8F, {0xB5, 0x06, 0xFC, 0x04, 0x20, 0x0B, 0x6E, 0xE7}};
};
struct ID3D11Query : ID3D11DeviceChild {
    static constexpr IID kIid = {0xD6C00747, 0x87B7, 0x425E, {0xB8, 0x4D, 0x44, 0xD1, 0x08, 0x56, 0x0A, 0xFD}};
};
using ID3D11Asynchronous = ID3D11Query;
struct ID3D11RenderTargetView : ID3D11View {
    static constexpr IID kIid = {0xDFDBA067, 0x0B8D, 0x4865, {0x87, 0x5B, 0xD7, 0xB4, 0x51, 0x6C, 0xC1, 0x64}};
};
struct ID3D11ShaderResourceView : ID3D11View {
    static constexpr IID kIid = {0xB0E06FE0, 0x8192, 0x4E1A, {0xB1, 0xCA, 0x36, 0xD7, 0x41, 0x47, 0x10, 0xB2}};
};
struct ID3D11SamplerState : ID3D11DeviceChild {
    static constexpr IID kIid = {0xDA6FEA51, 0x564C, 0x4487, {0x98, 0x10, 0xF0, 0xD0, 0xF9, 0xB4, 0xE3, 0xA5}};
};

// The method order here is this header's own, not that of the system's Direct3D header, so callers
// and the implementation have to be compiled against the same declarations.
struct ID3D11DeviceContext : ID3D11DeviceChild {
    static constexpr IID kIid = {0xC0BFA96C, 0xE089, 0x44FB, {0x8E, 0xAF, 0x26, 0xF8, 0x79, 0x61, 0x90, 0xDA}};
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    // The three arrays run in parallel with count entries each; entry i describes slot startSlot +
    // i.
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void VSSetShader(ID3D11VertexShader* shader, void* const* classInstances, UINT count) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, void* const* classInstances, UINT count) = 0;
    virtual void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    // Structured-buffer views only: they become storage buffers.
    virtual void VSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                    ID3D11DepthStencilView* depthStencil) = 0;
    // Pixel-stage unordered views share their slots with the render targets, so uavStart begins
    // after them: with two targets the first free slot is 2.
    virtual void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                           ID3D11DepthStencilView* depthStencil, UINT uavStart,
                                                           UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                           const UINT* initialCounts) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;
    // The factor matters just to the BLEND_FACTOR blends; a sampleMask of 0xFFFFFFFF leaves every
    // sample enabled.
    virtual void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask) = 0;
    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D11_RECT* rects) = 0;
    // The offset is in bytes, whereas startIndex of DrawIndexed counts indices of the given
    // format.
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) = 0;
    // Only the planes named in flags are cleared; for both, pass 0x1 | 0x2 = 3.
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) = 0;
    virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
    // baseVertex is added to each index read and may be negative: index 2 with a base of 100
    // fetches vertex 102.
    virtual void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
    // A subresource number is mip + slice * MipLevels: mip 2 of slice 1 in a five-level texture is
    // 2 + 1 * 5 = 7. A null box copies the whole source subresource.
    virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                       UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                       const D3D11_BOX* box) = 0;
    virtual void GenerateMips(ID3D11ShaderResourceView* view) = 0;
    virtual void Begin(ID3D11Asynchronous* query) = 0;
    virtual void End(ID3D11Asynchronous* query) = 0;
    // A result that is not ready yet comes back as S_FALSE, which SUCCEEDED accepts; compare with
    // S_OK before reading data.
    virtual HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) = 0;
    // The pointer in mapped is valid until the matching Unmap, which must come before the GPU uses
    // the resource.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                                   UINT rowPitch, UINT depthPitch) = 0;
    // Both resources must agree in type, size and mip count; for a part, use
    // CopySubresourceRegion.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    virtual void Flush() = 0;
};

// 11.1: only DiscardView is used.
struct ID3D11DeviceContext1 : ID3D11DeviceContext {
    static constexpr IID kIid = {0xBB2C6FAA, 0xB5FB, 0x4082, {0x8E, 0x6B, 0x38, 0x8B, 0x8C, 0xFA, 0x90, 0xE1}};
    virtual void DiscardView(ID3D11View* view) = 0;
};

// Debug groups and markers (KHR_debug groups on GL).
struct ID3DUserDefinedAnnotation : IUnknown {
    static constexpr IID kIid = {0xB2DAAD8B, 0x03D4, 0x4DBF, {0x95, 0xEB, 0x32, 0xAB, 0x4B, 0x63, 0xD0, 0xAB}};
    virtual INT BeginEvent(LPCWSTR name) = 0;
    virtual INT EndEvent() = 0;
    virtual void SetMarker(LPCWSTR name) = 0;
};

enum D3D11_MESSAGE_SEVERITY : uint32_t {
    D3D11_MESSAGE_SEVERITY_CORRUPTION = 0,
    D3D11_MESSAGE_SEVERITY_ERROR = 1,
    D3D11_MESSAGE_SEVERITY_WARNING = 2,
};
using D3D11_MESSAGE_ID = uint32_t;
// Each list is a count and a pointer into the caller's memory, which has to stay alive for the
// call; a count of 0 leaves that criterion out.
struct D3D11_INFO_QUEUE_FILTER_DESC {
    UINT NumCategories;
    void* pCategoryList;
    UINT NumSeverities;
    D3D11_MESSAGE_SEVERITY* pSeverityList;
    UINT NumIDs;
    D3D11_MESSAGE_ID* pIDList;
};
struct D3D11_INFO_QUEUE_FILTER {
    D3D11_INFO_QUEUE_FILTER_DESC AllowList;
    D3D11_INFO_QUEUE_FILTER_DESC DenyList;
};
// The debug device's message queue: GL debug output is its source.
struct ID3D11InfoQueue : IUnknown {
    static constexpr IID kIid = {0x6543DBB6, 0x1B48, 0x42F5, {0xAB, 0x82, 0xE9, 0x7E, 0xC7, 0x43, 0x26, 0xF6}};
    virtual HRESULT SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable) = 0;
    virtual HRESULT AddStorageFilterEntries(const D3D11_INFO_QUEUE_FILTER* filter) = 0;
};

struct ID3D11Device : IUnknown {
    static constexpr IID kIid = {0xDB6F6DDB, 0xAC77, 0x4E88, {0x82, 0x53, 0x81, 0x9D, 0xF9, 0xBB, 0xF1, 0x40}};
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                 ID3D11Buffer** buffer) = 0;
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                    ID3D11Texture2D** texture) = 0;
    // Views of a whole 2D texture in its own format (no view descriptions yet).
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const void* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    // The description is an untyped pointer, so the compiler does not notice one of the wrong
    // struct.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    virtual HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const void* desc,
                                              ID3D11UnorderedAccessView** view) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                            ID3D11DepthStencilState** state) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) = 0;
    virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) = 0;
    virtual HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) = 0;
    virtual HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                       ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                      ID3D11PixelShader** shader) = 0;
    // The bytecode is that of a vertex shader: the elements are matched to its input signature by
    // semantic name and index.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                      SIZE_T length, ID3D11InputLayout** layout) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    // By COM convention the context comes with a reference that the caller must release.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

// Adds no methods to ID3D11Device and serves as an identity to query for.
struct ID3D11Device1 : ID3D11Device {
    static constexpr IID kIid = {0xA04BFB29, 0x08EF, 0x43D6, {0xA4, 0x9C, 0xA9, 0xBD, 0xBD, 0xCB, 0xE6, 0x86}};
};

// Direct3D expects UNKNOWN when an adapter is passed explicitly; HARDWARE goes with a null
// adapter.
enum D3D_DRIVER_TYPE : uint32_t { D3D_DRIVER_TYPE_UNKNOWN = 0, D3D_DRIVER_TYPE_HARDWARE = 1 };
using HMODULE = void*;
inline constexpr UINT D3D11_SDK_VERSION = 7;

// The first of the asked levels the adapter reaches; the device and context
// run on the OpenGL 4.5 context current on the calling thread.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                          D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
