// What our HWND points at.
#pragma once

#include "windows_layer.h"

struct LayerWindow {
    void* display;  // Display*; null: a window of the tests
    unsigned long window;
};
