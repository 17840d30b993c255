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

} // namespace

DXGI_FORMAT GSTexture11Format(GSTexture::PixelFormat format)
{
    switch (format) {
    case GSTexture::PixelFormat::Color: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case GSTexture::PixelFormat::ColorHQ: return DXGI_FORMAT_R10G10B10A2_UNORM;
    case GSTexture::PixelFormat::ColorHDR: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case GSTexture::PixelFormat::ColorClip: return DXGI_FORMAT_R16G16B16A16_UNORM;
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
    if (!m_srv) {
        GSDevice11* device = GSDevice11::Instance();
        if (!device || !device->Device())
            return nullptr;
        if (m_desc.Format == DXGI_FORMAT_R32G8X24_TYPELESS) {
            D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
            desc.Format = DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            desc.Texture2D = {0, 1};
            device->Device()->CreateShaderResourceView(m_texture.get(), &desc, m_srv.put());
        } else {
            device->Device()->CreateShaderResourceView(m_texture.get(), nullptr, m_srv.put());
        }
    }
    return m_srv.get();
}

ID3D11RenderTargetView* GSTexture11::RenderTargetView() const
{
    if (!m_rtv)
        if (GSDevice11* device = GSDevice11::Instance(); device && device->Device())
            device->Device()->CreateRenderTargetView(m_texture.get(), nullptr, m_rtv.put());
    return m_rtv.get();
}

ID3D11DepthStencilView* GSTexture11::DepthStencilView() const
{
    if (!m_dsv) {
        GSDevice11* device = GSDevice11::Instance();
        if (!device || !device->Device())
            return nullptr;
        if (m_desc.Format == DXGI_FORMAT_R32G8X24_TYPELESS) {
            const D3D11_DEPTH_STENCIL_VIEW_DESC desc = {DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
                                                        D3D11_DSV_DIMENSION_TEXTURE2D, 0, {0}};
            device->Device()->CreateDepthStencilView(m_texture.get(), &desc, m_dsv.put());
        } else {
            device->Device()->CreateDepthStencilView(m_texture.get(), nullptr, m_dsv.put());
        }
    }
    return m_dsv.get();
}

ID3D11UnorderedAccessView* GSTexture11::UnorderedAccessView() const
{
    if (!m_uav)
        if (GSDevice11* device = GSDevice11::Instance(); device && device->Device())
            device->Device()->CreateUnorderedAccessView(m_texture.get(), nullptr, m_uav.put());
    return m_uav.get();
}

ID3D11DepthStencilView* GSTexture11::ReadOnlyDepthStencilView() const
{
    if (!IsDepthFormat(m_desc.Format))
        return nullptr;
    if (!m_readOnlyDsv)
        if (GSDevice11* device = GSDevice11::Instance(); device && device->Device()) {
            // Depth is read only; stencil stays writable.
            const D3D11_DEPTH_STENCIL_VIEW_DESC desc = {DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
                                                        D3D11_DSV_DIMENSION_TEXTURE2D, D3D11_DSV_READ_ONLY_DEPTH, {0}};
            device->Device()->CreateDepthStencilView(m_texture.get(), &desc, m_readOnlyDsv.put());
        }
    return m_readOnlyDsv.get();
}

bool GSTexture11::UploadRect(const GSRect& rect, const void* data, uint32_t pitch, int32_t level)
{
    GSDevice11* device = GSDevice11::Instance();
    if (level >= mipLevels || level < 0 || !device || !device->Context())
        return false;
    device->ApplyPendingClear(this);
    GSDevicePerfCounters().Add(GSPerfCounters::TextureUploads, 1);
    // Block-compressed uploads cover whole 4x4 blocks.
    const int32_t b = GetBlockSize();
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

void GSTexture11::Unmap()
{
    ReportAssertionFailure("GS/Renderers/DX11/GSTexture11", 85, "virtual GSTexture11::Unmap", "Should not be called.");
}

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
    device->ApplyPendingClear(texture);
    GSDevicePerfCounters().Add(GSPerfCounters::Readbacks, 1);
    UnmapReadback();
    if (format == GSTexture::PixelFormat::DepthStencil) {
        // Depth-stencil copies are whole-resource only.
        device->Context()->CopyResource(m_staging.get(), texture->Texture());
    } else {
        const D3D11_BOX box = {static_cast<UINT>(sourceRect.x0), static_cast<UINT>(sourceRect.y0), 0,
                               static_cast<UINT>(sourceRect.x1), static_cast<UINT>(sourceRect.y1), 1};
        device->Context()->CopySubresourceRegion(m_staging.get(), 0, static_cast<UINT>(destination.x0),
                                                 static_cast<UINT>(destination.y0), 0, texture->Texture(), level,
                                                 &box);
    }
    needsFlush = true;
}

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
    mappedPitch = map.RowPitch;
    return true;
}

void GSDownloadTexture11::UnmapReadback()
{
    if (!mapped)
        return;
    if (GSDevice11* device = GSDevice11::Instance(); device && device->Context())
        device->Context()->Unmap(m_staging.get(), 0);
    mapped = nullptr;
}

void GSDownloadTexture11::FlushCopy()
{
    // Unmapping makes the next map wait for the copy.
    if (needsFlush && mapped)
        UnmapReadback();
}
