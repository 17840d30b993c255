/* The bundled demo: a small guest program that the program boots when it is
   started without a disc image. It lays out a short note chart, scores a
   scripted play of it through the console's C library, prints the result and
   ends the run through exit. */
int printf(const char *format, ...);
void exit(int code);

enum { kLanes = 5, kNotes = 48, kTicksPerBeat = 480 };

struct Note {
    int tick;
    int lane;
    int length;
};

static struct Note chart[kNotes];

static unsigned next_random(unsigned *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 16;
}

static void build_chart(void)
{
    unsigned seed = 2026;
    int tick = 0;
    for (int i = 0; i < kNotes; ++i) {
        tick += (int)(next_random(&seed) % 4 + 1) * (kTicksPerBeat / 2);
        chart[i].tick = tick;
        chart[i].lane = (int)(next_random(&seed) % kLanes);
        chart[i].length = (i % 7 == 0) ? kTicksPerBeat : 0;
    }
}

/* A scripted player who hits early or late by a deterministic offset. */
static int judge(int offset)
{
    if (offset < 0)
        offset = -offset;
    if (offset <= 20)
        return 100;
    if (offset <= 60)
        return 50;
    return 0;
}

int main(void)
{
    build_chart();
    int score = 0, streak = 0, best = 0, misses = 0;
    unsigned seed = 7;
    for (int i = 0; i < kNotes; ++i) {
        const int offset = (int)(next_random(&seed) % 161) - 80;
        const int points = judge(offset);
        if (points == 0) {
            ++misses;
            streak = 0;
            continue;
        }
        ++streak;
        if (streak > best)
            best = streak;
        const int multiplier = streak >= 30 ? 4 : streak >= 20 ? 3 : streak >= 10 ? 2 : 1;
        score += points * multiplier + chart[i].length / 8;
    }
    printf("Lyrport demo: %d notes over %d beats in %d lanes\n", kNotes, chart[kNotes - 1].tick / kTicksPerBeat,
           kLanes);
    printf("Lyrport demo: score %d, best streak %d, %d missed\n", score, best, misses);
    exit(0);
    return 0;
}
