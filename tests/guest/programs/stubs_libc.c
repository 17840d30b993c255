/* Calls the C-library functions that the runtime replaces and checks their
   results against the console library's behaviour. Each failed check prints a
   FAIL line; the last line counts the checks and failures. Direct printf lines
   are compared by the host test. */

typedef unsigned long size_t;

/* Guest addresses fit in 32 bits; argument slots are words. */
#define ADDR(p) ((unsigned)(unsigned long)(p))

void *memcpy(void *d, const void *s, size_t n);
void *memmove(void *d, const void *s, size_t n);
void *memset(void *d, int c, size_t n);
void *memclr(void *d, size_t n);
int memcmp(const void *a, const void *b, size_t n);
char *strcpy(char *d, const char *s);
char *strncpy(char *d, const char *s, size_t n);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strcat(char *d, const char *s);
char *strncat(char *d, const char *s, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
char *strstr(const char *h, const char *n);
int strcasecmp(const char *a, const char *b);
int printf(const char *f, ...);
int sprintf(char *d, const char *f, ...);
int snprintf(char *d, size_t n, const char *f, ...);
int puts(const char *s);
int fprintf(void *stream, const char *f, ...);
int vfprintf(void *stream, const char *f, void *args);
int fflush(void *stream);
int rand(void);
float sqrtf(float x);
float sinf(int useTail, float x, float tail);
float cosf(float x, float tail);
void exit(int code);
/* Calls fn with count argument words. The first eight stand for the argument registers and the
   rest go on the stack, so a test decides exactly which word sits where, whatever the compiler
   would do for a variadic call. */
int stubs_call_slots(void *fn, const unsigned *slots, unsigned count);

/* Shared by the three check functions below and printed once by main; a check raises failures at
   most once. */
static int checks, failures;

/* Compares without strcmp, which is itself under test. The loop stops at the first difference or
   at the end of a, so the final comparison is true only when both strings end together: "ab"
   against "abc" compares 0 with 'c'. */
static int text_equal(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static void check(const char *name, int ok)
{
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAIL %s\n", name);
    }
}

static void check_int(const char *name, int got, int want)
{
    ++checks;
    if (got != want) {
        ++failures;
        printf("FAIL %s: got %d want %d\n", name, got, want);
    }
}

/* The name is passed as a %s value, so a row's format string can serve as its name without its
   percent signs being interpreted. */
static void check_text(const char *name, const char *got, const char *want)
{
    ++checks;
    if (!text_equal(got, want)) {
        ++failures;
        printf("FAIL %s: got \"%s\" want \"%s\"\n", name, got, want);
    }
}

/* Splits a double into the two words that fill a pair of argument slots; w[0] goes in the lower
   slot. */
union dwords {
    double d;
    unsigned w[2];
};

static const union dwords pi = {3.14159}, half = {0.5}, quarter = {0.25}, big = {1e10};

/* One sprintf call in the argument-slot layout: destination and format, then
   the values. */
struct format_row {
    const char *format;
    const char *expect;
    /* Counts slots, not conversions: a double takes two, and a padding word before it counts too,
       so "%d %f" has 4. */
    unsigned count;
    unsigned values[14];
};

static char guest_text[] = "guest";
/* Target of the %n row; it must still be 0 after all the rows have run. */
static int sink;

static void check_sprintf_rows(void)
{
    const struct format_row rows[] = {
        {"%d|%i|%u", "-5|7|4294967295", 3, {(unsigned)-5, 7, (unsigned)-1}},
        {"%hhx %ld %lld", "1234 -1 -1", 4, {0x1234, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"[%08x] [%-5X] [%+d]", "[0000beef] [AB   ] [+5]", 3, {0xbeef, 0xab, 5}},
        {"[%s] [%.3s] [%s]", "[guest] [gue] [(null)]", 3, {ADDR(guest_text), ADDR(guest_text), 0}},
        {"%.3s", "(nu", 1, {0}},
        {"[%*d] [%-*d]", "[   7] [8     ]", 4, {4, 7, (unsigned)-6, 8}},
        {"[%*d] [%.*s]", "[9     ] [guest]", 4, {(unsigned)-6, 9, (unsigned)-1, ADDR(guest_text)}},
        {"%p|%-18p|", "000000001234ABCD|00000000000000FF  |", 2, {0x1234ABCD, 0xFF}},
        {"%d%n%d", "12", 3, {1, ADDR(&sink), 2}},
        {"100%% %q %5", "100% %q %5", 0, {0}},
        /* doubles take the even pair: $a2/$a3 here, then $t0/$t1 after an int */
        {"%.3f", "3.142", 2, {pi.w[0], pi.w[1]}},
        {"%d %f", "1 0.500000", 4, {1, 0xDEAD, half.w[0], half.w[1]}},
        {"%Lf %e", "0.250000 1.000000e+10", 4, {quarter.w[0], quarter.w[1], big.w[0], big.w[1]}},
        /* slots past $t3 are words from the caller's $sp + 16 */
        {"%d %d %d %d %d %d %d %d %d", "1 2 3 4 5 6 7 8 9", 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"%d %d %d %d %d %d %g", "1 2 3 4 5 6 0.5", 8, {1, 2, 3, 4, 5, 6, half.w[0], half.w[1]}},
    };
    static char out[64];
    unsigned slots[16];
    for (unsigned r = 0; r < sizeof(rows) / sizeof(rows[0]); ++r) {
        /* Two extra slots hold the destination and the format. */
        unsigned count = 2 + rows[r].count;
        slots[0] = ADDR(out);
        slots[1] = ADDR(rows[r].format);
        /* Copies all 14 values whatever the count; the initialiser zeroes those a row leaves out,
           so no slot keeps a word from the previous row. */
        for (unsigned i = 0; i < 14; ++i)
            slots[2 + i] = rows[r].values[i];
        /* At least eight slots are passed, so every argument register gets a defined word. The row
           of nine integers makes 11 slots, which puts its last three values on the stack. */
        int n = stubs_call_slots((void *)sprintf, slots, count < 8 ? 8 : count);
        check_text(rows[r].format, out, rows[r].expect);
        check_int(rows[r].format, n, (int)strlen(rows[r].expect));
    }
    check_int("%n stores nothing", sink, 0);

    /* printf itself with ten values: the last three from the stack. */
    const unsigned ten[11] = {ADDR("printf %d %d %d %d %d %d %d %d %d %d\n"), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    /* The length 28 is 7 for "printf ", 11 digits, 9 spaces and the newline. */
    check_int("printf length", stubs_call_slots((void *)printf, ten, 11), 28);
}

static void check_memory(void)
{
    static char a[32], b[32];
    check("memcpy result", memcpy(a, "hello", 6) == a);
    check_text("memcpy", a, "hello");
    /* Eleven bytes take the ten digits and the terminator, which the overlapping move below leaves
       in place at b[10]. */
    memcpy(b, "0123456789", 11);
    /* Source and destination overlap by six bytes. A plain forward byte copy would reread what it
       had just written and give "0101010101". */
    check("memmove result", memmove(b + 2, b, 8) == b + 2);
    check_text("memmove", b, "0101234567");
    memset(a, 'x', 3);
    check_text("memset", a, "xxxlo");
    memclr(a, 2);
    check("memclr", a[0] == 0 && a[1] == 0 && a[2] == 'x');
    /* Expects the exact difference of unsigned bytes, 1 - 255 = -254, not just a negative sign. */
    check_int("memcmp 01/ff", memcmp("\x01", "\xff", 1), -254);
    check_int("memcmp equal", memcmp("abc", "abc", 3), 0);
    check_int("memcmp size 0", memcmp("a", "b", 0), 0);
}

static void check_strings(void)
{
    static char s[64];
    static const char word[] = "abcdef";
    check_int("strlen", (int)strlen(word), 6);
    check("strcpy result", strcpy(s, "path/to/file") == s);
    check_text("strcpy", s, "path/to/file");
    strcat(s, ".bin");
    check_text("strcat", s, "path/to/file.bin");
    /* Appends at most two characters and then a terminator, so the 'z' is left out. */
    strncat(s, "xyz", 2);
    check_text("strncat", s, "path/to/file.binxy");
    /* The old "path/..." text is still in s, so the '/' at s[4] shows that padding stops after
       four bytes. */
    strncpy(s, "ab", 4);
    check("strncpy pads", s[0] == 'a' && s[1] == 'b' && s[2] == 0 && s[3] == 0 && s[4] == '/');
    check("strchr", strchr(word, 'c') == word + 2);
    check("strchr none", strchr(word, 'q') == 0);
    /* The first call guards the second against a null result; finding the first slash instead of
       the last would give 'b'. */
    check("strrchr", strrchr("a/b/c", '/') != 0 && strrchr("a/b/c", '/')[1] == 'c');
    check("strstr", strstr(word, "cde") == word + 2);
    check("strstr none", strstr(word, "xyz") == 0);
    check("strcmp less", strcmp("abc", "abd") < 0);
    check("strcmp greater", strcmp("abd", "abc") > 0);
    check_int("strcmp equal", strcmp("abc", "abc"), 0);
    check_int("strncmp prefix", strncmp("abcx", "abcy", 3), 0);
    check_int("strcasecmp equal", strcasecmp("ABC", "abc"), 0);
    /* Here the value itself is fixed at -1, whereas the unequal strcmp checks above test only the
       sign. */
    check_int("strcasecmp shorter", strcasecmp("abc", "abcd"), -1);
}

static void check_stdio(void)
{
    static char out[300], longFormat[301];
    /* Fills 300 of the 301 bytes; the last stays zero from static storage and ends the format. */
    memset(longFormat, 'y', 300);
    check_int("sprintf cut", sprintf(out, longFormat), 255);
    check_int("sprintf cut length", (int)strlen(out), 255);
    /* A marker that the size 0 call must leave alone. */
    out[0] = '#';
    /* The result is the full length of "12-34", 5, at each of the three sizes, however little is
       stored. */
    check_int("snprintf size 0", snprintf(out, 0, "%d-%d", 12, 34), 5);
    check("snprintf size 0 writes nothing", out[0] == '#');
    check_int("snprintf size 1", snprintf(out, 1, "%d-%d", 12, 34), 5);
    check("snprintf size 1 terminates", out[0] == 0);
    /* Size 4 leaves room for three characters and the terminator. */
    check_int("snprintf size 4", snprintf(out, 4, "%d-%d", 12, 34), 5);
    check_text("snprintf cut", out, "12-");
    /* No guest FILE is known to the runtime: the stream calls refuse. */
    check_int("fprintf unknown stream", fprintf((void *)0x1234, "%d", 1), -1);
    check_int("vfprintf unknown stream", vfprintf((void *)0x1234, "%d", out), -1);
    check_int("fflush all", fflush(0), 0);
    check_int("puts", puts("puts line"), 0);
    /* %5.2s cuts "abc" to "ab" and pads it to five columns; with %% as one character and the
       newline, the total is 29. */
    check_int("printf", printf("printf %d %s %c %x %5.2s|%%\n", 42, "str", 'z', 0xbeef, "abc"), 29);
}

/* Gives the raw bits, so the printed maths results can be compared exactly, without decimal
   rounding. */
static unsigned float_bits(float f)
{
    union {
        float f;
        unsigned u;
    } v = {f};
    return v.u;
}

static void check_math(void)
{
    int inRange = 1;
    for (int i = 0; i < 64; ++i) {
        /* Only the range is checked over 64 draws, since no particular sequence is expected. */
        int r = rand();
        if (r < 0 || r > 0x7FFF)
            inRange = 0;
    }
    check("rand range", inRange);
    printf("sqrtf %08x\n", float_bits(sqrtf(2.0f)));
    /* The same x and tail are used twice, so only the useTail flag differs between the two printed
       values. */
    printf("sinf %08x %08x\n", float_bits(sinf(1, 0.5f, 0.25f)), float_bits(sinf(0, 0.5f, 0.25f)));
    printf("cosf %08x\n", float_bits(cosf(0.5f, 0.25f)));
}

/* The totals must be printed after every group has run. The exit code is 0 even when checks fail,
   so failures show only in the output. */
int main(void)
{
    check_memory();
    check_strings();
    check_sprintf_rows();
    check_stdio();
    check_math();
    printf("stubs_libc: %d checks, %d failures\n", checks, failures);
    exit(0);
    return 0;
}
