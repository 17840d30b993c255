/* Guest entries of the C-library functions that the runtime replaces. The
   recompiler binds each of them to its runtime stub by symbol name, so these
   bodies never run; if a binding were missing, the calls would answer the
   marker values below and the program's checks would fail. */
#define ENTRY __attribute__((noinline, used))
#define MISSING (-999)

typedef unsigned long size_t;

ENTRY void *memmove(void *d, const void *s, size_t n) { (void)s; (void)n; return d; }
ENTRY int memcmp(const void *a, const void *b, size_t n) { (void)a; (void)b; (void)n; return MISSING; }
ENTRY void *memclr(void *d, size_t n) { (void)n; return d; }
ENTRY char *strcpy(char *d, const char *s) { (void)s; return d; }
ENTRY char *strncpy(char *d, const char *s, size_t n) { (void)s; (void)n; return d; }
ENTRY size_t strlen(const char *s) { (void)s; return (size_t)MISSING; }
ENTRY int strcmp(const char *a, const char *b) { (void)a; (void)b; return MISSING; }
ENTRY int strncmp(const char *a, const char *b, size_t n) { (void)a; (void)b; (void)n; return MISSING; }
ENTRY char *strcat(char *d, const char *s) { (void)s; return d; }
ENTRY char *strncat(char *d, const char *s, size_t n) { (void)s; (void)n; return d; }
ENTRY char *strchr(const char *s, int c) { (void)s; (void)c; return 0; }
ENTRY char *strrchr(const char *s, int c) { (void)s; (void)c; return 0; }
ENTRY char *strstr(const char *h, const char *n) { (void)h; (void)n; return 0; }
ENTRY int strcasecmp(const char *a, const char *b) { (void)a; (void)b; return MISSING; }
ENTRY int printf(const char *f, ...) { (void)f; return MISSING; }
ENTRY int sprintf(char *d, const char *f, ...) { (void)d; (void)f; return MISSING; }
ENTRY int snprintf(char *d, size_t n, const char *f, ...) { (void)d; (void)n; (void)f; return MISSING; }
ENTRY int puts(const char *s) { (void)s; return MISSING; }
ENTRY int fprintf(void *s, const char *f, ...) { (void)s; (void)f; return MISSING; }
ENTRY int vfprintf(void *s, const char *f, void *a) { (void)s; (void)f; (void)a; return MISSING; }
ENTRY int fflush(void *s) { (void)s; return MISSING; }
ENTRY int rand(void) { return MISSING; }
ENTRY float sqrtf(float x) { return x; }
ENTRY float sinf(int useTail, float x, float tail) { (void)useTail; (void)tail; return x; }
ENTRY float cosf(float x, float tail) { (void)tail; return x; }
ENTRY void exit(int code) { (void)code; }
