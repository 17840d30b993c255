/* Saves a file on memory card 0, lists the card folder and reads the file
   back through the memory-card library, then reads a disc file and a host
   file and writes a host file through the file-I/O functions, printing every
   result for the test to compare with the host folders. */
#include "fileio.h"
#include "libmc.h"

int printf(const char *format, ...);
void exit(int code);

static const char kSave[] = "score 4242 streak 17";

static int string_length(const char *text)
{
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

/* The card library answers at once; sceMcSync hands back the result. */
static int card_result(const char *what)
{
    int command = 0, result = 0;
    const int answer = sceMcSync(0, &command, &result);
    printf("card: %s -> sync %d cmd %d result %d\n", what, answer, command, result);
    return result;
}

static char text[256] __attribute__((aligned(16)));
static sceMcTblGetDir table[8] __attribute__((aligned(64)));

static void print_file(const char *path)
{
    const int fd = sceOpen(path, SCE_RDONLY);
    if (fd < 0) {
        printf("fio: open %s -> %d\n", path, fd);
        return;
    }
    const int n = sceRead(fd, text, sizeof(text) - 1);
    text[n < 0 ? 0 : n] = 0;
    printf("fio: %s fd %d read %d '%s' close %d\n", path, fd, n, text, sceClose(fd));
}

int main(void)
{
    sceMcInit();
    int type = 0, free = 0, format = 0;
    sceMcGetInfo(0, 0, &type, &free, &format);
    card_result("getinfo");
    printf("card: type %d free %d format %d\n", type, free, format);

    sceMcMkdir(0, 0, "/LYRSAVE");
    card_result("mkdir");
    sceMcOpen(0, 0, "/LYRSAVE/SCORE.DAT", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
    const int fd = card_result("open for writing");
    sceMcWrite(fd, kSave, string_length(kSave));
    card_result("write");
    sceMcClose(fd);
    card_result("close");

    sceMcGetDir(0, 0, "/LYRSAVE/*", 0, 8, table);
    const int entries = card_result("getdir");
    for (int i = 0; i < entries; ++i)
        printf("card: entry '%s' size %d attr 0x%x\n", table[i].entryName, table[i].fileSizeByte, table[i].attrFile);

    sceMcOpen(0, 0, "/LYRSAVE/SCORE.DAT", SCE_RDONLY);
    const int reader = card_result("open for reading");
    sceMcRead(reader, text, sizeof(text) - 1);
    const int n = card_result("read");
    text[n < 0 ? 0 : n] = 0;
    printf("card: read back '%s'\n", text);
    sceMcClose(reader);
    card_result("close");

    print_file("cdrom0:\\DATA\\SONG.TXT;1");
    print_file("host0:hello.txt");
    print_file("host0:../outside.txt");

    const int out = sceOpen("host0:out/written.txt", SCE_WRONLY | SCE_CREAT);
    printf("fio: mkdir %d open %d\n", sceMkdir("host0:out"), out);
    const int again = sceOpen("host0:out/written.txt", SCE_WRONLY | SCE_CREAT);
    const int written = sceWrite(again, kSave, string_length(kSave));
    printf("fio: open %d write %d close %d\n", again, written, sceClose(again));

    sceIoStat status;
    printf("fio: getstat %d mode 0x%x size %d\n", sceGetstat("host0:hello.txt", &status), status.mode, status.size);
    printf("card: done\n");
    exit(0);
    return 0;
}
