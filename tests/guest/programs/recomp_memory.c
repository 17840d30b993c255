/* Memory work for the recompiler: every access width with sign and zero
   extension, quadwords, packed structures (the compiler's unaligned left/right
   loads and stores), function pointers and callbacks, the scratchpad and an EE
   I/O register. The host build of the same source is the reference; the two
   console addresses get host stand-ins there. Valid C and C++. */
typedef signed char s8;
typedef unsigned char u8;
typedef short s16;
typedef unsigned short u16;
typedef int s32;
typedef unsigned int u32;
typedef long long s64;
typedef unsigned long long u64;
typedef int quad __attribute__((vector_size(16)));

#define NOINLINE __attribute__((noinline))

#ifdef __mips__
#define SCRATCHPAD ((volatile u8*)0x70000000u)
/* EE timer 0's compare register: the console keeps its low 16 bits. */
#define TIMER0_COMPARE (*(volatile u32*)0x10000020u)
#define COMPARE_READBACK(v) (v)
#else
static u8 host_scratchpad[0x4000];
static u32 host_timer_compare;
#define SCRATCHPAD ((volatile u8*)host_scratchpad)
#define TIMER0_COMPARE host_timer_compare
/* The host variable keeps all 32 bits, so the mask is applied on reading: 0x12345 gives 0x2345. */
#define COMPARE_READBACK(v) ((v) & 0xFFFFu)
#endif

static s8 bytes[64];
static s16 halves[64];
static s32 words[64];
static s64 doubles[64];
static quad quads[8];

NOINLINE s64 widths(s32 seed)
{
    for (s32 i = 0; i < 64; ++i) {
        /* Narrowing keeps the low byte: with seed 3 and i = 1, 212 is stored as -44, which the
           loop below reads once as -44 and once, through u8, as 212. */
        bytes[i] = (s8)(seed * 37 + i * 101);
        halves[i] = (s16)(seed * 4099 - i * 30011);
        words[i] = (s32)((u32)seed * 1664525u + (u32)i * 1013904223u);
        doubles[i] = (s64)words[i] * (s64)(i + 1) - ((s64)seed << 40);
    }
    s64 acc = 0;
    for (s32 i = 0; i < 64; ++i) {
        acc += bytes[i] + (u8)bytes[63 - i];
        acc ^= halves[i] + (u16)halves[(i * 5) & 63];
        /* The left word is sign-extended and the right one zero-extended, so a negative left word
           sets the upper 32 bits of the XOR. */
        acc += words[i] ^ (s64)(u32)words[(i * 3) & 63];
        acc -= doubles[i] >> (i & 31);
    }
    return acc;
}

NOINLINE s32 widths_fold(s32 seed)
{
    s64 v = widths(seed);
    /* Folds the upper half into the lower, so a difference in either half can reach the result. */
    return (s32)(v ^ (v >> 32));
}

NOINLINE s32 quad_work(s32 seed)
{
    for (s32 i = 0; i < 8; ++i) {
        quad q = {seed + i, seed * i, seed - i, i * i};
        quads[i] = q;
    }
    quad sum = {0, 0, 0, 0};
    /* Running over all eight indices swaps each pair twice, so the array ends in its first order,
       while sum takes quads 4 to 7 twice. With seed 5, sum[0] is 2 * (9 + 10 + 11 + 12) = 84 and
       quads[3][1] is 15 again. */
    for (s32 i = 0; i < 8; ++i) {
        quad copy = quads[7 - i];
        quads[7 - i] = quads[i];
        quads[i] = copy;
        sum += copy;
    }
    return (s32)((u32)sum[0] ^ ((u32)sum[1] << 3) ^ ((u32)sum[2] << 7) ^ ((u32)sum[3] << 11) ^ (u32)quads[3][1]);
}

/* Without padding an element takes 19 bytes, with word at offset 1 and wide at 5. As 19 is odd,
   the fields fall on changing alignments from one element to the next. */
struct __attribute__((packed)) Packed {
    u8 tag;
    u32 word;
    u64 wide;
    u16 half;
    s32 signed_word;
};

static struct Packed packed[16];

NOINLINE s32 packed_work(s32 seed)
{
    for (s32 i = 0; i < 16; ++i) {
        packed[i].tag = (u8)(i + seed);
        packed[i].word = (u32)seed * 2654435761u + (u32)i;
        /* Reads the word stored just above, so the order matters. The cast through s64
           sign-extends seed - i: -1 flips all 64 bits. */
        packed[i].wide = ((u64)packed[i].word << 29) ^ (u64)(s64)(seed - i);
        packed[i].half = (u16)(i * 977);
        packed[i].signed_word = -seed * (i + 3);
    }
    u64 acc = 0;
    for (s32 i = 0; i < 16; ++i)
        acc = acc * 31 + packed[i].word + packed[(i + 5) & 15].wide + packed[i].half + (s64)packed[i].signed_word +
              packed[i].tag;
    return (s32)(acc ^ (acc >> 32));
}

typedef s32 (*binary_op)(s32, s32);

NOINLINE s32 op_add(s32 a, s32 b) { return (s32)((u32)a + (u32)b); }
NOINLINE s32 op_sub(s32 a, s32 b) { return (s32)((u32)a - (u32)b); }
NOINLINE s32 op_mul(s32 a, s32 b) { return (s32)((u32)a * (u32)b); }
NOINLINE s32 op_mix(s32 a, s32 b) { return (s32)((u32)(a ^ (s32)((u32)b << 3)) + (u32)(b >> 2)); }

static binary_op const operations[4] = {op_add, op_sub, op_mul, op_mix};

/* Applies op from left to right with the running value as its first argument; a count of zero
   returns start. */
NOINLINE s32 fold(const s32* values, s32 count, binary_op op, s32 start)
{
    s32 acc = start;
    for (s32 i = 0; i < count; ++i)
        acc = op(acc, values[i]);
    return acc;
}

static s32 sort_values[32];

NOINLINE s32 compare_desc(const s32* a, const s32* b) { return *b - *a; }
/* Orders by remainder, which is negative for negative values. 5 and 12 compare equal, so their
   final order depends on the sort being stable. */
NOINLINE s32 compare_mod(const s32* a, const s32* b) { return (*a % 7) - (*b % 7); }

/* An insertion sort driven by a comparison callback. */
NOINLINE void sort_with(s32* values, s32 count, s32 (*compare)(const s32*, const s32*))
{
    for (s32 i = 1; i < count; ++i) {
        s32 v = values[i];
        s32 j = i - 1;
        /* The index test comes first, so values[-1] is never read. Stopping on zero keeps equal
           elements in their earlier order. */
        while (j >= 0 && compare(&values[j], &v) > 0) {
            values[j + 1] = values[j];
            --j;
        }
        values[j + 1] = v;
    }
}

NOINLINE s32 callbacks(s32 seed)
{
    for (s32 i = 0; i < 32; ++i)
        sort_values[i] = (seed * 7919 + i * 104729) % 1000 - 500;
    u32 total = 0;
    /* The seed rotates the order of the operations: seed 2 runs op_mul, op_mix, op_add, op_sub.
       The folds come before the sort and so see the values in generated order. */
    for (s32 k = 0; k < 4; ++k)
        total = total * 3u + (u32)fold(sort_values, 32, operations[(k + seed) & 3], k);
    sort_with(sort_values, 32, (seed & 1) ? compare_desc : compare_mod);
    for (s32 i = 0; i < 32; ++i)
        total = total * 5u + (u32)sort_values[i];
    return (s32)total;
}

NOINLINE s32 scratchpad_work(s32 seed)
{
    volatile u8* pad = SCRATCHPAD;
    for (s32 i = 0; i < 256; ++i)
        pad[i] = (u8)(seed + i * 3);
    /* The words start at 0x1000, clear of the 256 bytes written above, which are still to be read
       back. */
    volatile u32* padWords = (volatile u32*)(pad + 0x1000);
    for (s32 i = 0; i < 64; ++i)
        padWords[i] = (u32)seed * (u32)i;
    u32 acc = 0;
    /* Each byte is sign-extended before it is added: with seed 9, pad[40] holds 129 and counts as
       -127. */
    for (s32 i = 0; i < 256; ++i)
        acc = acc * 3u + (u32)(s32)(s8)pad[i];
    for (s32 i = 0; i < 64; ++i)
        acc ^= padWords[63 - i];
    return (s32)acc;
}

NOINLINE s32 io_register(s32 value)
{
    /* On the console the volatile access makes the compiler emit both the store and the load, so
       the result comes from the register and not from value. */
    TIMER0_COMPARE = (u32)value;
    return (s32)COMPARE_READBACK(TIMER0_COMPARE);
}

s32 main(void)
{
    /* The sums are unsigned so that they wrap. Seeds 2 and 3 take callbacks through compare_mod
       and compare_desc in turn. */
    return (s32)((u32)widths_fold(3) + (u32)quad_work(5) + (u32)packed_work(7) + (u32)callbacks(2) +
                 (u32)callbacks(3) + (u32)scratchpad_work(9) + (u32)io_register(0x12345));
}
