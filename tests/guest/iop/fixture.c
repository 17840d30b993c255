/* An IRX fixture: its start routine records what it was given and what
   its relocated code and data see, for the IOP loader test to read back. */

int lyrtest_answer(int value);

/* Puts `seen` at a link address whose low half is 0x8000 or more, so its
   HI16 relocation carries. */
__attribute__((section(".data.pad"))) volatile char fixture_pad[0x8000] = {1};

volatile unsigned int seen[10] = {1};
int triple(int x);

/* Word relocations (R_MIPS_32). */
unsigned int addresses[2] = {(unsigned int)&seen, (unsigned int)&triple};

__attribute__((noinline)) int triple(int x) { return x * 3; }

__attribute__((section(".text.start"))) int _start(int argc, char* argv)
{
    unsigned int gp;
    __asm__ volatile("move %0, $gp" : "=r"(gp));
    seen[0] = (unsigned int)argc;
    seen[1] = (unsigned int)argv;
    seen[2] = argv ? (unsigned char)argv[0] : 0;
    seen[3] = argv ? (unsigned char)argv[argc] : 0xFF;
    seen[4] = (unsigned int)triple(5); /* a JAL: R_MIPS_26 */
    seen[5] = addresses[0];
    seen[6] = addresses[1];
    seen[7] = (unsigned int)&seen; /* HI16/LO16 */
    seen[8] = gp;
    seen[9] = (unsigned int)lyrtest_answer(7);
    return (int)seen[9];
}
