/* A scene heavier than the demo, for the renderers' benchmark and tests: every
   frame, over the GIF DMA channel (PATH3), a render-to-texture step (CLUT
   sprites into a 128 x 128 target), a clear, 2000 alpha-blended sprites from
   an 8-bit CLUT texture, 500 alpha-blended triangles from a 4-bit CLUT
   texture and 200 sprites from the rendered target; then over VIF1, 60
   batches of 30 vertices that the VU1 transform microprogram turns into
   alpha-blended triangles and XGKICKs (PATH1). The scene scrolls by its
   XYOFFSET and the VU1 matrix; each frame waits for the V-blank and records
   its number, so that the run lasts about 10 seconds at 59.94 Hz. The GS
   library's reset shows the 640 x 448 frame at page 0 on circuit 1. */
#include "gif_packets.h"
#include "graphics_dma_api.h"

int sceGsSyncV(int mode);
int sceGsResetGraph(int mode, int interlace, int outputMode, int fieldFrame);

#define DMA_STR 0x100

enum { kFrames = 600, kSprites = 2000, kTriangles = 500, kTargetSprites = 200, kTargetDraws = 64 };
enum { kBatches = 60, kVertices = 30 };
/* GS memory: the frame at page 0 (640 x 448), the rendered target at page
   150 (128 x 128), the textures and their CLUTs above (block addresses). */
enum { kTargetPage = 150, kTex8 = 0x2800, kTex4 = 0x2A00, kClut8 = 0x2C00, kClut4 = 0x2C40 };
enum { PSM_CT32 = 0, PSM_T8 = 0x13, PSM_T4 = 0x14 };

extern const unsigned vu_transform_microcode_pairs;
extern const unsigned vu_transform_microcode[];

static unsigned gifData[4 * 16384] __attribute__((aligned(16)));
static unsigned vifData[4 * 3600] __attribute__((aligned(16)));
static unsigned gifChain[8] __attribute__((aligned(16)));
static unsigned vifChain[8] __attribute__((aligned(16)));
static unsigned *scrollAt;
static unsigned *matrixAt;

static unsigned seed = 12345;
static unsigned next_random(void)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

static void upload(unsigned dbp, unsigned dbw, unsigned psm, unsigned w, unsigned h, unsigned bytes)
{
    upload_start(dbp, dbw, psm, w, h, bytes);
    for (unsigned i = 0; i < bytes / 4; i++)
        *at++ = next_random() | 0x40404040u;
}

static unsigned tex0_lo(unsigned tbp, unsigned tbw, unsigned psm, unsigned tw, unsigned th)
{
    return tbp | (tbw << 14) | (psm << 20) | (tw << 26) | (th << 30);
}

/* TEX0's high word: TH's top bits, TCC, TFX modulate, the CLUT and its load. */
static unsigned tex0_hi(unsigned th, unsigned cbp, unsigned cld)
{
    return (th >> 2) | (1u << 2) | (cbp << 5) | (cld << 29);
}

/* Sprites of PACKED RGBAQ, UV, XYZ2, UV, XYZ2 under PRE: PRIM sprite with
   TME, ABE and FST. */
static void sprites(unsigned count, unsigned width, unsigned height, unsigned areaW, unsigned areaH, unsigned texSize)
{
    gif_tag(count, 1, 6 | 0x10 | 0x40 | 0x100, 0, 5, 0x53531);
    for (unsigned i = 0; i < count; i++) {
        const unsigned x = 16 * (next_random() % (areaW - width)), y = 16 * (next_random() % (areaH - height));
        const unsigned u = 16 * (next_random() % (texSize / 2)), v = 16 * (next_random() % (texSize / 2));
        unit(0x60 + next_random() % 0x40, 0x60 + next_random() % 0x40, 0x60 + next_random() % 0x40,
             0x30 + next_random() % 0x50);
        unit(u, v, 0, 0);
        unit(x, y, 0, 0);
        unit(u + 16 * texSize / 2, v + 16 * texSize / 2, 0, 0);
        unit(x + 16 * width, y + 16 * height, 0, 0);
    }
}

/* Triangles of PACKED RGBAQ, then UV and XYZ2 per vertex: PRIM triangle with
   Gouraud shading, TME, ABE and FST. */
static void triangles(unsigned count)
{
    gif_tag(count, 1, 3 | 0x08 | 0x10 | 0x40 | 0x100, 0, 7, 0x5353531);
    for (unsigned i = 0; i < count; i++) {
        const unsigned x = 16 * (next_random() % 600), y = 16 * (next_random() % 400);
        unit(0x80, 0x80, 0x80, 0x40 + next_random() % 0x40);
        unit(0, 0, 0, 0);
        unit(x, y, 0, 0);
        unit(16 * 64, 0, 0, 0);
        unit(x + 16 * (8 + next_random() % 40), y + 16 * (next_random() % 8), 0, 0);
        unit(0, 16 * 64, 0, 0);
        unit(x + 16 * (next_random() % 8), y + 16 * (8 + next_random() % 40), 0, 0);
    }
}

static void frame_registers(unsigned page, unsigned width, unsigned w, unsigned h)
{
    gif_tag(4, 0, 0, 0, 1, 0xE);
    ad(0x4C, page | (width << 16), 0);          /* FRAME_1: C_32 */
    ad(0x40, (w - 1) << 16, (h - 1) << 16);     /* SCISSOR_1 */
    ad(0x47, (1u << 16) | (1u << 17), 0);       /* TEST_1: ZTE, ZTST always */
    ad(0x42, 0x44, 0);                          /* ALPHA_1: (Cs - Cd) * As + Cd */
}

static unsigned build_gif(void)
{
    at = gifData;
    gif_tag(6, 0, 0, 0, 1, 0xE);
    ad(0x4E, 0x100, 1);      /* ZBUF_1, ZMSK */
    ad(0x1A, 1, 0);          /* PRMODECONT */
    ad(0x3B, 0x80, 0x80);    /* TEXA */
    ad(0x46, 1, 0);          /* COLCLAMP */
    ad(0x08, 0, 0);          /* CLAMP_1: repeat */
    ad(0x14, 0x60, 0);       /* TEX1_1: bilinear */
    upload(kTex8, 1, PSM_T8, 64, 64, 64 * 64);
    upload(kTex4, 1, PSM_T4, 64, 64, 64 * 64 / 2);
    upload(kClut8, 1, PSM_CT32, 16, 16, 256 * 4);
    upload(kClut4, 1, PSM_CT32, 8, 2, 16 * 4);

    /* The rendered target: CLUT sprites into 128 x 128 at page 150. */
    frame_registers(kTargetPage, 2, 128, 128);
    gif_tag(2, 0, 0, 0, 1, 0xE);
    ad(0x18, 0, 0); /* XYOFFSET_1 */
    ad(0x06, tex0_lo(kTex8, 1, PSM_T8, 6, 6), tex0_hi(6, kClut8, 1));
    sprites(kTargetDraws, 24, 24, 128, 128, 64);

    /* The frame: scrolled by XYOFFSET, cleared, then the three sets. */
    frame_registers(0, 10, 640, 448);
    gif_tag(1, 0, 0, 0, 1, 0xE);
    scrollAt = at;
    ad(0x18, 0, 0);
    gif_tag(1, 1, 6, 0, 3, 0x551);
    unit(20, 20, 40, 0x80);
    unit(0, 0, 0, 0);
    unit(16 * (640 + 64), 16 * (448 + 64), 0, 0);
    gif_tag(1, 0, 0, 0, 1, 0xE);
    ad(0x06, tex0_lo(kTex8, 1, PSM_T8, 6, 6), tex0_hi(6, kClut8, 1));
    sprites(kSprites, 12, 10, 640, 448, 64);
    gif_tag(1, 0, 0, 0, 1, 0xE);
    ad(0x06, tex0_lo(kTex4, 1, PSM_T4, 6, 6), tex0_hi(6, kClut4, 1));
    triangles(kTriangles);
    gif_tag(2, 0, 0, 0, 1, 0xE);
    ad(0x3F, 0, 0); /* TEXFLUSH: the target was drawn */
    ad(0x06, tex0_lo(kTargetPage * 32, 2, PSM_CT32, 7, 7), tex0_hi(7, 0, 0));
    sprites(kTargetSprites, 32, 32, 640, 448, 128);
    return (unsigned)(at - gifData) / 4;
}

static unsigned *put_float(unsigned *p, float value)
{
    union { float f; unsigned u; } bits;
    bits.f = value;
    *p = bits.u;
    return p + 1;
}

static unsigned build_vif(int withProgram)
{
    unsigned *p = vifData;
    *p++ = VIF(VIF_STCYCL, 0, 0x0101);
    *p++ = VIF(VIF_UNPACK_V4_32, 5, 0);
    matrixAt = p;
    p += 16;
    /* The tag template: PACKED, 30 vertices, EOP, PRE, a blended triangle
       list; RGBAQ and XYZ2. */
    *p++ = kVertices | 0x8000u;
    *p++ = (1u << 14) | ((3u | 0x40u) << 15) | (2u << 28);
    *p++ = 0x51;
    *p++ = 0;
    if (withProgram) {
        if (((p - vifData) & 1) == 0)
            *p++ = VIF(VIF_NOP, 0, 0);
        *p++ = VIF(VIF_MPG, vu_transform_microcode_pairs, 0);
        for (unsigned i = 0; i < 2 * vu_transform_microcode_pairs; ++i)
            *p++ = vu_transform_microcode[i];
    }
    *p++ = VIF(VIF_BASE, 0, 0x10);
    *p++ = VIF(VIF_OFFSET, 0, 0x180);
    for (int b = 0; b < kBatches; ++b) {
        *p++ = VIF(VIF_ITOP, 0, kVertices);
        *p++ = VIF(VIF_UNPACK_V3_32, kVertices, UNPACK_TOPS | 0);
        for (int v = 0; v < kVertices; ++v) {
            p = put_float(p, (float)(int)(next_random() % 200) - 100.0f);
            p = put_float(p, (float)(int)(next_random() % 200) - 100.0f);
            p = put_float(p, 0.0f);
        }
        *p++ = VIF(VIF_UNPACK_V4_32, kVertices, UNPACK_TOPS | kVertices);
        for (int v = 0; v < kVertices; ++v) {
            *p++ = next_random() % 256;
            *p++ = next_random() % 256;
            *p++ = next_random() % 256;
            *p++ = 0x20 + next_random() % 0x60;
        }
        *p++ = VIF(VIF_MSCAL, 0, 0);
    }
    while ((p - vifData) % 4)
        *p++ = VIF(VIF_NOP, 0, 0);
    return (unsigned)(p - vifData) / 4;
}

/* x' = 3x + 320 + shift, y' = 2y + 224: the batches cover most of the frame. */
static void set_matrix(int frame)
{
    static const float base[16] = {3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 320, 224, 0, 1};
    unsigned *p = matrixAt;
    for (int i = 0; i < 16; ++i)
        p = put_float(p, base[i] + (i == 12 ? (float)(frame % 64) - 32.0f : 0.0f));
}

static void dma_tag(unsigned *tag, unsigned qwc, unsigned id, const void *address)
{
    tag[0] = TAG_LO(qwc, id);
    tag[1] = (unsigned)address;
    tag[2] = 0;
    tag[3] = 0;
}

static void run_chain(volatile unsigned *chcr, volatile unsigned *tadr, unsigned *chain)
{
    *tadr = (unsigned)chain;
    *chcr = CHAIN_START;
    for (int spins = 0; (*chcr & DMA_STR) && spins < 1000000; ++spins)
        ;
}

int main(void)
{
    const unsigned gifQwords = build_gif();
    const unsigned vifWithProgram = build_vif(1);
    sceGsResetGraph(0, 0, 2, 0);
    D_CTRL = 1;
    for (int frame = 0; frame < kFrames; ++frame) {
        /* XYOFFSET: the frame drifts over a 64-pixel square. */
        scrollAt[0] = 16 * (unsigned)(frame % 64);
        scrollAt[1] = 16 * (unsigned)((frame / 2) % 64);
        dma_tag(gifChain, gifQwords, TAG_REF, gifData);
        dma_tag(gifChain + 4, 0, TAG_END, 0);
        run_chain(&D2_CHCR, &D2_TADR, gifChain);

        /* The program goes up with the first frame's batches only. */
        const unsigned vifQwords = frame == 0 ? vifWithProgram : build_vif(0);
        set_matrix(frame);
        dma_tag(vifChain, vifQwords, TAG_REF, vifData);
        dma_tag(vifChain + 4, 0, TAG_END, 0);
        run_chain(&D1_CHCR, &D1_TADR, vifChain);
        sceGsSyncV(0);
        gd_record(frame);
    }
    gd_stop();
    return 0;
}
