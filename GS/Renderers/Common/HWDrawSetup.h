// One hardware draw as the hardware renderer hands it to the device, and the
// packed shader and state selectors it carries. The selectors are hash keys
// of the back ends' shader and state caches and are stored as they are in
// the bridge's cache files, so their bit layout is fixed and unused bits stay
// zero.
#pragma once

#include "GSRect.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class GSTexture;
struct GSDrawVertex;

struct HWVertexShaderKey {
    enum Expand : uint8_t { ExpandNone, ExpandPoint, ExpandLine, ExpandSprite, ExpandLineAA1, ExpandTriangleAA1 };

    union {
        struct {
            uint8_t fst : 1;
            uint8_t tme : 1;
            uint8_t iip : 1;
            uint8_t point_size : 1;  // read by the OpenGL back end only
            uint8_t expand : 3;
            uint8_t : 1;
        };
        uint8_t key;
    };

    HWVertexShaderKey() : key(0) {}
    // The bands the pixel stage finds AA1 and walked pixels in reach past the
    // primitive's ends, where a sloped depth may leave [0, 1]: the GS clamps
    // a walk's depth there and draws the pixel, so the device clamps depth
    // for these draws instead of clipping, and their pixel stage clamps the
    // depth its own test sees. Other draws' pixels lie inside the primitive,
    // whose depth stays in range, and clip.
    bool ClampsDepth() const { return expand == ExpandLineAA1 || expand == ExpandTriangleAA1; }
    friend bool operator==(const HWVertexShaderKey& a, const HWVertexShaderKey& b) { return a.key == b.key; }
};
static_assert(sizeof(HWVertexShaderKey) == 1);

struct HWPixelShaderKey {
    union {
        struct {
            // w0
            uint32_t aem_fmt : 2;
            uint32_t pal_fmt : 2;
            uint32_t dst_fmt : 2;
            uint32_t depth_fmt : 2;
            uint32_t aem : 1;
            uint32_t fba : 1;
            uint32_t fog : 1;
            uint32_t iip : 1;
            uint32_t date : 3;
            uint32_t atst : 3;
            uint32_t afail : 3;
            uint32_t ztst : 2;
            uint32_t fst : 1;
            uint32_t tfx : 3;
            uint32_t tcc : 1;
            uint32_t wms : 2;
            uint32_t wmt : 2;
            // w1
            uint32_t adjs : 1;
            uint32_t adjt : 1;
            uint32_t ltf : 1;
            uint32_t shuffle : 1;
            uint32_t shuffle_same : 1;
            uint32_t real16src : 1;
            uint32_t process_ba : 2;
            uint32_t process_rg : 2;
            uint32_t shuffle_across : 1;
            uint32_t write_rg : 1;
            uint32_t fbmask : 1;
            uint32_t blend_a : 2;
            uint32_t blend_b : 2;
            uint32_t blend_c : 2;
            uint32_t blend_d : 2;
            uint32_t fixed_one_a : 1;
            uint32_t blend_hw : 3;
            uint32_t a_masked : 1;
            uint32_t colclip_hw : 1;
            uint32_t rta_correction : 1;
            uint32_t rta_source_correction : 1;
            uint32_t colclip : 1;
            uint32_t blend_mix : 2;
            // w2
            uint32_t round_inv : 1;
            uint32_t pabe : 1;
            uint32_t no_color : 1;
            uint32_t no_color1 : 1;
            uint32_t channel : 3;
            uint32_t dither : 2;
            uint32_t dither_adjust : 1;
            uint32_t zclamp : 1;
            uint32_t zfloor : 1;
            uint32_t tcoffsethack : 1;
            uint32_t urban_chaos_hle : 1;
            uint32_t tales_of_abyss_hle : 1;
            uint32_t tex_is_fb : 1;
            uint32_t automatic_lod : 1;
            uint32_t manual_lod : 1;
            uint32_t point_sampler : 1;
            uint32_t region_rect : 1;
            uint32_t scanmsk : 2;
            uint32_t aa1 : 2;
            uint32_t abe : 1;
            uint32_t sw_aniso : 5;
            uint32_t rov_color : 1;
            uint32_t : 1;
            // w3
            uint32_t rov_depth : 2;
            uint32_t zexact : 1;  // triangle depth from its own vertices, in double precision
            // Z_32 tested in the shader against the depth target's words (a
            // float keeps only 24 bits of them): 1 ALWAYS, 2 GEQUAL, 3 GREATER
            uint32_t zint : 2;
            uint32_t zint_write : 1;  // the word written where the test passes
            // A plain line drawn as a band in which the pixel stage keeps the
            // pixels of the GS's walk.
            uint32_t line_walk : 1;
            // A textured sprite whose rows and columns take the coordinates
            // the GS steps along them (the vertex stage's corners,
            // ScissorTop and ScissorLeft): 1 as without levels, 2 as with
            // them (Q divided at each pixel, the bilinear half texel the
            // level's).
            uint32_t sprite_rows : 2;
            // zexact at native scale: pixels left of the GS's float span
            // start are dropped (a native column would snap an upscaled
            // edge).
            uint32_t span_start : 1;
            uint32_t : 22;
        };
        uint32_t w[4];
        uint64_t key[2];  // the two halves the back ends hash and compare
    };

    HWPixelShaderKey() : key{0, 0} {}
    friend bool operator==(const HWPixelShaderKey& a, const HWPixelShaderKey& b)
    {
        return a.key[0] == b.key[0] && a.key[1] == b.key[1];
    }
};
static_assert(sizeof(HWPixelShaderKey) == 16);

struct BlendSelector {
    // Operation codes; 3 (MIN) is used by a device pass beyond the three the
    // dump names.
    enum Op : uint8_t { OpAdd, OpSubtract, OpReverseSubtract, OpMin };
    enum Factor : uint8_t {
        SrcColor, InvSrcColor, DstColor, InvDstColor, Src1Color, InvSrc1Color, SrcAlpha, InvSrcAlpha,
        DstAlpha, InvDstAlpha, Src1Alpha, InvSrc1Alpha, ConstColor, InvConstColor, One, Zero,
    };

    union {
        struct {
            uint8_t enable : 1;
            uint8_t constant_enable : 1;
            uint8_t op : 6;
            uint8_t src_factor : 4;
            uint8_t dst_factor : 4;
            uint8_t src_factor_alpha : 4;
            uint8_t dst_factor_alpha : 4;
            uint8_t constant;
        };
        uint32_t key;
    };

    BlendSelector() : key(0) {}
    friend bool operator==(const BlendSelector& a, const BlendSelector& b) { return a.key == b.key; }
};
static_assert(sizeof(BlendSelector) == 4);

struct SamplerSelector {
    enum Triln : uint8_t {
        Nearest, Linear, NearestMipmapNearest, NearestMipmapLinear, LinearMipmapNearest, LinearMipmapLinear,
    };

    union {
        struct {
            uint8_t tau : 1;
            uint8_t tav : 1;
            uint8_t biln : 1;
            uint8_t triln : 3;
            uint8_t lodclamp : 1;
            uint8_t : 1;
        };
        uint8_t key;
    };

    SamplerSelector() : key(0) {}
    friend bool operator==(const SamplerSelector& a, const SamplerSelector& b) { return a.key == b.key; }
};
static_assert(sizeof(SamplerSelector) == 1);

struct DepthStencilSelector {
    enum Ztst : uint8_t { Never, Always, GEqual, Greater };

    union {
        struct {
            uint8_t ztst : 2;
            uint8_t zwe : 1;
            uint8_t date : 1;
            uint8_t date_one : 1;
            uint8_t : 3;
        };
        uint8_t key;
    };

    DepthStencilSelector() : key(0) {}
    friend bool operator==(const DepthStencilSelector& a, const DepthStencilSelector& b) { return a.key == b.key; }
};
static_assert(sizeof(DepthStencilSelector) == 1);

// The vertex constant block, uploaded as it is.
struct alignas(16) HWVertexConstants {
    float vertex_scale[2];
    float vertex_offset[2];
    float texture_scale[2];
    float texture_offset[2];
    float point_size[2];
    uint32_t max_depth;
    float line_aa1_width;
};
static_assert(sizeof(HWVertexConstants) == 48);

// The pixel constant block, uploaded as it is; its layout is the shaders'.
struct alignas(16) HWPixelConstants {
    float FogColor_AREF[4];
    float WH[4];
    float TA_MaxDepth_Af[4];
    int32_t FbMask[4];
    float HalfTexel[4];
    float MinMax[4];
    float LODParams[4];
    float STRange[4];
    int32_t ChannelShuffle[4];
    float ChannelShuffleOffset[2];
    float TCOffsetHack[2];
    float STScale[2];
    float WindowOffset[2];  // XYOFFSET in 12.4 units, for the pixel stage's depth plane and sprite steps
    float DitherMatrix[4][4];
    float ScaleFactor[4];
    float LineCovScale;
    // With manual_lod: the largest level of detail, and what is added to it
    // before a level is taken (1/2 for the nearest, 0 where two blend).
    float LODLimits[2];
    float ScissorTop;  // sprite_rows: the first row and column the scissor leaves
    float ScissorLeft;
    // sprite_rows 2: 2^ the source's first level, by which the GS shifts the
    // coordinates it truncates in level 0's texels.
    float SpriteLevelScale;
    // A walked line's UV from its walk, in GS texels, into the vertex stage's
    // units (1 / the texels UV counts in); 0 where it keeps the band's,
    // negative where it steps from half a texel back (bilinear, no levels).
    float WalkUV[2];
};
static_assert(sizeof(HWPixelConstants) == 288);

// One triangle's depth plane for the pixel stage (zexact), set up as the
// software rasterizer sets it up: rows above `split` start from (x0, y0) at
// z0, the others from (x1, y1) at z1, and z grows by gx and gy per pixel.
// The rasterizer steps a row from its span's first pixel, in float lane
// offsets and double steps of four: the span begins at the left edge
// (from x0 by `topSlope` above `split`, from `bottomX` by `bottomSlope`
// below, rounded up, in floats), no further left than `scissorLeft`.
// `overflow`: a largest Z of 2^31 or more, whose words round instead of
// truncating.
struct alignas(16) HWDepthPlane {
    double z0, z1, gx, gy;
    float x0, y0, x1, y1;
    float split;
    float overflow;
    float pad[2];
    float topSlope, bottomX, bottomSlope, scissorLeft;
};
static_assert(sizeof(HWDepthPlane) == 80);

struct HWDrawSetup {
    enum Topology : uint8_t { Point, Line, Triangle };
    enum TexHazard : uint32_t { HazardNone, HazardRT, HazardDepth };
    enum DestinationAlpha : uint8_t { DAOff, DAStencil, DAStencilOne, DAPrimIDTracking, DAFull };
    enum Datm : uint8_t { DATM0, DATM1, DATM0_RTA_CORRECTION, DATM1_RTA_CORRECTION };
    enum ColclipMode : uint8_t { NoModify, ConvertOnly, ResolveOnly, ConvertAndResolve, EarlyResolve };
    // The blend_hw values of the second blending pass.
    enum BlendHW : uint8_t {
        BlendHWOff, SRC_ONE_DST_FACTOR, SRC_ALPHA_DST_FACTOR, SRC_DOUBLE, SRC_HALF_ONE_DST_FACTOR,
        SRC_INV_DST_BLEND_HALF, INV_SRC_DST_BLEND_HALF,
    };

    struct AlphaSecondPass {
        HWPixelShaderKey ps;
        union {
            struct {
                uint8_t enable : 1;
                uint8_t require_one_barrier : 1;
                uint8_t require_full_barrier : 1;
                uint8_t : 5;
            };
            uint8_t flags;
        };
        uint8_t colormask;
        DepthStencilSelector dss;
        float ps_aref;
    };

    struct BlendMultiPass {
        BlendSelector blend;
        union {
            struct {
                uint32_t enable : 1;
                uint32_t no_color1 : 1;
                uint32_t blend_hw : 3;
                uint32_t dither : 2;
                uint32_t : 25;
            };
            uint32_t flags;
        };
    };

    GSTexture* rt;
    GSTexture* ds;
    GSTexture* tex;
    GSTexture* pal;
    const GSDrawVertex* verts;
    const uint16_t* indices;
    uint32_t nverts;
    uint32_t nindices;
    uint32_t indices_per_prim;
    std::vector<uint64_t>* drawlist;
    std::vector<GSRect>* drawlist_bbox;
    GSRect scissor;
    GSRect drawarea;
    GSRect samplearea;
    Topology topology;
    HWPixelShaderKey ps;
    HWVertexShaderKey vs;
    BlendSelector blend;
    SamplerSelector sampler;
    uint8_t colormask;
    DepthStencilSelector depth;
    bool require_one_barrier;
    bool require_full_barrier;
    TexHazard tex_hazard;
    DestinationAlpha destination_alpha;
    Datm datm;
    bool line_expand;
    // The viewport's side in target sides, an odd number with the target in
    // the middle (0 or 1: the target): the positions are scaled to match.
    // The target is SpanTarget(), for the renderer's span and the devices'
    // viewport alike.
    uint8_t viewport_span;
    AlphaSecondPass alpha_second_pass;
    BlendMultiPass blend_multi_pass;
    HWVertexConstants cb_vs;
    HWPixelConstants cb_ps;
    ColclipMode colclip_mode;
    uint64_t colclip_frame;  // GS FRAME image: FBP 0-8, FBW 16-21, PSM 24-29, FBMSK 32-63
    GSRect colclip_update_area;
    const HWDepthPlane* zplanes;  // one per triangle of the indices, with ps.zexact
    uint32_t nzplanes;

    // The renderer zeroes the record before filling it.
    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    // The texture a spanned viewport is counted in sides of.
    const GSTexture* SpanTarget() const { return rt ? rt : ds; }
};

// The viewport of a draw of `span` target sides (HWDrawSetup's
// viewport_span) around a target of width x height.
struct SpannedViewport {
    int32_t x, y, width, height;
    SpannedViewport(int32_t w, int32_t h, uint8_t span)
    {
        const int32_t n = span > 1 ? span : 1;
        x = -(n - 1) / 2 * w;
        y = -(n - 1) / 2 * h;
        width = n * w;
        height = n * h;
    }
};

// Which sections the draw-configuration dump writes.
struct HWDumpSections {
    bool ps = true, vs = true, blend = true, depth = true, sampler = true;
    bool alpha_second_pass = true, blend_multi_pass = true, cb_vs = true, cb_ps = true;
};
