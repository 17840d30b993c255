/* The host side of the VU transform test program beyond the graphics DMA
   program's recording: VU1's D-bit stop enable and its VPU_STAT stop bits. */
#ifndef LYRPORT_VU_TRANSFORM_API_H
#define LYRPORT_VU_TRANSFORM_API_H

void vt_enable_dstop(void);
void vt_record_vpu_stat(void);

#endif
