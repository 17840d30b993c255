/*
 * Wraps D3D11 textures in two types: one for textures the GPU works with, one for staging copies
 * that the CPU reads back. Views are created from a texture when first asked for and then kept. A
 * readback runs CopyFromDeviceTexture, then MapReadback, after which the texels are reached
 * through mapped and mappedPitch until the next copy unmaps them. Device calls go through the
 * shared GSDevice11 instance, which may be absent, so it is checked before use.
 */
#include "GSTexture11.h"

#include "Assertions.h"
#include "GSDevice11.h"
#include "GSLog.h"
#include "GSPerfCounters.h"

namespace {

bool IsDepthFormat(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_R32G8X24_TYPELESS || format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
}

// The depth-stencil texture's views need their typed format; every other
// texture's views take the texture's own (a null description).
bool IsTypelessDepth(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_R32G8X24_TYPELESS;
}

// A view is made at its first use while a device is open, and kept.
template <typename View, typename DescPointer, typename Create>
View* ViewMadeOnce(ComRef<View>& view, ID3D11Texture2D* texture, DescPointer desc, Create create)
{
    // Without a device the view stays null and a later call tries again. The returned pointer is
    // borrowed; the ComRef keeps the reference.
    if (!view)
        if (GSDevice11* device = GSDevice11::Instance(); device && device->Device())
            (device->Device()->*create)(texture, desc, view.put());
    return view.get();
}

} // namespace

DXGI_FORMAT GSTexture11Format(GSTexture::PixelFormat format)
{
    switch (format) {
    case GSTexture::PixelFormat::Color: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case GSTexture::PixelFormat::ColorHQ: return DXGI_FORMAT_R10G10B10A2_UNORM;
    case GSTexture::PixelFormat::ColorHDR: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case GSTexture::PixelFormat::ColorClip: return DXGI_FORMAT_R16G16B16A16_UNORM;
    // Typeless so that one texture can be viewed as D32_FLOAT_S8X24_UINT for depth testing and as
    // R32_FLOAT_X8X24_TYPELESS for shader reads.
    case GSTexture::PixelFormat::DepthStencil: return DXGI_FORMAT_R32G8X24_TYPELESS;
    case GSTexture::PixelFormat::DepthColor: return DXGI_FORMAT_R32_FLOAT;
    case GSTexture::PixelFormat::UNorm8: return DXGI_FORMAT_A8_UNORM;
    case GSTexture::PixelFormat::UInt16: return DXGI_FORMAT_R16_UINT;
    case GSTexture::PixelFormat::UInt32: return DXGI_FORMAT_R32_UINT;
    case GSTexture::PixelFormat::PrimID: return DXGI_FORMAT_R32_FLOAT;
    case GSTexture::PixelFormat::BC1: return DXGI_FORMAT_BC1_UNORM;
    case GSTexture::PixelFormat::BC2: return DXGI_FORMAT_BC2_UNORM;
    case GSTexture::PixelFormat::BC3: return DXGI_FORMAT_BC3_UNORM;
    case GSTexture::PixelFormat::BC7: return DXGI_FORMAT_BC7_UNORM;
    default: return DXGI_FORMAT_UNKNOWN;
    }
}

// The description must be that of the texture passed in: size and levels are taken from it, and
// its format later decides how the views are made.
GSTexture11::GSTexture11(ComRef<ID3D11Texture2D> texture, const D3D11_TEXTURE2D_DESC& desc, uint8_t usage_,
                         PixelFormat format_)
    : m_texture(std::move(texture)), m_desc(desc)
{
    width = static_cast<int32_t>(desc.Width);
    height = static_cast<int32_t>(desc.Height);
    mipLevels = static_cast<int32_t>(desc.MipLevels);
    usage = usage_;
    format = format_;
}

GSTexture11::~GSTexture11()
{
    // Views go before the texture, in reverse order of making.
    m_readOnlyDsv.reset();
    m_uav.reset();
    m_dsv.reset();
    m_rtv.reset();
    m_srv.reset();
    m_texture.reset();
}

ID3D11ShaderResourceView* GSTexture11::ShaderResourceView() const
{
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    // Shaders read depth as a float in the red channel through this view; stencil is not visible.
    // The description covers mip 0 only and is used just for the typeless depth format.
    desc.Format = DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    desc.Texture2D = {0, 1};
    return ViewMadeOnce(m_srv, m_texture.get(), IsTypelessDepth(m_desc.Format) ? &desc : nullptr,
                        &ID3D11Device::CreateShaderResourceView);
}

ID3D11RenderTargetView* GSTexture11::RenderTargetView() const
{
    return ViewMadeOnce(m_rtv, m_texture.get(), nullptr, &ID3D11Device::CreateRenderTargetView);
}

ID3D11DepthStencilView* GSTexture11::DepthStencilView() const
{
    static constexpr D3D11_DEPTH_STENCIL_VIEW_DESC kDesc = {
        DXGI_FORMAT_D32_FLOAT_S8X24_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {0}};
    return ViewMadeOnce(m_dsv, m_texture.get(), IsTypelessDepth(m_desc.Format) ? &kDesc : nullptr,
                        &ID3D11Device::CreateDepthStencilView);
}

ID3D11UnorderedAccessView* GSTexture11::UnorderedAccessView() const
{
    return ViewMadeOnce(m_uav, m_texture.get(), nullptr, &ID3D11Device::CreateUnorderedAccessView);
}

// With depth read only, D3D11 lets the same depth be bound as a shader input while depth testing
// goes on, which the view from DepthStencilView does not allow.
ID3D11DepthStencilView* GSTexture11::ReadOnlyDepthStencilView() const
{
    if (!IsDepthFormat(m_desc.Format))
        return nullptr;
    // Depth is read only; stencil stays writable.
    static constexpr D3D11_DEPTH_STENCIL_VIEW_DESC kDesc = {
        DXGI_FORMAT_D32_FLOAT_S8X24_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, D3D11_DSV_READ_ONLY_DEPTH, {0}};
    return ViewMadeOnce(m_readOnlyDsv, m_texture.get(), &kDesc, &ID3D11Device::CreateDepthStencilView);
}

bool GSTexture11::UploadRect(const GSRect& rect, const void* data, uint32_t pitch, int32_t level)
{
    GSDevice11* device = GSDevice11::Instance();
    if (level >= mipLevels || level < 0 || !device || !device->Context())
        return false;
    // A clear still waiting would otherwise run after the upload and wipe it out.
    device->ApplyPendingClear(this);
    GSDevicePerfCounters().Add(GSPerfCounters::TextureUploads, 1);
    // Block-compressed uploads cover whole 4x4 blocks.
    const int32_t b = GetBlockSize();
    // Starts round down and the exclusive ends round up. With b = 4, x from 5 to 10 becomes 5 / 4
    // * 4 = 4 to 13 / 4 * 4 = 12; with b = 1 nothing changes. The data must begin at the rounded
    // corner, and for compressed formats pitch is the bytes in a row of blocks.
    const D3D11_BOX box = {static_cast<UINT>(rect.x0 / b * b),
                           static_cast<UINT>(rect.y0 / b * b),
                           0,
                           static_cast<UINT>((rect.x1 + b - 1) / b * b),
                           static_cast<UINT>((rect.y1 + b - 1) / b * b),
                           1};
    device->Context()->UpdateSubresource(m_texture.get(), static_cast<UINT>(level), &box, data, pitch, 0);
    if (level == 0)
        mipState = 1;
    return true;
}

// UploadRect writes through UpdateSubresource and leaves no mapping to release, so a call here is
// reported as an error.
void GSTexture11::Unmap()
{
    ReportAssertionFailure("GS/Renderers/DX11/GSTexture11", 85, "virtual GSTexture11::Unmap", "Should not be called.");
}

// GenerateMips fills the levels below the view's first one, so it relies on the null description
// giving colour textures a view of the full chain.
void GSTexture11::BuildMipmaps()
{
    GSDevice11* device = GSDevice11::Instance();
    if (ID3D11ShaderResourceView* view = ShaderResourceView(); view && device && device->Context())
        device->Context()->GenerateMips(view);
}

std::unique_ptr<GSDownloadTexture11> GSDownloadTexture11::Create(uint32_t width, uint32_t height,
                                                                 GSTexture::PixelFormat format)
{
    GSDevice11* device = GSDevice11::Instance();
    if (!device || !device->Device())
        return nullptr;
    // D3D11 lets the CPU map a staging texture for reading, but such a texture cannot be bound to
    // the pipeline, hence the zero bind flags.
    const D3D11_TEXTURE2D_DESC desc = {width, height, 1, 1, GSTexture11Format(format), {1, 0}, D3D11_USAGE_STAGING, 0,
                                       D3D11_CPU_ACCESS_READ, 0};
    ComRef<ID3D11Texture2D> staging;
    const HRESULT hr = device->Device()->CreateTexture2D(&desc, nullptr, staging.put());
    if (FAILED(hr)) {
        GSErrorPrintf("GSDownloadTexture11: CreateTexture2D() failed: %08X", static_cast<unsigned>(hr));
        return nullptr;
    }
    return std::unique_ptr<GSDownloadTexture11>(new GSDownloadTexture11(std::move(staging), width, height, format));
}

GSDownloadTexture11::~GSDownloadTexture11()
{
    UnmapReadback();
}

void GSDownloadTexture11::CopyFromDeviceTexture(const GSRect& destination, GSTexture* source, const GSRect& sourceRect,
                                                uint32_t level, bool)
{
    GSDevice11* device = GSDevice11::Instance();
    if (!device || !device->Context() || !source)
        return;
    auto* texture = static_cast<GSTexture11*>(source);
    // The clear has to reach the texture first, or the copy would pick up the contents from before
    // it.
    device->ApplyPendingClear(texture);
    GSDevicePerfCounters().Add(GSPerfCounters::Readbacks, 1);
    // The GPU may not copy into a resource that is still mapped. Pointers taken from the earlier
    // mapping are invalid from here on.
    UnmapReadback();
    // This path uses neither the rectangles nor the level, and CopyResource needs both textures to
    // have the same size and mip count.
    if (format == GSTexture::PixelFormat::DepthStencil) {
        // Depth-stencil copies are whole-resource only.
        device->Context()->CopyResource(m_staging.get(), texture->Texture());
    } else {
        // The box sets the size and destination gives only the corner: a source of x 16 to 48, y
        // 16 to 32 copies 32 by 16 texels.
        const D3D11_BOX box = {static_cast<UINT>(sourceRect.x0), static_cast<UINT>(sourceRect.y0), 0,
                               static_cast<UINT>(sourceRect.x1), static_cast<UINT>(sourceRect.y1), 1};
        device->Context()->CopySubresourceRegion(m_staging.get(), 0, static_cast<UINT>(destination.x0),
                                                 static_cast<UINT>(destination.y0), 0, texture->Texture(), level,
                                                 &box);
    }
    needsFlush = true;
}

// Maps the whole staging texture whatever the rectangle. Map is called without the do-not-wait
// flag, so it blocks until the GPU has finished the copy.
bool GSDownloadTexture11::MapReadback(const GSRect&)
{
    if (mapped)
        return true;
    GSDevice11* device = GSDevice11::Instance();
    if (!device || !device->Context())
        return false;
    D3D11_MAPPED_SUBRESOURCE map = {};
    const HRESULT hr = device->Context()->Map(m_staging.get(), 0, D3D11_MAP_READ, 0, &map);
    if (FAILED(hr)) {
        GSErrorPrintf("GSDownloadTexture11: Map() failed: %08X", static_cast<unsigned>(hr));
        return false;
    }
    mapped = static_cast<const uint8_t*>(map.pData);
    // RowPitch can exceed the width times the texel size, so readers must step from row to row by
    // mappedPitch.
    mappedPitch = map.RowPitch;
    return true;
}

void GSDownloadTexture11::UnmapReadback()
{
    if (!mapped)
        return;
    if (GSDevice11* device = GSDevice11::Instance(); device && device->Context())
        device->Context()->Unmap(m_staging.get(), 0);
    // Cleared even when the device is gone, so that MapReadback cannot return early on a stale
    // pointer.
    mapped = nullptr;
}

void GSDownloadTexture11::FlushCopy()
{
    // Unmapping makes the next map wait for the copy.
    if (needsFlush && mapped)
        UnmapReadback();
}
