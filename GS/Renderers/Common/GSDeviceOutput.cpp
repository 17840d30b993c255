// The format-converting copies and the output chain of the presentation:
// merge, deinterlace, shade boost, FXAA, whole-multiple resizing, blur and
// contrast-adaptive sharpening.
#include "GSDevice.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSRegisters.h"
#include "StringUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Both formats count as depth here, but they aren't interchangeable: ConvertingCopyWord sets the
// depth-target variant for DepthStencil destinations alone.
bool IsDepthFormat(GSTexture::PixelFormat f)
{
    return f == GSTexture::PixelFormat::DepthStencil || f == GSTexture::PixelFormat::DepthColor;
}

GSRectF WholeOf(const GSTexture* t) { return {0, 0, static_cast<float>(t->width), static_cast<float>(t->height)}; }

constexpr GSRectF kFullSource = {0, 0, 1, 1};

// IEEE half of a float, rounded to nearest even; the CAS constant block
// carries the peak in this form.
uint16_t FloatToHalf(float value)
{
    // Traced for the CAS peak at full sharpness, -0.2: the bits are 0xBE4CCCCD, the rebased
    // exponent is 124 - 127 + 15 = 12, the top ten mantissa bits are 0x266, and the result is
    // 0xB266.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    // Infinity keeps an empty mantissa, while a NaN of any payload collapses to one set bit so
    // that it can't turn into infinity.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    // 65536 is 2^16, which rebases to 31, the exponent a half reserves for infinity.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    if (exponent <= 0) {
        // Anything under 2^-25 is less than half of the smallest subnormal, so it rounds to a zero
        // that keeps its sign. This also bounds the shift below to 24.
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        // A subnormal half has no implied leading one, so the bit has to be made explicit before
        // shifting. For 2^-24 the exponent is -9 and the shift 23, which leaves exactly 1.
        mantissa |= 0x800000;
        const uint32_t shift = static_cast<uint32_t>(14 - exponent);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1)))
            half++;
        return static_cast<uint16_t>(sign | half);
    }
    // The carry below can also reach infinity: 65520 gives 0x7BFF with a remainder of exactly
    // 0x1000, and the tie on an odd value rounds up to 0x7C00.
    uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        half++;  // may carry into the exponent, which is still right
    return static_cast<uint16_t>(sign | half);
}

} // namespace

// The index lives in a function static, so all devices in the process share one sequence. It is
// returned by reference because Interlace advances it in place.
int32_t& GSDevice::AdaptiveBufferIndex()
{
    static int32_t index = 0;
    return index;
}

// ---- Copies ----

void GSDevice::ConvertRect(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                           const GSRectF& destinationRect, ConvertCopyWord word, bool linear)
{
    StretchRectConvert(source, sourceRect, destination, destinationRect, word, linear);
}

// Picks the shader from the pair of formats, then packs it with a write mask and variant bits. A
// bitDepth other than 16 or 24 is handled as 32, and sourceDepthHint matters only for colour going
// into 16-bit depth. Two colour formats fall through to a plain COPY.
ConvertCopyWord GSDevice::ConvertingCopyWord(GSTexture::PixelFormat source, GSTexture::PixelFormat destination,
                                             uint32_t sourceDepthHint, uint32_t bitDepth)
{
    ShaderConvert shader = ShaderConvert::COPY;
    // Tested first, so a PrimID source gets this shader whatever the destination is.
    if (source == GSTexture::PixelFormat::PrimID) {
        shader = ShaderConvert::PRIMID_TO_RGBA8;
    } else if (IsDepthFormat(source)) {
        // Between two depth formats only 24 bits needs a conversion; a bitDepth of 16 is an
        // ordinary DEPTH_COPY.
        if (IsDepthFormat(destination))
            shader = bitDepth == 24 ? ShaderConvert::DEPTH32_TO_DEPTH24 : ShaderConvert::DEPTH_COPY;
        else
            shader = bitDepth == 16   ? ShaderConvert::DEPTH16_TO_RGB5A1
                     : bitDepth == 24 ? ShaderConvert::DEPTH32_TO_RGB8
                                      : ShaderConvert::DEPTH32_TO_RGBA8;
    } else if (IsDepthFormat(destination)) {
        shader = bitDepth == 16   ? (sourceDepthHint == 16 ? ShaderConvert::RGB5A1_TO_DEPTH16 : ShaderConvert::RGBA8_TO_DEPTH16)
                 : bitDepth == 24 ? ShaderConvert::RGBA8_TO_DEPTH24
                                  : ShaderConvert::RGBA8_TO_DEPTH32;
    }
    // DEPTH32_TO_RGB8 yields only three meaningful channels, so the mask leaves the destination's
    // alpha as it was.
    ConvertCopyWord word =
        MakeConvertCopyWord(shader, shader == ShaderConvert::DEPTH32_TO_RGB8 ? kWriteMaskRGB : kWriteMaskRGBA);
    // The range test depends on the order of the ShaderConvert enumerators. A new to-depth shader
    // has to be placed between these two ends, or it will miss the variant bit.
    const bool toDepthShader = shader == ShaderConvert::DEPTH_COPY ||
                               (shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::DEPTH32_TO_DEPTH24);
    if (destination == GSTexture::PixelFormat::DepthStencil && toDepthShader)
        word |= kConvertVariantDepthTarget;
    return word;
}

void GSDevice::CopyConvertingFormats(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                     const GSRectF& destinationRect, bool linear, uint32_t sourceDepthHint,
                                     uint32_t bitDepth)
{
    const ConvertCopyWord word = ConvertingCopyWord(source->format, destination->format, sourceDepthHint, bitDepth);
    // Filtering would blend the packed bytes separately: between 0x00FF and 0x0100 the low byte
    // averages to about 0x80, a depth far from both neighbours. This range also relies on
    // enumerator order.
    const ShaderConvert shader = ConvertCopyShader(word);
    // Colour into depth reads exact texels.
    if (shader >= ShaderConvert::RGBA8_TO_DEPTH32 && shader <= ShaderConvert::RGB5A1_TO_DEPTH16)
        linear = false;
    StretchRectConvert(source, sourceRect, destination, destinationRect, word, linear);
}

void GSDevice::CopyConvertingFormatsFullSource(GSTexture* source, GSTexture* destination,
                                               const GSRectF& destinationRect, bool linear, uint32_t sourceDepthHint,
                                               uint32_t bitDepth)
{
    CopyConvertingFormats(source, kFullSource, destination, destinationRect, linear, sourceDepthHint, bitDepth);
}

void GSDevice::CopyConvertingFormatsWhole(GSTexture* source, GSTexture* destination, bool linear,
                                          uint32_t sourceDepthHint, uint32_t bitDepth)
{
    CopyConvertingFormats(source, kFullSource, destination, WholeOf(destination), linear, sourceDepthHint, bitDepth);
}

// The four channel flags take effect only for Color to Color; other pairs keep the mask
// ConvertingCopyWord chose. Sampling is always unfiltered.
void GSDevice::CopyConvertingFormatsMasked(GSTexture* source, const GSRectF& sourceRect, GSTexture* destination,
                                           const GSRectF& destinationRect, bool red, bool green, bool blue, bool alpha,
                                           uint32_t sourceDepthHint, uint32_t bitDepth)
{
    ConvertCopyWord word = ConvertingCopyWord(source->format, destination->format, sourceDepthHint, bitDepth);
    if (source->format == GSTexture::PixelFormat::Color && destination->format == GSTexture::PixelFormat::Color) {
        // Bit 0 is red and bit 3 alpha, so red with alpha gives 1 | 8 = 9.
        const uint32_t mask = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
        word = MakeConvertCopyWord(ShaderConvert::COPY, mask);
    }
    StretchRectConvert(source, sourceRect, destination, destinationRect, word, false);
}

// Reports whether blending would change a channel that is actually written. Factors One and Zero
// just store the source, so they don't count. With colorMask 8, an active colour blend is ignored
// and only the alpha factors decide.
bool GSDevice::BlendTouchesChannels(const BlendSelector& blend, uint8_t colorMask)
{
    if (!blend.enable)
        return false;
    const bool colourBlended = (colorMask & 7) && !(blend.src_factor == BlendSelector::One &&
                                                     blend.dst_factor == BlendSelector::Zero);
    const bool alphaBlended = (colorMask & 8) && !(blend.src_factor_alpha == BlendSelector::One &&
                                                    blend.dst_factor_alpha == BlendSelector::Zero);
    return colourBlended || alphaBlended;
}

// ---- Output chain ----

bool GSDevice::SizeOutput(GSTexture*& slot, int32_t width, int32_t height, bool recycleOld)
{
    if (slot && slot->width == width && slot->height == height) {
        SetContentsDirty(slot);
        return true;
    }
    // A replacement inherits usage and format from the texture it replaces; only an empty slot
    // gets the Color render target default.
    GSTexture* fresh = slot ? PoolFetch(slot->usage, width, height, 1, slot->format, true, false)
                            : PoolFetch(GSTexture::UsageRenderTarget, width, height, 1, GSTexture::PixelFormat::Color,
                                        true, false);
    if (!fresh) {
        GSInfoPrintf("%dx%d texture allocation failed in ResizeTexture()", width, height);
        return false;
    }
    // The old texture is released only once the new one exists, which is what lets a failed
    // allocation keep the previous picture.
    if (slot) {
        if (recycleOld)
            ReturnToPool(slot);
        else
            delete slot;
    }
    slot = fresh;
    return true;
}

// Red sits in the low byte: 0x80000000 | 0xFF becomes {1, 0, 0, 0.502}.
std::array<float, 4> GSDevice::ColourFloats(uint32_t rgba)
{
    return {static_cast<float>(rgba & 0xFF) / 255.0f, static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
            static_cast<float>((rgba >> 16) & 0xFF) / 255.0f, static_cast<float>(rgba >> 24) / 255.0f};
}

// Turns the register bits into a list of passes without drawing anything, so RunMergePasses needs
// no register knowledge. FBIN selects one circuit, hence at most one of the two write-backs is
// planned.
GSDevice::MergePasses GSDevice::PlanMerge(GSTexture* const sources[3], uint64_t pmode, uint64_t extbuf)
{
    const PMODERegister p(pmode);
    const EXTBUFRegister e(extbuf);
    const bool feedback = sources[2] != nullptr;
    // With EN2, a feedback texture, FBIN 1 and SLBG all set, the plan is: copy circuit 1 to
    // rectangle 2, write back, clear. Without SLBG the copy goes to rectangle 1 and stays visible.
    const bool after1 = p.EN2 && feedback && e.FBIN == 1;
    return {.copyCircuit1 = sources[1] && (!p.SLBG || after1),
            .circuit1Rect = p.SLBG ? 2u : 1u,
            .writeBackAfter1 = after1,
            .clearAfterWriteBack = p.SLBG && after1,
            .blendCircuit0 = sources[0] != nullptr,
            .alphaFromRegister = p.MMOD != 0,
            .writeBackAfter0 = p.EN1 && feedback && e.FBIN == 0,
            .emoda = static_cast<uint32_t>(e.EMODA),
            .emodc = static_cast<uint32_t>(e.EMODC)};
}

// Fixes the order of the passes and leaves the write-back and the circuit 0 blend to the caller's
// callbacks. Each step works on what the earlier ones left in the destination, so they can't be
// reordered.
void GSDevice::RunMergePasses(const MergePasses& m, GSTexture* const sources[3], const GSRectF sourceRects[3],
                              GSTexture* destination, const GSRectF destinationRects[3], uint32_t backgroundColor,
                              bool linear, const std::function<void()>& writeBack,
                              const std::function<void()>& blendCircuit0)
{
    // Set before any pass, so the background shows wherever no circuit draws, even when there are
    // no sources.
    SetPendingClearColor(destination, backgroundColor);
    // Under SLBG circuit 1 only feeds the write-back: it lands where the
    // feedback copy reads it, and the background clear then hides it.
    if (m.copyCircuit1)
        ConvertRect(sources[1], sourceRects[1], destination, destinationRects[m.circuit1Rect],
                    MakeConvertCopyWord(ShaderConvert::COPY), linear);
    if (m.writeBackAfter1) {
        writeBack();
        if (m.clearAfterWriteBack)
            SetPendingClearColor(destination, backgroundColor);
    }
    // Circuit 0 blends over circuit 1 or the background, so it must follow both the copy and the
    // second clear.
    if (m.blendCircuit0)
        blendCircuit0();
    // Here the feedback sees the finished merge, unlike the earlier write-back, which sees circuit
    // 1 before circuit 0 is added.
    if (m.writeBackAfter0)
        writeBack();
}

void GSDevice::Merge(GSTexture* const sources[3], const GSRectF sourceRects[3], const GSRectF destinationRects[3],
                     int32_t outputWidth, int32_t outputHeight, uint64_t pmode, uint64_t extbuf,
                     uint32_t backgroundColor)
{
    if (SizeOutput(mergeOutput, outputWidth, outputHeight, false)) {
        MergeDisplayCircuits(sources, sourceRects, mergeOutput, destinationRects, pmode, extbuf, backgroundColor,
                             ActiveGSConfig.MergeLinear());
    }
    // Assigned even when sizing fails: mergeOutput is then the previous texture or null, and the
    // shade boost, FXAA and resize steps test for null.
    CurrentOutput = mergeOutput;
}

// Each mode moves CurrentOutput only after its last pass succeeds, so a failed resize leaves the
// earlier picture selected.
void GSDevice::Interlace(int32_t width, int32_t height, int32_t field, int32_t mode, float fieldOffset)
{
    // Only field 1 is shifted: with fieldOffset 0.5, y is 0 for field 0 and 0.5 for field 1.
    const float y = ActiveGSConfig.NoInterlaceOffset() ? 0.0f : fieldOffset * static_cast<float>(field);
    auto pass = [&](GSTexture* source, GSTexture*& target, int32_t h, float top, float bottomOffset, uint32_t shader,
                    bool linear, float first) {
        if (!ResizeTexture(target, width, h, true, false))
            return false;
        // The size is read back after the resize, since the constants must describe the real
        // target. The first constant carries the field or the buffer index to the shader.
        const float W = static_cast<float>(target->width);
        const float H = static_cast<float>(target->height);
        const float constants[4] = {first, 1.0f / H, H, 0.08f};
        ApplyInterlaceFilter(source, kFullSource, target, {0, top, W, top + bottomOffset * H}, shader, linear,
                             constants);
        return true;
    };
    switch (mode) {
    case 0:
        if (pass(mergeOutput, weaveOutput, height, y, 1.0f, 0, false, static_cast<float>(field)))
            CurrentOutput = weaveOutput;
        break;
    case 1:
        // The shift is mirrored compared with y: field 0 gets fieldOffset and field 1 gets none.
        if (pass(mergeOutput, weaveOutput, height, fieldOffset * static_cast<float>(1 - field), 1.0f, 1, true, 0.0f))
            CurrentOutput = weaveOutput;
        break;
    case 2:
        // The blend reads what the weave has just written, so the short-circuit keeps it from
        // running on a target that couldn't be sized.
        if (pass(mergeOutput, weaveOutput, height, y, 1.0f, 0, false, static_cast<float>(field)) &&
            pass(weaveOutput, blendOutput, height, 0.0f, 1.0f, 2, true, 0.0f))
            CurrentOutput = blendOutput;
        break;
    case 3: {
        int32_t& index = AdaptiveBufferIndex();
        // Bit 0 follows the field and bit 1 flips after each pair. Starting at 0, fields 0, 1, 0,
        // 1, 0 give 0, 1, 2, 3, 0. The index advances even if the resize below fails.
        index = (field & 3) | ((index + 1) & 2);
        const float first = static_cast<float>(index);
        // Into the double-height target: the lower half of each frame pair
        // for indices 2 and 3, the upper half otherwise.
        if (!ResizeTexture(adaptiveOutput, width, height * 2, true, false))
            break;
        const float W = static_cast<float>(adaptiveOutput->width);
        const float H = static_cast<float>(adaptiveOutput->height);
        const float constants[4] = {first, 1.0f / H, H, 0.08f};
        // H is the doubled height. For a 448-line picture it is 896, so indices 2 and 3 fill 448
        // to 896 and the others 0 to 448, each shifted by y.
        const GSRectF destination = index >= 2 ? GSRectF{0, y + H / 2, W, y + H} : GSRectF{0, y, W, y + H / 2};
        ApplyInterlaceFilter(mergeOutput, kFullSource, adaptiveOutput, destination, 3, false, constants);
        // The second pass receives the same index, so it can tell which part of the buffer was
        // just written, and brings the picture back to single height.
        if (pass(adaptiveOutput, weaveOutput, height, 0.0f, 1.0f, 4, false, first))
            CurrentOutput = weaveOutput;
        break;
    }
    // An unlisted mode shows the merge as it is, dropping any deinterlaced output.
    default:
        CurrentOutput = mergeOutput;
        break;
    }
}

void GSDevice::ApplyShadeBoost()
{
    if (!CurrentOutput || !SizeOutput(temporaryOutput, CurrentOutput->width, CurrentOutput->height, false))
        return;
    const uint8_t* levels = ActiveGSConfig.ShadeBoostLevels;
    // A level of 50 maps to 1.0 and 100 to 2.0.
    const float parameters[4] = {levels[0] * 0.02f, levels[1] * 0.02f, levels[2] * 0.02f, levels[3] * 0.02f};
    ApplyShadeBoostPass(CurrentOutput, temporaryOutput, parameters);
    CurrentOutput = temporaryOutput;
}

void GSDevice::ApplyFxaa()
{
    if (!CurrentOutput)
        return;
    GSTexture* source = CurrentOutput;
    // Held as a reference to the slot, because SizeOutput may swap the texture and the device must
    // keep the new pointer.
    GSTexture*& destination = AlternateOutputSlot();
    if (!SizeOutput(destination, source->width, source->height, false))
        return;
    ApplyFxaaPass(source, destination);
    CurrentOutput = destination;
}

// Enlarges by the smallest whole factor that covers the request in both directions, so the result
// may be larger than asked. If the source already covers the request, the exact size is used.
void GSDevice::ResizeOutput(int32_t width, int32_t height)
{
    if (!CurrentOutput)
        return;
    // A pending blur leaves its texture with an unblurred copy, which would be read here if it is
    // the current output.
    CompleteBlurredOutput();
    GSTexture* source = CurrentOutput;
    // The floor of 1 prevents a division by zero, and 64 bits keep the products from overflowing
    // before they are clamped.
    const int64_t cw = std::max(source->width, 1);
    const int64_t ch = std::max(source->height, 1);
    int64_t w = width;
    int64_t h = height;
    if (cw < width || ch < height) {
        // Both divisions round up. From 640x448 to 1920x1080 they give 3 and 3, so the output is
        // 1920x1344.
        const int64_t k = std::max((width + cw - 1) / cw, (height + ch - 1) / ch);
        w = k * cw;
        h = k * ch;
    }
    GSTexture*& destination = AlternateOutputSlot();
    if (!SizeOutput(destination, static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX)), false))
        return;
    // Unfiltered sampling at a whole factor repeats each texel evenly, which keeps the edges
    // sharp.
    StretchRectConvert(source, kFullSource, destination, WholeOf(destination),
                       ConvertingCopyWord(source->format, destination->format, 0, 32) & ~kConvertVariantDepthTarget,
                       false);
    CurrentOutput = destination;
}

// Replaces output and sourceRect with the blurred texture and its full area. On false both are
// left as the caller passed them, so the unblurred picture can still be used.
bool GSDevice::BlurOutput(GSTexture*& output, GSRectF& sourceRect, const GSRectF& destinationRect, float factor,
                          bool force)
{
    // The absolute value admits mirrored rectangles, and the floor of 1 avoids an empty texture. A
    // width of 1280 at factor 0.25 gives 320.
    const int32_t w = std::max(1, static_cast<int32_t>(std::round(std::fabs(destinationRect.Width()) * factor)));
    const int32_t h = std::max(1, static_cast<int32_t>(std::round(std::fabs(destinationRect.Height()) * factor)));
    // The cached blur is matched by size and source rectangle, not by source texture or content. A
    // caller with a new picture must pass force, or it gets the old blur.
    if (!force && blurOutput && blurOutput->state == GSTexture::ContentState::Valid && blurOutput->width == w &&
        blurOutput->height == h && sourceRect == blurSourceRect) {
        output = blurOutput;
        sourceRect = kFullSource;
        return true;
    }
    if (!SizeOutput(blurOutput, w, h, true))
        return false;
    // The two blur directions need a second texture, since a pass can't read the one it is drawing
    // to.
    GSTexture* scratch = AcquireRenderTarget(w, h, GSTexture::PixelFormat::Color, false, true);
    if (!scratch)
        return false;
    const GSRectF whole = WholeOf(blurOutput);
    // The filtered copy does all the scaling, so both blur passes run texel for texel at the final
    // size.
    StretchRectConvert(output, sourceRect, blurOutput, whole, MakeConvertCopyWord(ShaderConvert::COPY), true);
    StretchRectConvert(blurOutput, kFullSource, scratch, whole, MakeConvertCopyWord(ShaderConvert::GAUSSIAN_BLUR_H),
                       true);
    StretchRectConvert(scratch, kFullSource, blurOutput, whole, MakeConvertCopyWord(ShaderConvert::GAUSSIAN_BLUR_V),
                       true);
    ReturnToPool(scratch);
    // Must be saved before sourceRect is overwritten below, otherwise the cache key would always
    // be the full rectangle.
    blurSourceRect = sourceRect;
    output = blurOutput;
    sourceRect = kFullSource;
    return true;
}

// Runs the copy and the horizontal pass only, leaving the vertical one to be drawn straight to the
// screen by PresentBlurredOutput. CompleteBlurredOutput does it into blurOutput if the texture
// itself is needed later.
bool GSDevice::BlurOutputForPresent(GSTexture*& output, GSRectF& sourceRect, const GSRectF& destinationRect)
{
    const auto whole = [](float v) { return v == std::floor(v); };
    // Fractional, empty or mirrored destinations are refused, because the texture must match the
    // presented pixels one to one.
    if (!PresentsConvert() || !whole(destinationRect.x0) || !whole(destinationRect.y0) || !whole(destinationRect.x1) ||
        !whole(destinationRect.y1) || destinationRect.x1 <= destinationRect.x0 || destinationRect.y1 <= destinationRect.y0)
        return false;
    const int32_t w = static_cast<int32_t>(destinationRect.Width()), h = static_cast<int32_t>(destinationRect.Height());
    if (!SizeOutput(blurOutput, w, h, true) || !SizeOutput(blurPassOutput, w, h, true))
        return false;
    const GSRectF target = WholeOf(blurOutput);
    StretchRectConvert(output, sourceRect, blurOutput, target, MakeConvertCopyWord(ShaderConvert::COPY), true);
    StretchRectConvert(blurOutput, kFullSource, blurPassOutput, target,
                       MakeConvertCopyWord(ShaderConvert::GAUSSIAN_BLUR_H), true);
    blurVerticalPending = true;
    // Until the vertical pass is drawn the texture holds the copy alone.
    blurSourceRect = {-1, -1, -1, -1};
    output = blurOutput;
    sourceRect = kFullSource;
    return true;
}

// Leaves blurVerticalPending set, since drawing to the screen doesn't fill blurOutput.
void GSDevice::PresentBlurredOutput(const GSRectF& destinationRect)
{
    PresentConvertRect(blurPassOutput, destinationRect, ShaderConvert::GAUSSIAN_BLUR_V);
}

void GSDevice::CompleteBlurredOutput()
{
    // Clearing the flag makes a repeated call do nothing. blurSourceRect stays at -1, so
    // BlurOutput won't take this result for a cached one.
    if (!blurVerticalPending || !blurOutput || !blurPassOutput)
        return;
    blurVerticalPending = false;
    StretchRectConvert(blurPassOutput, kFullSource, blurOutput, WholeOf(blurOutput),
                       MakeConvertCopyWord(ShaderConvert::GAUSSIAN_BLUR_V), true);
}

// Sharpens into sharpeningOutput, at the source size when sharpenOnly is set and otherwise scaled
// to the destination. The three reference arguments change only on success, so after a failure the
// caller still holds the unsharpened picture.
void GSDevice::ApplyCas(GSTexture*& output, GSRect& sourceRect, GSRectF& normalizedSource,
                        const GSRectF& destinationRect, bool sharpenOnly)
{
    const int32_t w = sharpenOnly ? sourceRect.Width() : static_cast<int32_t>(std::ceil(destinationRect.Width()));
    const int32_t h = sharpenOnly ? sourceRect.Height() : static_cast<int32_t>(std::ceil(destinationRect.Height()));
    if (w < 1 || h < 1)
        return;
    if (!sharpeningOutput || sharpeningOutput->width != w || sharpeningOutput->height != h) {
        // The slot is overwritten right after the delete, so a failed creation leaves it null and
        // the next call tries again.
        delete sharpeningOutput;
        sharpeningOutput = CreateTextureObject(GSTexture::UsageRenderTarget, w, h, 1, GSTexture::PixelFormat::Color);
        if (!sharpeningOutput) {
            GSErrorPrintf("GS: Failed to allocate CAS texture.");
            return;
        }
    }
    // Source pixels per output pixel: 640 to 1920 gives 0.333, and a sharpen-only run gives 1.
    const float scaleX = static_cast<float>(sourceRect.Width()) / static_cast<float>(w);
    const float scaleY = static_cast<float>(sourceRect.Height()) / static_cast<float>(h);
    const float sharpness = std::min(1.0f, ActiveGSConfig.SharpeningStrength * 0.01f);
    // Strength 0 gives -0.125, 50 gives -0.154 and 100 or more gives -0.2.
    const float peak = -1.0f / (8.0f - 3.0f * sharpness);
    CasConstants c = {};
    // The block holds integers, so the float bits are copied as they are; a value conversion would
    // cut 0.333 to 0.
    c.const0[0] = std::bit_cast<uint32_t>(scaleX);
    c.const0[1] = std::bit_cast<uint32_t>(scaleY);
    // Maps output pixel centres onto source centres: the offset is -0.333 at a scale of 0.333, and
    // 0 at a scale of 1.
    c.const0[2] = std::bit_cast<uint32_t>(0.5f * scaleX - 0.5f);
    c.const0[3] = std::bit_cast<uint32_t>(0.5f * scaleY - 0.5f);
    c.const1[0] = std::bit_cast<uint32_t>(peak);
    c.const1[1] = FloatToHalf(peak);
    c.const1[2] = std::bit_cast<uint32_t>(8.0f * scaleX);
    c.const1[3] = 0;
    // The scale covers only the cropped size, so the crop's origin is passed separately in whole
    // pixels.
    c.sourceOffset[0] = sourceRect.x0;
    c.sourceOffset[1] = sourceRect.y0;
    if (!ApplyCasPass(output, sharpeningOutput, sharpenOnly, c)) {
        GSWarningPrintf("GS: Applying CAS failed.");
        return;
    }
    output = sharpeningOutput;
    sourceRect = {0, 0, w, h};
    normalizedSource = kFullSource;
}

bool GSDevice::GetCasShaderSource(std::string& source)
{
    // Both headers are loaded before the text is edited, so a missing one leaves source unchanged.
    const std::optional<std::string> a = GetShaderSource("shaders/common/ffx_a.h");
    const std::optional<std::string> cas = GetShaderSource("shaders/common/ffx_cas.h");
    if (!a || !cas)
        return false;
    // Matches the include lines by exact text. A true result means the headers were read, not that
    // either line was found.
    StringReplaceAll(source, "#include \"ffx_a.h\"", *a);
    StringReplaceAll(source, "#include \"ffx_cas.h\"", *cas);
    return true;
}
