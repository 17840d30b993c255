/* The DMA and GS library functions the runtime replaces, and small helpers
   that build GIF packets of A+D pairs and send them over the GIF DMA chain. */
#ifndef LYRPORT_LIBGRAPH_H
#define LYRPORT_LIBGRAPH_H

typedef unsigned long long u_long128_half;

int sceDmaReset(int mode);
int sceGsResetGraph(int mode, int interlace, int outputMode, int fieldFrame);
int sceGsSetDefDrawEnv(void *packet, short psm, short width, short height, short ztest, short zpsm);
int sceGsSetDefStoreImage(void *record, short base, short width, short psm, short x, short y, short w, short h);
int sceGsExecStoreImage(void *record, void *destination);
int sceGsSyncPath(int mode, unsigned short timeout);

/* A packet under construction: a DMA END tag, then GIF tags and data. */
struct GsPacket {
    unsigned long long *base;
    unsigned long long *at;
    unsigned long long *tag; /* the open A+D tag, or 0 */
};

#define GS_REG(address) (*(volatile unsigned *)(address))
#define GS_PMODE 0x12000000
#define GS_DISPFB1 0x12000070
#define GS_DISPLAY1 0x12000080

enum {
    GS_PRIM = 0x00, GS_RGBAQ = 0x01, GS_UV = 0x03, GS_XYZ2 = 0x05, GS_TEX0_1 = 0x06, GS_CLAMP_1 = 0x08,
    GS_TEX1_1 = 0x14, GS_TEXFLUSH = 0x3F, GS_ALPHA_1 = 0x42, GS_BITBLTBUF = 0x50, GS_TRXPOS = 0x51,
    GS_TRXREG = 0x52, GS_TRXDIR = 0x53
};

static inline void gs_begin(struct GsPacket *p, unsigned long long *buffer)
{
    p->base = buffer;
    p->at = buffer + 2; /* the DMA tag */
    p->tag = 0;
}

static inline void gs_close(struct GsPacket *p)
{
    if (p->tag) {
        const unsigned long long qwords = (unsigned long long)(p->at - p->tag) / 2 - 1;
        p->tag[0] |= qwords; /* NLOOP */
        p->tag = 0;
    }
}

static inline void gs_ad(struct GsPacket *p, unsigned reg, unsigned long long value)
{
    if (!p->tag) {
        p->tag = p->at;
        p->at[0] = 1ull << 60; /* PACKED, NREG 1 */
        p->at[1] = 0xE;        /* A+D */
        p->at += 2;
    }
    p->at[0] = value;
    p->at[1] = reg;
    p->at += 2;
}

/* A whole IMAGE tag of qword-padded data. */
static inline void gs_image(struct GsPacket *p, const void *data, unsigned bytes)
{
    gs_close(p);
    const unsigned qwords = (bytes + 15) / 16;
    p->at[0] = (unsigned long long)qwords | 2ull << 58;
    p->at[1] = 0;
    p->at += 2;
    const unsigned char *from = (const unsigned char *)data;
    unsigned char *to = (unsigned char *)p->at;
    for (unsigned i = 0; i < qwords * 16; ++i)
        to[i] = i < bytes ? from[i] : 0;
    p->at += 2 * qwords;
}

/* The drawing area's width and height as sceGsSetDefDrawEnv centres it. */
#ifndef GS_DRAW_WIDTH
#define GS_DRAW_WIDTH 640
#define GS_DRAW_HEIGHT 448
#endif

static inline unsigned long long gs_xyz(int x, int y, unsigned z)
{
    return (unsigned long long)(unsigned)((x + 2048 - GS_DRAW_WIDTH / 2) * 16 & 0xFFFF) |
           (unsigned long long)(unsigned)((y + 2048 - GS_DRAW_HEIGHT / 2) * 16 & 0xFFFF) << 16 |
           (unsigned long long)z << 32;
}

/* The library's default drawing environment for the whole area, in C_32. */
static inline void gs_default_draw_env(struct GsPacket *p)
{
    gs_close(p);
    p->at[0] = 8ull | 1ull << 60;
    p->at[1] = 0xE;
    const int qwords = sceGsSetDefDrawEnv(p->at + 2, 0, GS_DRAW_WIDTH, GS_DRAW_HEIGHT, 0, 0);
    p->at += 2 + 2 * qwords;
}

static inline unsigned long long gs_rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | g << 8 | b << 16 | (unsigned long long)a << 24;
}

/* Sends the packet: a chain of one END tag carrying every qword after it. */
static inline void gs_send(struct GsPacket *p)
{
    gs_close(p);
    const unsigned qwords = (unsigned)(p->at - p->base) / 2 - 1;
    p->base[0] = (unsigned long long)qwords | 7ull << 28; /* END */
    p->base[1] = 0;
    GS_REG(0x1000A030) = (unsigned)p->base; /* D2_TADR */
    GS_REG(0x1000A020) = 0;                 /* D2_QWC */
    GS_REG(0x1000A000) = 0x104;             /* D2_CHCR: chain, STR */
}

#endif
