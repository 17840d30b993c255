/* The console file-I/O functions the guest programs call, bound to the
   runtime's replacements by symbol name (fileio_entries.c). */
#ifndef LYRPORT_GUEST_FILEIO_H
#define LYRPORT_GUEST_FILEIO_H

/* The status record of sceGetstat (40 bytes). */
typedef struct {
    unsigned int mode;
    unsigned int attr;
    unsigned int size;
    unsigned char ctime[8];
    unsigned char atime[8];
    unsigned char mtime[8];
    unsigned int hisize;
} sceIoStat;

int sceOpen(const char *name, int flags);
int sceClose(int fd);
int sceRead(int fd, void *buffer, int count);
int sceWrite(int fd, const void *buffer, int count);
int sceLseek(int fd, int offset, int whence);
int sceMkdir(const char *name);
int sceGetstat(const char *name, sceIoStat *status);

#endif
