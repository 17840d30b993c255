/* The program lifecycle's guest, built without the start-up code: the entry
   returns at once, so the main thread ends; spin_until_stopped never returns.
   Tests pick one by rewriting the ELF's entry point, which leaves the code and
   so the executable's identity as they are. */
static volatile unsigned rounds;

__attribute__((section(".text.start"), used)) void _start(void)
{
    rounds = 1;
}

__attribute__((used, noinline)) void spin_until_stopped(void)
{
    for (;;)
        rounds++;
}
