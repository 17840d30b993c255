/* The bundled demo: a small guest program that the program boots when it is
   started without a disc image. It reads a short note chart through the CD
   library from the file beside it and plays it back on a second thread, two
   beats per V-blank, paced by a V-blank interrupt handler; every frame it draws
   the lanes and the coming notes through GIF packets; both threads print
   through the console's C library. The best score is kept on memory card 0:
   the demo prints the one a previous run saved and saves a better one before
   the run ends through exit. Each note hit sounds through the game's sound
   driver, reached by SIF RPC: a small looping tone uploaded once, one sound
   per lane keyed on at the hit and off when the note ends, but no sooner
   than a few frames on, so that every sound it counts is heard. */
#include "kernel.h"
#include "libcdvd.h"
#include "libgraph.h"
#include "libmc.h"
#include "sif_pad_api.h"

enum { kLanes = 5, kNotes = 48, kTicksPerBeat = 480 };
enum { kLongestChartTicks = 16384 * kTicksPerBeat, kLongestNoteTicks = 16 * kTicksPerBeat };

struct Note {
    int tick;
    int lane;
    int length;
};

static struct Note chart[kNotes];
/* The notes kept from the chart file, in its order. */
static int noteCount;

static unsigned next_random(unsigned *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 16;
}

static unsigned char chartSectors[2 * SCECdSectorBytes] __attribute__((aligned(64)));

/* The chart file beside the demo: kNotes notes of three 32-bit words. */
static int load_chart(void)
{
    sceCdlFILE file;
    sceCdRMode mode = {0, SCECdSpinNom, SCECdSecS2048, 0};
    const unsigned sectors = (sizeof(chart) + SCECdSectorBytes - 1) / SCECdSectorBytes;
    if (!sceCdSearchFile(&file, "cdrom0:\\CHART.BIN;1") || file.size != sizeof(chart) ||
        sectors > sizeof(chartSectors) / SCECdSectorBytes || !sceCdRead(file.lsn, sectors, chartSectors, &mode))
        return 0;
    /* The file is outside input: a note on a lane the highway does not have,
       before the start or past the longest chart, is left out, and a length
       beyond the longest note is cut, so that every run ends. */
    const int *words = (const int *)chartSectors;
    int ignored = 0;
    noteCount = 0;
    for (int i = 0; i < kNotes; ++i) {
        const int tick = words[3 * i], lane = words[3 * i + 1], length = words[3 * i + 2];
        if (lane < 0 || lane >= kLanes || tick < 0 || tick > kLongestChartTicks) {
            ++ignored;
            continue;
        }
        chart[noteCount].tick = tick;
        chart[noteCount].lane = lane;
        chart[noteCount].length = length < 0 ? 0 : length > kLongestNoteTicks ? kLongestNoteTicks : length;
        ++noteCount;
    }
    if (ignored)
        printf("Lyrport demo: %d chart notes ignored (a lane other than 0 to %d, or a tick outside 0 to %d)\n", ignored,
               kLanes - 1, kLongestChartTicks);
    return 1;
}

static const char kBestFolder[] = "/LYRDEMO";
static const char kBestFile[] = "/LYRDEMO/BEST.DAT";

/* The card library answers at once; sceMcSync hands back the result. */
static int card_result(void)
{
    int command = 0, result = -1;
    return sceMcSync(0, &command, &result) == 1 ? result : -1;
}

static int bestWord[4] __attribute__((aligned(16)));

/* The best score a previous run saved, or -1 when there is none. */
static int load_best_score(void)
{
    sceMcInit();
    sceMcOpen(0, 0, kBestFile, SCE_RDONLY);
    const int fd = card_result();
    if (fd < 0)
        return -1;
    sceMcRead(fd, bestWord, sizeof(int));
    const int bytes = card_result();
    sceMcClose(fd);
    card_result();
    return bytes == (int)sizeof(int) ? bestWord[0] : -1;
}

static int save_best_score(int best_score)
{
    sceMcMkdir(0, 0, kBestFolder);
    if (card_result() < 0)
        return 0;
    sceMcOpen(0, 0, kBestFile, SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
    const int fd = card_result();
    if (fd < 0)
        return 0;
    bestWord[0] = best_score;
    sceMcWrite(fd, bestWord, sizeof(int));
    const int written = card_result();
    sceMcClose(fd);
    return card_result() == 0 && written == (int)sizeof(int);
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

/* The sound driver: server 0x75433178 takes buffers of commands (code,
   length, payload, each on a word); its replies reach the handler whose
   address is in demoSynthHandler when the demo calls demoSynthPoll. The host
   reads these three symbols for its address record. */
enum { kSynthServer = 0x75433178, kToneAddress = 0x1000, kToneUnits = 4, kToneShift = 1, kNoteVolume = 0x2800 };
static const unsigned kLaneRates[kLanes] = {24000, 27000, 30000, 32000, 36000};
static const int kLanePans[kLanes] = {-64, -32, 0, 32, 64};

volatile unsigned demoSynthHandler;
unsigned demoSynthReplies[4] __attribute__((aligned(16)));
static struct SifRpcClientData synthClient __attribute__((aligned(64)));
static unsigned char synthCommands[1024] __attribute__((aligned(64)));
static unsigned char synthReceive[16] __attribute__((aligned(64)));
static unsigned char tone[16 * kToneUnits] __attribute__((aligned(16)));
static unsigned synthUsed;
static int soundReady, notesSounded, uploadConfirmed;
static volatile int synthPolls;

/* Called every frame; the host's hook delivers the replies first. It is
   called through a pointer: recompiled code calls a function it knows
   directly, past the function table whose entry the hook replaces. */
__attribute__((noinline, used)) void demoSynthPoll(void) { ++synthPolls; }
static void (*volatile synthPoll)(void) = demoSynthPoll;

static void on_synth_reply(unsigned id, unsigned *words, int bytes)
{
    (void)words;
    (void)bytes;
    if (id == 13)
        uploadConfirmed = 1;
}

static void synth_word(unsigned value)
{
    *(unsigned *)(synthCommands + synthUsed) = value;
    synthUsed += 4;
}

static void synth_command(unsigned code, const unsigned *payload, unsigned words)
{
    if (synthUsed + 8 + 4 * words > sizeof(synthCommands))
        return;
    synth_word(code);
    synth_word(4 * words);
    for (unsigned i = 0; i < words; ++i)
        synth_word(payload[i]);
}

static void synth_send(void)
{
    if (soundReady && synthUsed) {
        const unsigned call[13] = {(unsigned)&synthClient, 0, 0, (unsigned)synthCommands, 0x5000000, 0, 0, 0,
                                   synthUsed, (unsigned)synthReceive, sizeof(synthReceive), 0, 0};
        stubs_call_slots((void *)SifCallRpc, call, 13);
    }
    synthUsed = 0;
}

/* One loop of two sine periods, 56 samples each, as 4-bit ADPCM without
   prediction: the first unit starts the loop, the last repeats it. */
static void make_tone(void)
{
    static const signed char period[28] = {0, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7,
                                           7, 7, 7, 6, 6, 6, 5, 5, 4, 4, 3, 2, 2, 1};
    for (int u = 0; u < kToneUnits; ++u) {
        unsigned char *unit = tone + 16 * u;
        unit[0] = kToneShift;
        unit[1] = u == 0 ? 0x04 : u == kToneUnits - 1 ? 0x03 : 0x00;
        const int sign = (u & 1) ? -1 : 1;
        for (int i = 0; i < 14; ++i) {
            const int low = sign * period[2 * i], high = sign * period[2 * i + 1];
            unit[2 + i] = (unsigned char)((low & 0xF) | ((high & 0xF) << 4));
        }
    }
}

static void sound_init(void)
{
    SifInitRpc(0);
    if (sceSifLoadModule("cdrom0:\\MODULES\\SYNTH_S.IRX;1", 0, 0) < 1 || SifBindRpc(&synthClient, kSynthServer, 0) < 0) {
        printf("Lyrport demo: no sound driver, the notes stay silent\n");
        return;
    }
    soundReady = 1;
    demoSynthHandler = (unsigned)on_synth_reply;
    make_tone();
    /* The driver's start-up: the main volume up, no stream blocks. */
    synth_command(0, 0, 0);
    const unsigned at = kToneAddress;
    synth_command(200, &at, 1);
    synth_command(201, (const unsigned *)tone, sizeof(tone) / 4);
    for (int lane = 0; lane < kLanes; ++lane) {
        const unsigned define[3] = {lane + 1, kToneAddress, kLaneRates[lane]};
        const unsigned mix[2] = {lane + 1, (kNoteVolume & 0xFFFF) | ((unsigned)kLanePans[lane] << 16)};
        synth_command(700, define, 3);
        synth_command(705, mix, 2);
    }
    synth_send();
}

enum { kBeatsPerFrame = 2, kBeatsPerReport = 16, kPlayerPriority = 10, kShortestNote = kTicksPerBeat / 2 };
/* Two beats a frame make a chart tick 1/57600 s: a note held only for its
   length would be a click. Each sound is held at least this many frames. */
enum { kShortestSoundFrames = 4 };

/* The highway: five lanes, notes falling towards the hit line over eight beats. */
enum { kLaneLeft = 130, kLaneStep = 76, kLaneWidth = 68, kHitLine = 400, kNoteHeight = 14, kVisibleBeats = 8 };

static unsigned long long drawPacket[2 * 400] __attribute__((aligned(16)));
static const unsigned char laneColours[kLanes][3] = {
    {40, 200, 60}, {220, 40, 40}, {230, 210, 40}, {50, 90, 230}, {240, 130, 30}};

static void rectangle(struct GsPacket *p, int x0, int y0, int x1, int y1, unsigned r, unsigned g, unsigned b)
{
    gs_ad(p, GS_RGBAQ, gs_rgba(r, g, b, 128));
    gs_ad(p, GS_XYZ2, gs_xyz(x0, y0, 0));
    gs_ad(p, GS_XYZ2, gs_xyz(x1, y1, 0));
}

static void draw_highway(int beat, int next)
{
    struct GsPacket p;
    gs_begin(&p, drawPacket);
    gs_ad(&p, GS_PRIM, 6);
    rectangle(&p, 0, 0, 640, 448, 12, 12, 24);
    for (int lane = 0; lane < kLanes; ++lane) {
        const int x = kLaneLeft + lane * kLaneStep;
        rectangle(&p, x, 0, x + kLaneWidth, 448, 28, 28, 44);
        rectangle(&p, x, kHitLine, x + kLaneWidth, kHitLine + 6, laneColours[lane][0], laneColours[lane][1],
                  laneColours[lane][2]);
    }
    const int now = beat * kTicksPerBeat, span = kVisibleBeats * kTicksPerBeat;
    for (int i = next; i < noteCount && chart[i].tick < now + span; ++i) {
        const int lane = chart[i].lane;
        const int x = kLaneLeft + lane * kLaneStep;
        const int y = kHitLine - (chart[i].tick - now) * kHitLine / span;
        const int tail = chart[i].length * kHitLine / span;
        const unsigned char *c = laneColours[lane];
        if (tail > 0)
            rectangle(&p, x + kLaneWidth / 2 - 4, y - tail, x + kLaneWidth / 2 + 4, y, c[0] / 2, c[1] / 2, c[2] / 2);
        rectangle(&p, x + 4, y - kNoteHeight, x + kLaneWidth - 4, y, c[0], c[1], c[2]);
    }
    gs_send(&p);
}

static int frameSema, doneSema;
static volatile int frames;
static int score, best, misses;
static unsigned char playerStack[0x4000] __attribute__((aligned(16)));

/* Every V-blank start: count the frame and let the player take its next step. */
static int on_vblank(int cause, void *argument)
{
    (void)cause;
    (void)argument;
    ++frames;
    iSignalSema(frameSema);
    return 0;
}

/* A scripted player who hits early or late by a deterministic offset, playing
   the beats that each frame brings. */
static void player(void *argument)
{
    (void)argument;
    unsigned seed = 7;
    int streak = 0, next = 0, beat = 0, reported = 0, step = 0;
    int soundingUntil[kLanes] = {0}, heldUntilStep[kLanes] = {0};
    int sounding = 0;
    /* After the last note the player waits for the last sounds to end. */
    while (next < noteCount || sounding) {
        WaitSema(frameSema);
        ++step;
        beat += kBeatsPerFrame;
        draw_highway(beat, next);
        for (int lane = 0; lane < kLanes; ++lane) {
            if (soundingUntil[lane] && soundingUntil[lane] <= beat * kTicksPerBeat && heldUntilStep[lane] <= step) {
                const unsigned id = lane + 1;
                synth_command(703, &id, 1);
                soundingUntil[lane] = 0;
                --sounding;
            }
        }
        for (; next < noteCount && chart[next].tick <= beat * kTicksPerBeat; ++next) {
            const int offset = (int)(next_random(&seed) % 161) - 80;
            const int points = judge(offset);
            if (points == 0) {
                ++misses;
                streak = 0;
                continue;
            }
            const int lane = chart[next].lane;
            const int until = chart[next].tick + (chart[next].length > kShortestNote ? chart[next].length : kShortestNote);
            /* A lane still holding its last sound keeps it: keying it again
               would cut that one short. The hit scores all the same. */
            if (heldUntilStep[lane] <= step) {
                const unsigned id = lane + 1;
                synth_command(702, &id, 1);
                sounding += soundingUntil[lane] == 0;
                soundingUntil[lane] = until;
                heldUntilStep[lane] = step + kShortestSoundFrames;
                notesSounded += soundReady;
            } else if (until > soundingUntil[lane]) {
                soundingUntil[lane] = until;
            }
            ++streak;
            if (streak > best)
                best = streak;
            const int multiplier = streak >= 30 ? 4 : streak >= 20 ? 3 : streak >= 10 ? 2 : 1;
            score += points * multiplier + chart[next].length / 8;
        }
        synth_send();
        synthPoll();
        if (beat - reported >= kBeatsPerReport) {
            reported = beat;
            printf("Lyrport demo: [player] beat %d, %d notes played, score %d\n", beat, next, score);
        }
    }
    SignalSema(doneSema);
}

int main(void)
{
    if (!load_chart()) {
        printf("Lyrport demo: the note chart CHART.BIN is missing\n");
        exit(1);
        return 1;
    }
    printf("Lyrport demo: %d notes over %d beats in %d lanes\n", noteCount,
           noteCount ? chart[noteCount - 1].tick / kTicksPerBeat : 0, kLanes);
    const int previous_best = load_best_score();
    if (previous_best < 0)
        printf("Lyrport demo: no best score on memory card 0 yet\n");
    else
        printf("Lyrport demo: previous best score %d (memory card 0)\n", previous_best);

    sound_init();
    sceGsResetGraph(0, 0, 2, 0);
    struct GsPacket env;
    gs_begin(&env, drawPacket);
    gs_default_draw_env(&env);
    gs_send(&env);

    struct SemaParam sema = {0};
    sema.maxCount = kNotes * kTicksPerBeat;
    frameSema = CreateSema(&sema);
    doneSema = CreateSema(&sema);
    AddIntcHandler(INTC_VBLANK_START, on_vblank, 0, 0);

    struct ThreadParam thread = {0};
    thread.entry = player;
    thread.stack = playerStack;
    thread.stackSize = sizeof(playerStack);
    thread.initPriority = kPlayerPriority;
    StartThread(CreateThread(&thread), 0);

    WaitSema(doneSema);
    printf("Lyrport demo: score %d, best streak %d, %d missed\n", score, best, misses);
    printf("Lyrport demo: %d frames, paced on the V-blank\n", frames);
    if (soundReady)
        printf("Lyrport demo: %d notes sounded, tone upload confirmed %d\n", notesSounded, uploadConfirmed);
    if (score > previous_best) {
        if (save_best_score(score))
            printf("Lyrport demo: best score %d saved on memory card 0\n", score);
        else
            printf("Lyrport demo: the best score could not be saved on memory card 0\n");
    } else {
        printf("Lyrport demo: best score stays %d\n", previous_best);
    }
    exit(0);
    return 0;
}
