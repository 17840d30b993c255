/* A writer of GIF packets for the guest programs that feed the GS through
   DMA: tags, A+D pairs and image transfer set-ups, at a cursor each program
   sets. */
#ifndef LYRPORT_GIF_PACKETS_H
#define LYRPORT_GIF_PACKETS_H

#include "dma_channels.h"

/* The next quadword the writer fills. */
static unsigned *at;

static void unit(unsigned a, unsigned b, unsigned c, unsigned d)
{
    at[0] = a;
    at[1] = b;
    at[2] = c;
    at[3] = d;
    at += 4;
}

/* A GIF tag: NLOOP, PRE with PRIM, FLG, NREG and the register list. */
static void gif_tag(unsigned nloop, unsigned pre, unsigned prim, unsigned flg, unsigned nreg, unsigned regs)
{
    unit(nloop, (pre << 14) | (prim << 15) | (flg << 26) | (nreg << 28), regs, 0);
}

static void ad(unsigned address, unsigned lo, unsigned hi) { unit(lo, hi, address, 0); }

/* A host-to-local transfer of w x h pixels to dbp: the register set-up and
   the IMAGE tag; the caller writes the bytes after it. */
static void upload_start(unsigned dbp, unsigned dbw, unsigned psm, unsigned w, unsigned h, unsigned bytes)
{
    gif_tag(4, 0, 0, 0, 1, 0xE);
    ad(0x50, 0, dbp | (dbw << 16) | (psm << 24)); /* BITBLTBUF */
    ad(0x51, 0, 0);                                /* TRXPOS */
    ad(0x52, w, h);                                /* TRXREG */
    ad(0x53, 0, 0);                                /* TRXDIR host to local */
    gif_tag(bytes / 16, 0, 0, 2, 0, 0);
}

#endif
