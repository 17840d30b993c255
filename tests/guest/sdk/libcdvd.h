/* The console CD/DVD library functions the guest programs call. The recompiler
   binds them to the runtime's replacements by symbol name (libcdvd_entries.c
   holds the guest bodies, which never run). */
#ifndef LYRPORT_GUEST_LIBCDVD_H
#define LYRPORT_GUEST_LIBCDVD_H

typedef struct {
    unsigned int lsn;
    unsigned int size;
    char name[16];
    unsigned char date[8];
} sceCdlFILE;

typedef struct {
    unsigned char trycount;
    unsigned char spindlctrl;
    unsigned char datapattern;
    unsigned char pad;
} sceCdRMode;

enum { SCECdSpinNom = 1, SCECdSpinStm = 0, SCECdSecS2048 = 0, SCECdStBlocking = 1, SCECdSectorBytes = 2048 };

int sceCdInit(int mode);
int sceCdSearchFile(sceCdlFILE *file, const char *name);
int sceCdRead(unsigned int lsn, unsigned int sectors, void *buffer, sceCdRMode *mode);
int sceCdGetError(void);
int sceCdStInit(unsigned int bufferSectors, unsigned int banks, void *buffer);
int sceCdStStart(unsigned int lsn, sceCdRMode *mode);
int sceCdStRead(unsigned int sectors, void *buffer, unsigned int mode, unsigned int *error);
int sceCdStStop(void);

#endif
