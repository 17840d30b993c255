/*
 * Maps a convert word to its entry in the variant table: COPY and RTA_CORRECTION are answered
 * directly, other shaders through the index.
 */
#include "ShaderConvertVariant.h"

#include "Assertions.h"

uint32_t ConvertVariantEntry(ConvertCopyWord word)
{
    const uint32_t shader = word & 0xFF;
    const uint32_t variant = (word >> 16) & 3;
    if (variant == 0 && shader == static_cast<uint32_t>(ShaderConvert::COPY))
        return kConvertVariantFirstCopy + 15;
    if (variant == 0 && shader == static_cast<uint32_t>(ShaderConvert::RTA_CORRECTION))
        return kConvertVariantFirstRtaCorrection + 15;
    // Codes from 31 up lie past the index. Shader 18 with both variant bits reads slot 75 and gets
    // entry 23.
    const uint32_t entry = shader < 31 ? ShaderConvertVariantIndex[shader * 4 + variant] : kNoConvertVariant;
    if (entry == kNoConvertVariant) {
        ReportAssertionFailure("GS/Renderers/Common/ShaderConvertVariant", __LINE__, "ConvertVariantEntry",
                               "no convert variant for this shader and variant");
        return kConvertVariantFirstCopy + 15;
    }
    return entry;
}
