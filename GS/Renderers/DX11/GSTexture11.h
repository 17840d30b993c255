// The Direct3D 11 device texture (one 2D texture, its views made on first
// use) and the readback texture (a staging texture that stays mapped until
// the next copy into it).
#pragma once

#include "Renderers/Common/GSTexture.h"

#include "d3d11.h"

#include <memory>

// The DXGI format of a pixel format; UNKNOWN for anything else.
DXGI_FORMAT GSTexture11Format(GSTexture::PixelFormat format);

class GSTexture11 final : public GSTexture {
public:
    GSTexture11(ComRef<ID3D11Texture2D> texture, const D3D11_TEXTURE2D_DESC& desc, uint8_t usage, PixelFormat format);
    ~GSTexture11() override;

    // The shader-resource view.
    void* GetApiHandle() const override { return ShaderResourceView(); }
    bool UploadRect(const GSRect& rect, const void* data, uint32_t pitch, int32_t level = 0) override;
    // Direct3D 11 default textures cannot be mapped: callers upload by rows.
    bool MapForWrite(Mapping&, const GSRect&, int32_t = 0) override { return false; }
    void Unmap() override;
    void BuildMipmaps() override;

    ID3D11Texture2D* Texture() const { return m_texture.get(); }
    const D3D11_TEXTURE2D_DESC& Desc() const { return m_desc; }
    ID3D11ShaderResourceView* ShaderResourceView() const;
    ID3D11RenderTargetView* RenderTargetView() const;
    ID3D11DepthStencilView* DepthStencilView() const;
    ID3D11UnorderedAccessView* UnorderedAccessView() const;
    // None unless the format is a depth-stencil one.
    ID3D11DepthStencilView* ReadOnlyDepthStencilView() const;

    // The 32-bit words beside a depth target (UInt32 with unordered access,
    // the device's depth words), null while it has none.
    std::unique_ptr<GSTexture> depthWords;

private:
    ComRef<ID3D11Texture2D> m_texture;
    D3D11_TEXTURE2D_DESC m_desc;
    mutable ComRef<ID3D11ShaderResourceView> m_srv;
    mutable ComRef<ID3D11RenderTargetView> m_rtv;
    mutable ComRef<ID3D11DepthStencilView> m_dsv;
    mutable ComRef<ID3D11UnorderedAccessView> m_uav;
    mutable ComRef<ID3D11DepthStencilView> m_readOnlyDsv;
};

class GSDownloadTexture11 final : public GSDownloadTexture {
public:
    static std::unique_ptr<GSDownloadTexture11> Create(uint32_t width, uint32_t height, GSTexture::PixelFormat format);
    ~GSDownloadTexture11() override;

    void CopyFromDeviceTexture(const GSRect& destination, GSTexture* source, const GSRect& sourceRect, uint32_t level,
                               bool useTransferPitch) override;
    bool MapReadback(const GSRect& rect) override;
    void UnmapReadback() override;
    void FlushCopy() override;

private:
    GSDownloadTexture11(ComRef<ID3D11Texture2D> staging, uint32_t width, uint32_t height, GSTexture::PixelFormat format)
        : GSDownloadTexture(width, height, format), m_staging(std::move(staging))
    {
    }
    ComRef<ID3D11Texture2D> m_staging;
};
