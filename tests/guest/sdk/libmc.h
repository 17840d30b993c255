/* The console memory-card library functions the guest programs call. The
   recompiler binds them to the runtime's replacements by symbol name
   (libmc_entries.c holds the guest bodies, which never run). */
#ifndef LYRPORT_GUEST_LIBMC_H
#define LYRPORT_GUEST_LIBMC_H

/* One entry of a directory listing (64 bytes). */
typedef struct {
    unsigned char created[8];
    unsigned char modified[8];
    unsigned int fileSizeByte;
    unsigned short attrFile;
    unsigned short reserve1;
    unsigned int reserve2[2];
    unsigned char entryName[32];
} sceMcTblGetDir;

enum {
    SCE_RDONLY = 0x0001,
    SCE_WRONLY = 0x0002,
    SCE_RDWR = 0x0003,
    SCE_CREAT = 0x0200,
    SCE_TRUNC = 0x0400,
    SCE_EXCL = 0x0800,
};

int sceMcInit(void);
int sceMcGetInfo(int port, int slot, int *type, int *free, int *format);
int sceMcOpen(int port, int slot, const char *name, int mode);
int sceMcClose(int fd);
int sceMcRead(int fd, void *buffer, int size);
int sceMcWrite(int fd, const void *buffer, int size);
int sceMcMkdir(int port, int slot, const char *name);
int sceMcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table);
int sceMcDelete(int port, int slot, const char *name);
int sceMcSync(int mode, int *cmd, int *result);

#endif
