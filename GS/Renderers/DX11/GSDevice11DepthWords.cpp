// The 32-bit words beside Z_32 depth targets (features.depthWords): the
// float depth target holds only a word's top 24 bits, so the hardware draw
// tests and writes Z_32 in the pixel stage against these words (u2). They are
// made by the first draw, clear or upload that needs them, cleared with the
// target and written by uploads; the pixel stage and the readback take a
// word only where it owns the float, so whatever wrote the float alone since
// holds there.
#include "GSDevice11.h"

#include "GSActiveConfig.h"
#include "GSTexture11.h"

#include <algorithm>

GSTexture* GSDevice11::DepthWordsOf(GSTexture* depth, bool create)
{
    GSTexture11* t = static_cast<GSTexture11*>(depth);
    if (!t || !t->IsDepthStencil())
        return nullptr;
    if (t->depthWords || !create || !features.depthWords || !ActiveGSConfig.ExactDepth())
        return t->depthWords.get();
    t->depthWords.reset(CreateTextureObject(GSTexture::UsageRenderTarget | GSTexture::UsageUnorderedAccess, t->width,
                                            t->height, 1, GSTexture::PixelFormat::UInt32));
    return t->depthWords.get();
}

bool GSDevice11::KeepsDepthWords(const GSTexture* depth) const
{
    const GSTexture11* t = static_cast<const GSTexture11*>(depth);
    return t && t->IsDepthStencil() && (t->depthWords || (features.depthWords && ActiveGSConfig.ExactDepth()));
}

void GSDevice11::WriteDepthWords(GSTexture* depth, const GSRect& rect, const uint32_t* words, uint32_t pitch)
{
    GSTexture* target = DepthWordsOf(depth, true);
    if (!target || !words || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > depth->width || rect.y1 > depth->height ||
        rect.IsEmpty())
        return;
    const D3D11_BOX box = {static_cast<UINT>(rect.x0), static_cast<UINT>(rect.y0), 0, static_cast<UINT>(rect.x1),
                           static_cast<UINT>(rect.y1), 1};
    m_context->UpdateSubresource(static_cast<GSTexture11*>(target)->Texture(), 0, &box, words, pitch * 4, 0);
}

void GSDevice11::CopyDepthWords(GSTexture* source, GSTexture* destination, const GSRect& rect)
{
    GSTexture* from = DepthWordsOf(source, false);
    if (!from || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > std::min(source->width, destination->width) ||
        rect.y1 > std::min(source->height, destination->height) || rect.IsEmpty())
        return;
    GSTexture* to = DepthWordsOf(destination, true);
    if (!to)
        return;
    const D3D11_BOX box = {static_cast<UINT>(rect.x0), static_cast<UINT>(rect.y0), 0, static_cast<UINT>(rect.x1),
                           static_cast<UINT>(rect.y1), 1};
    m_context->CopySubresourceRegion(static_cast<GSTexture11*>(to)->Texture(), 0, static_cast<UINT>(rect.x0),
                                     static_cast<UINT>(rect.y0), 0, static_cast<GSTexture11*>(from)->Texture(), 0,
                                     &box);
}

bool GSDevice11::ReadDepthWords(GSTexture* depth, const GSRect& rect, GSTexture* destination)
{
    GSTexture* words = DepthWordsOf(depth, false);
    if (!words || !destination || destination->format != GSTexture::PixelFormat::UInt32)
        return false;
    const int32_t w = std::min({rect.Width(), depth->width - rect.x0, destination->width});
    const int32_t h = std::min({rect.Height(), depth->height - rect.y0, destination->height});
    if (w <= 0 || h <= 0 || rect.x0 < 0 || rect.y0 < 0)
        return false;
    const D3D11_BOX box = {static_cast<UINT>(rect.x0), static_cast<UINT>(rect.y0), 0, static_cast<UINT>(rect.x0 + w),
                           static_cast<UINT>(rect.y0 + h), 1};
    m_context->CopySubresourceRegion(static_cast<GSTexture11*>(destination)->Texture(), 0, 0, 0, 0,
                                     static_cast<GSTexture11*>(words)->Texture(), 0, &box);
    return true;
}
