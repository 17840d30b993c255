/* The game's hooked functions in a small program: each sits at the game's
   own address (game_hooks.ld) and is called directly, as the game calls it.
   It enters three screens and draws each, draws the venue, polls the pad
   state once a V-blank until the port is ready, asks for the actuators of
   both ports, presses a button, and prints what it saw. */
#include "kernel.h"

#define GAME(where) __attribute__((noipa, used, section(where)))
#define STATE_STABLE 6
#define MAX_POLLS 300

int printf(const char *format, ...);
void exit(int code);
int scePadPortOpen(int port, int slot, void *buffer);

/* A screen object as the game lays it out: its name pointer at byte 0x14. */
struct Screen {
    unsigned head[5];
    const char *name;
    unsigned rest[10];
};

static struct Screen mainScreen = {{0}, "main_screen", {0}};
static struct Screen gameScreen = {{0}, "game_screen", {0}};
static struct Screen optionsScreen = {{0}, "options_screen", {0}};
static unsigned char padBuffers[2][256] __attribute__((aligned(64)));
static volatile int frames, entered, drawn, venueDrawn, buttons;
static int frameSema;

GAME(".game.frame") void frameFunction(void) { ++frames; }
GAME(".game.screen_change") void screenChange(struct Screen *to, struct Screen *from)
{
    (void)to;
    (void)from;
    ++entered;
}
GAME(".game.screen_draw") void screenDraw(struct Screen *screen)
{
    (void)screen;
    ++drawn;
}
GAME(".game.venue_draw") void venueDraw(void) { ++venueDrawn; }
GAME(".game.button_down") void buttonDown(void *client, unsigned message)
{
    (void)client;
    (void)message;
    ++buttons;
}
/* Bound to the runtime's pad stubs, as in the game; these bodies never run. */
GAME(".game.pad_state") int scePadGetState(int port, int slot)
{
    (void)port;
    (void)slot;
    return -1;
}
GAME(".game.pad_info") int scePadInfoAct(int port, int slot, int actuator)
{
    (void)port;
    (void)slot;
    (void)actuator;
    return -1;
}

static int on_vblank(int cause, void *argument)
{
    (void)cause;
    (void)argument;
    iSignalSema(frameSema);
    return 0;
}

static void show(struct Screen *screen, struct Screen *from)
{
    screenChange(screen, from);
    screenDraw(screen);
}

int main(void)
{
    struct SemaParam sema = {0};
    sema.maxCount = 1000;
    frameSema = CreateSema(&sema);
    AddIntcHandler(INTC_VBLANK_START, on_vblank, 0, 0);
    scePadPortOpen(0, 0, padBuffers[0]);
    scePadPortOpen(1, 0, padBuffers[1]);

    show(&mainScreen, 0);
    show(&gameScreen, &mainScreen);
    venueDraw();
    show(&optionsScreen, &gameScreen);
    printf("screens entered %d drawn %d, venue drawn %d\n", entered, drawn, venueDrawn);

    int polls = 0, state = 0;
    while (polls < MAX_POLLS && (state = scePadGetState(0, 0)) != STATE_STABLE) {
        ++polls;
        WaitSema(frameSema);
        frameFunction();
    }
    printf("pad ready %d, second port %d\n", state == STATE_STABLE, scePadGetState(1, 0));
    for (int port = 0; port < 2; ++port)
        printf("actuators of port %d: %d %d %d %d\n", port, scePadInfoAct(port, 0, -1), scePadInfoAct(port, 0, 0),
               scePadInfoAct(port, 0, 1), scePadInfoAct(port, 0, 2));
    buttonDown(0, 0x1234);
    printf("buttons %d\n", buttons);
    exit(0);
    return 0;
}
