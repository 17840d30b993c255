// What our HWND points at.
#pragma once

#include "windows_layer.h"

struct LayerWindow {
    void* display;  // Display*; null: a window of the tests
    unsigned long window;
};

// False once the X server has hung up the window's connection (true for a
// window of the tests). Mesa's X11 swap sends through xcb, which on a dead
// connection retries for ever; asked before each swap, this lets a lost
// display end the present at once.
bool LayerWindowConnectionAlive(const LayerWindow& window);
